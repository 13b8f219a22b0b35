// Attachment identifiers as the control plane sends them.
#pragma once

#include "tables/common.h"
#include "tables/xid/physical.h"

namespace fwd {

struct hvx_l2_np_ttf_xid_key_st : record<hvx_l2_np_ttf_xid_key_st, 8> {
    FIELD(xid_ref, 0, 0, 32);
    FIELD_AS(hvx_l2_np_ttf_xid_type_en, key_type, 4, 0, 32);
};

struct hvx_l2_np_ttf_xid_res_st : record<hvx_l2_np_ttf_xid_res_st, 152> {
    FIELD(unknown_unicast_flood_block, 0, 0, 1);
    FIELD(mcast_flood_block, 0, 1, 1);
    FIELD(learn_enable, 0, 2, 1);
    FIELD(pw_type_4, 0, 3, 1);
    FIELD(local_replication, 0, 5, 1);
    FIELD(unbound, 0, 6, 1);
    FIELD(learn_limit_nolearn, 0, 7, 1);
    FIELD(learn_limit_drop, 0, 8, 1);
    FIELD(lb_flow_based, 0, 9, 1);
    FIELD(bcast_storm_bit, 0, 10, 1);
    FIELD(mcast_storm_bit, 0, 11, 1);
    FIELD(unknown_storm_bit, 0, 12, 1);
    FIELD(vpls_service, 0, 13, 1);
    FIELD(pw_dhcp_snoop_trusted_bit, 0, 14, 1);
    FIELD(pw_dhcp_snoop_en_bit, 0, 15, 1);
    FIELD(mac_secure_enable, 0, 16, 1);
    FIELD(mac_secure_actions, 0, 17, 2);
    FIELD(flow_label_impose, 0, 20, 1);
    FIELD(hvx_xid_invalid, 0, 21, 1);
    FIELD(evpn_flood_block, 0, 22, 1);
    FIELD(etree_leaf, 0, 24, 1);
    FIELD(bsc_kbps, 0, 25, 1);
    FIELD(msti_enabled, 0, 27, 1);
    FIELD(ing_stp_blocked, 0, 28, 1);
    FIELD(egr_stp_blocked, 0, 29, 1);
    FIELD(learn_only, 0, 30, 1);
    FIELD(control_plane_learn, 0, 31, 1);
    FIELD(kwd_enabled, 4, 0, 1);
    FIELD(class_id, 4, 1, 3);
    FIELD(vpws_evpn_mh, 4, 4, 1);
    FIELD_AS(hvx_l2_np_ttf_xid_type_en, type, 8, 0, 32);
    FIELD_AS(hvx_l2_np_ttf_xid_type_en, remote_type, 12, 0, 32);
    FIELD(learn_count_limit, 16, 0, 32);
    NESTED(hvx_lptr_t, learn_count_ptr, 20);
    FIELD(xid_learn_key, 36, 0, 32);
    FIELD(split_horizon_group, 56, 0, 32);
    NESTED(hvx_lptr_t, bs_control_ptr, 60);
    FIELD(bd_id, 80, 0, 32);
    FIELD(main_int_ifh, 84, 0, 32);
    FIELD(msti, 88, 0, 8);
    FIELD(esi, 89, 0, 24);

    // By `type`:
    struct local {
        FIELD(uidb_index, 92, 0, 32);
        FIELD(vqi, 96, 0, 16);
    };
    struct lag {
        FIELD(uidb_index, 92, 0, 32);
        FIELD(lag_id, 96, 0, 32);
        FIELD(lb_hash_value, 100, 0, 32);
        FIELD(hash_ext, 104, 0, 8);
    };
    struct pw_hashes {
        FIELD(vc_label_raw_hash, 92, 0, 8);
        FIELD(lag_selector, 93, 0, 8);
        FIELD(r_ldi_selector, 94, 0, 8);
        FIELD(hash_ext, 95, 0, 8);
    };
    struct pw : pw_hashes {
        FIELD(vc_output_label, 96, 0, 32);
        NESTED(mpls_label_type, evpn_int_label, 100);
        NESTED(hvx_lptr_t, l2vpn_ldi_ptr, 108);
        NESTED(hvx_lptr_t, imp_pw_stats_ptr, 124);
    };
    struct pwhe : pw_hashes {
        FIELD(uidb_index, 96, 0, 16);
        NESTED(mpls_label_type, vc_output_label, 98);
        NESTED(mpls_label_type, pwhe_int_label, 103);
        FIELD(egress_np_port, 108, 0, 16);
    };
    struct evpn {
        NESTED(hvx_lptr_t, evpn_stats_ptr, 92);
    };
    struct bvi {
        FIELD(uidb_index, 108, 0, 32);
    };
    struct vni {
        NESTED(hvx_lptr_t, base_stats_ptr, 92);
        FIELD(vni_type, 108, 0, 8);
        FIELD(tnnl_sip, 112, 0, 32);
        FIELD(vni_id, 116, 0, 32);
    };
};

template <>
struct logical_table<HVY_TID_XID> {
    using key = hvx_l2_np_ttf_xid_key_st;
    using result = hvx_l2_np_ttf_xid_res_st;
};
template <>
struct logical_table<HVY_TID_XID_LEARN_COUNT> {
    using key = hvx_lptr_t;
    using result = u32;
};

}  // namespace fwd
