// MAC entries and mailbox messages as the control plane sends and receives them.
#pragma once

#include "tables/common.h"

namespace fwd {

// Lays out the MAC entry's key and result and the messages of both mailboxes on the control
// plane's side. The numbers of a field are its offset in bytes, its first bit and its width in
// bits. The message to the data plane nests the whole key and result, while the one coming back is
// a compact record of its own. The specialisations at the end tie each table to its key and result
// types.
struct hvx_l2_np_ttf_fib_key_st : record<hvx_l2_np_ttf_fib_key_st, 16> {
    FIELD(invalid, 0, 0, 1);
    FIELD(add_mac, 0, 1, 1);
    FIELD(bd_id, 4, 0, 32);
    BYTES(smac, 8, 6);
};

struct hvx_l2_np_ttf_fib_res_st : record<hvx_l2_np_ttf_fib_res_st, 108> {
    FIELD(evpn, 0, 2, 1);
    FIELD(filter, 0, 3, 1);
    FIELD(static_mac, 0, 4, 1);
    FIELD(global_XID, 0, 5, 1);
    FIELD(learned_local, 0, 6, 1);
    FIELD(bvi, 0, 7, 1);
    FIELD(vni, 0, 8, 1);
    FIELD(hi_cap_vqi, 0, 9, 1);
    FIELD(pexa_vni, 0, 10, 1);
    FIELD(mac_secure_enable, 0, 13, 1);
    FIELD(mac_secure_actions, 0, 14, 2);
    FIELD(thresh_mac_secure, 0, 16, 1);
    FIELD(evpn_local_lrn, 0, 17, 1);
    FIELD(evpn_lrn_from_inj, 0, 18, 1);
    FIELD(evpn_hybrid_mac, 0, 20, 1);
    FIELD(evpn_evi_rmt, 0, 22, 1);
    FIELD(evpn_multi_home, 0, 23, 1);
    FIELD(vxlan_mac_mh, 0, 25, 1);
    FIELD(etree_leaf, 0, 28, 1);
    // Three bits, so the count runs from 0 to 7 and fills the top of the first word.
    FIELD(move_count, 0, 29, 3);
    FIELD(XID, 4, 0, 32);
    FIELD(bvi_uidb_index, 12, 0, 32);
    FIELD(bd_learn_key, 16, 0, 32);
    FIELD(xid_learn_key, 20, 0, 32);
    NESTED(hvx_lptr_t, xid_stats_ptr, 28);
    NESTED(hvx_lptr_t, evpn_ldi_ptr, 72);
    NESTED(mpls_label_type, evpn_label, 88);
    FIELD(vni_tnnl_dip, 100, 0, 32);
    FIELD(vni_tnnl_vrf, 104, 0, 16);
    FIELD(timestamp, 106, 0, 8);
};

// The size is the sum of its parts, 16 + 108 = 124, so a change to either nested record must be
// carried over here.
struct hvx_l2_mbx_host_to_np_res_st : record<hvx_l2_mbx_host_to_np_res_st, 124> {
    NESTED(hvx_l2_np_ttf_fib_key_st, key, 0);
    NESTED(hvx_l2_np_ttf_fib_res_st, result, 16);
};

struct hvx_l2_mbx_np_to_host_res_st : record<hvx_l2_mbx_np_to_host_res_st, 32> {
    FIELD(evpn_mac_add, 0, 0, 1);
    FIELD(evpn_mac_move, 0, 1, 1);
    FIELD(evpn_mac_delete, 0, 2, 1);
    FIELD(evpn_lrn_from_inj, 0, 3, 1);
    FIELD(evpn_bd_id, 4, 0, 32);
    BYTES(evpn_mac, 8, 6);
    FIELD(evpn_xid, 16, 0, 32);
    // The learn keys are one byte each here, but 32 bits wide in the result record.
    FIELD(bd_learn_key, 20, 0, 8);
    FIELD(xid_learn_key, 21, 0, 8);
    FIELD(vni_tnnl_dip, 24, 0, 32);
    FIELD(vni_tnnl_vrf, 28, 0, 16);
};

template <>
struct logical_table<HVY_TID_L2_SMAC> {
    using key = hvx_l2_np_ttf_fib_key_st;
    using result = hvx_l2_np_ttf_fib_res_st;
};
template <>
struct logical_table<HVY_TID_L2_MBX_HOST_TO_NP> {
    using key = u32;
    using result = hvx_l2_mbx_host_to_np_res_st;
};
template <>
struct logical_table<HVY_TID_L2_MBX_NP_TO_HOST> {
    using key = u32;
    using result = hvx_l2_mbx_np_to_host_res_st;
};

}  // namespace fwd
