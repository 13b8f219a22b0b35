// The small hashes around bridging as the control plane sends them.
#pragma once

#include "tables/common.h"
#include "tables/l2_services/physical.h"

namespace fwd {

// Describes spanning-tree, EVPN peer, MAC accounting and DHCP records in the sender's layout, and
// pairs keys with results by table number through `logical_table`. Translation moves values by
// field name, so a field that shares its name with a physical one may differ from it in offset and
// width.
struct hvx_l2_np_ttf_msti_key_st : record<hvx_l2_np_ttf_msti_key_st, 8> {
    FIELD(main_int_ifh, 0, 0, 32);
    FIELD(msti, 4, 0, 8);
};

// The three flags fill byte 4 from bit 0 up, and the physical entry holds them from bit 7 down:
// `ing_stp_blocked` goes from bit 0 to bit 7.
struct hvx_l2_np_ttf_msti_res_st : record<hvx_l2_np_ttf_msti_res_st, 12> {
    FIELD(ing_stp_blocked, 4, 0, 1);
    FIELD(egr_stp_blocked, 4, 1, 1);
    FIELD(learn_only, 4, 2, 1);
    FIELD(learn_key, 8, 0, 8);
};

struct hvx_l2_np_ttf_evpn_mh_peer_key_st : record<hvx_l2_np_ttf_evpn_mh_peer_key_st, 12> {
    FIELD(router_id, 4, 0, 32);
    // The physical key has 20 bits for this value, so only values below 0x100000 keep all their
    // bits there.
    FIELD(esi, 9, 0, 24);
};

struct hvx_l2_np_ttf_evpn_mh_peer_res_st : record<hvx_l2_np_ttf_evpn_mh_peer_res_st, 12> {
    FIELD(evpn_peer_esi, 1, 0, 24);
};

struct mac_acc_entry_st : record<mac_acc_entry_st, 17> {
    NESTED(hvx_lptr_t, mac_acc_stats, 1);
};

struct hvx_l2_np_ttf_dhcp_binding_key_st : record<hvx_l2_np_ttf_dhcp_binding_key_st, 20> {
    BYTES(mac, 0, 6);
    FIELD(ip_addr, 8, 0, 32);
    FIELD(xid, 12, 0, 32);
    FIELD(bd_id, 16, 0, 32);
};

template <>
struct logical_table<HVY_TID_MSTI> {
    using key = hvx_l2_np_ttf_msti_key_st;
    using result = hvx_l2_np_ttf_msti_res_st;
};
template <>
struct logical_table<HVY_TID_EVPN_MH_PEER> {
    using key = hvx_l2_np_ttf_evpn_mh_peer_key_st;
    using result = hvx_l2_np_ttf_evpn_mh_peer_res_st;
};
template <>
struct logical_table<HVY_TID_MAC_ACC> {
    using key = mac_acc_entry_key_st;
    using result = mac_acc_entry_st;
};
// Inherits both record types, though translation keeps nothing of the result.
template <>
struct logical_table<HVY_TID_VRRP_MAC> : logical_table<HVY_TID_MAC_ACC> {};

}  // namespace fwd
