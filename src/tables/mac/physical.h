// The MAC table, which the data plane fills by learning, and the two mailboxes through which entries
// pass to and from the control plane.
#pragma once

#include "tables/label.h"

namespace fwd {

struct l2_ufib_key_st : record<l2_ufib_key_st, 9> {
    FIELD(bd_id, 0, 0, 24);
    BYTES(mac, 3, 6);
    // As it is read back: the top bits of the bridge domain are a request's.
    struct request {
        FIELD(bd_id, 0, 0, 22);
        FIELD(invalid, 0, 23, 1);
    };
};

struct l2_ufib_st : record<l2_ufib_st, 32> {
    FIELD(etree_leaf, 0, 1, 1);
    FIELD(evpn_lrn_from_inj, 0, 2, 1);
    FIELD(evpn_local_lrn, 0, 3, 1);
    FIELD(move_count, 0, 4, 3);
    FIELD(thresh_mac_secure, 0, 7, 1);
    FIELD(mac_secure_actions, 0, 8, 2);
    FIELD(mac_secure_enable, 0, 10, 1);
    FIELD(evpn_multi_home, 0, 11, 1);
    FIELD(hi_cap_vqi, 0, 12, 1);
    FIELD(l3_pexa_vni, 0, 13, 1);
    FIELD(vxlan_mac_mh, 0, 14, 1);
    FIELD(evpn, 0, 15, 1);
    FIELD(filter, 0, 17, 1);
    FIELD(evpn_rmt_mac, 0, 23, 1);
    FIELD(vni, 0, 24, 1);
    FIELD(bvi, 0, 25, 1);
    FIELD(pw, 0, 26, 1);
    FIELD(global_xid, 0, 27, 1);
    FIELD(lag, 0, 28, 1);
    FIELD(hybrid_mac, 0, 29, 1);
    FIELD(static_mac, 0, 30, 1);
    FIELD(local, 0, 31, 1);
    FIELD(timestamp, 4, 0, 8);
    FIELD(bd_learn_key, 5, 0, 8);
    FIELD(xid_learn_key, 6, 0, 8);
    FIELD(holds_port_count, 7, 0,
          1);  // the data plane's own: the counter at `xid_learn_ptr` includes this entry
    FIELD(xid, 8, 0, 32);
    FIELD(uidb_index, 10, 0, 16);  // with `bvi`, in place of the XID

    struct service {
        FIELD(label_key, 12, 0, 32);      // the whole word of the next field
        FIELD(int_label_key, 12, 0, 21);  // multi-homed, over EVPN or VXLAN: an index of MPLS_LEAF_STR
        // Single-homed over EVPN:
        NESTED(mpls_label_st, evpn_label, 13);
        FIELD(evpn_ldi_ptr, 17, 0, 24);
        // Over VXLAN:
        FIELD(tnnl_dip, 12, 0, 32);
        FIELD(tnnl_vrf, 18, 0, 16);
        // A backbone source:
        FIELD(esi, 13, 0, 24);
    };
    FIELD(xid_learn_ptr, 21, 0, 24);

    // The entry's own key, whole and in its pieces.
    SPLIT(bd_id, (26, 0, 16), (20, 0, 8));
    SPLIT_BYTES(mac, 24, 2, 28, 4);
    FIELD(bdid_ms, 20, 0, 8);
    FIELD(bdid_ls, 26, 0, 16);
    FIELD(mac_ms, 24, 0, 16);
    FIELD(mac_ls, 28, 0, 32);
    // In the mailbox, the request takes the top two bits of the bridge domain.
    struct request {
        SPLIT(bd_id, (26, 0, 16), (20, 0, 6));
        FIELD(add_mac, 20, 6, 1);
        FIELD(invalid, 20, 7, 1);
    };
};

using l2_mbx_host_to_np_st = l2_ufib_st;

struct l2_mbx_np_to_host_st : record<l2_mbx_np_to_host_st, 32> {
    FIELD(evpn_lrn_from_inj, 0, 28, 1);
    FIELD(evpn_mac_add, 0, 29, 1);
    FIELD(evpn_mac_delete, 0, 30, 1);
    FIELD(evpn_mac_move, 0, 31, 1);
    FIELD(evpn_bd_id, 4, 0, 24);
    SPLIT_BYTES(evpn_mac, 8, 4, 14, 2);
    FIELD(xid_learn_key, 12, 0, 8);
    FIELD(bd_learn_key, 13, 0, 8);
    FIELD(evpn_xid, 16, 0, 32);
    FIELD(sip, 20, 0, 32);
    FIELD(vrf_id, 26, 0, 16);
};

template <>
struct table<L2_SMAC_STR> {
    using key = l2_ufib_key_st;
    using entry = l2_ufib_st;
};
template <>
struct table<L2_MBX_HOST_TO_NP_STR> {
    using entry = l2_mbx_host_to_np_st;
};
template <>
struct table<L2_MBX_NP_TO_HOST_STR> {
    using entry = l2_mbx_np_to_host_st;
};

}  // namespace fwd
