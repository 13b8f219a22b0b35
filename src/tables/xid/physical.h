// Attachment identifiers (XIDs): what a bridge port or an end of a cross-connect is, and how to reach it.
#pragma once

#include "tables/label.h"

namespace fwd {

struct xid_t : record<xid_t, 4> {
    FIELD(raw, 0, 0, 32);
    FIELD(key, 0, 0, 19);
    FIELD(rsi_bits, 0, 19, 10);
    FIELD(pw, 0, 29, 1);   // with `global`
    FIELD(lag, 0, 30, 1);  // likewise
    FIELD(global, 0, 31, 1);
    // The parts of the key:
    FIELD(pool, 0, 0, 1);
    FIELD(pool_index, 0, 1, 17);
    FIELD(stack, 0, 18, 1);

    static xid_t of(u32 word) { return xid_t{}.set(raw, word); }

    // Its place in XID_STR and XID_EXT_STR: stack XIDs all come from one pool, so they lie packed. One
    // that claims no pool has no place of its own, and names entry 0.
    u32 table_index() const {
        if (!(*this)[stack]) return (*this)[key];
        return (*this)[pool] ? stack.mask() | (*this)[pool_index] : 0;
    }
};

enum hvx_l2_np_ttf_xid_type_en : u32 {
    HVX_L2_NP_TTF_XID_UNKNOWN_TYPE,
    HVX_L2_NP_TTF_XID_AC_TYPE,
    HVX_L2_NP_TTF_XID_BUNDLE_TYPE,
    HVX_L2_NP_TTF_XID_PW_NO_CW_TYPE,
    HVX_L2_NP_TTF_XID_PW_CW_TYPE,
    HVX_L2_NP_TTF_XID_PBB_TYPE,
    HVX_L2_NP_TTF_XID_EVPN_TYPE,
    HVX_L2_NP_TTF_XID_EVPN_NO_CW_TYPE,
    HVX_L2_NP_TTF_XID_BVI_TYPE,
    HVX_L2_NP_TTF_XID_PWHE_NO_CW_TYPE,
    HVX_L2_NP_TTF_XID_PWHE_CW_TYPE,
    HVX_L2_NP_TTF_XID_VNI_TYPE,
};

struct xid_result_st : record<xid_result_st, 32> {
    FIELD(coherency, 0, 0, 1);
    FIELD(pwhe_stp_blocked, 0, 1, 1);
    FIELD(etree_leaf, 0, 2, 1);
    FIELD(ext_req, 0, 3, 1);  // XID_EXT_STR has something to say
    FIELD(learn_only, 0, 4, 1);
    FIELD(egr_stp_blocked, 0, 5, 1);
    FIELD(ing_stp_blocked, 0, 6, 1);
    FIELD(evpn_flood_block, 0, 7, 1);
    FIELD(control_plane_lrn, 0, 8, 1);
    FIELD(vpws_evpn_mh, 0, 9, 1);
    FIELD(evpn_esi_en, 0, 10, 1);
    FIELD(vni, 0, 11, 1);
    FIELD(pwhe, 0, 12, 1);
    FIELD(msti_feat_en, 0, 13, 1);
    FIELD(msti_enabled, 0, 14, 1);
    FIELD(local_ac, 0, 15, 1);
    FIELD(vpls_service, 0, 16, 1);
    FIELD(flow_label_impose, 0, 17, 1);
    FIELD(pw_dhcp_snoop_en, 0, 18, 1);
    FIELD(pw_dhcp_snoop_trusted_bit, 0, 19, 1);
    FIELD(local_replication, 0, 20, 1);
    FIELD(cw, 0, 21, 1);
    FIELD(vc_type4, 0, 22, 1);
    FIELD(virtual_xid, 0, 23, 1);
    FIELD(lb_hash_sel, 0, 24, 1);  // balance by the hashes stored here, not by the flow's
    FIELD(learn_enable, 0, 25, 1);
    FIELD(learn_limit_nolearn, 0, 26, 1);
    FIELD(learn_limit_drop, 0, 27, 1);
    FIELD(link_bundle, 0, 28, 1);
    FIELD(pw, 0, 29, 1);
    FIELD(unbound, 0, 30, 1);
    FIELD(valid, 0, 31, 1);
    FIELD(kwd_class_id, 4, 0, 3);
    FIELD(kwd_enabled, 4, 3, 1);
    FIELD(esi, 4, 4, 20);

    struct info {  // by kind
        struct local {
            FIELD(vqi_voq, 8, 0, 16);
            FIELD(uidb_index, 10, 0, 16);
            FIELD(main_int_ifh, 12, 0, 32);
            FIELD(vpws_remote_pw, 16, 0, 1);
            FIELD(msti, 17, 0, 8);
        };
        struct lag : local {
            FIELD(lag_id, 8, 0, 16);  // in place of the queue
            FIELD(hash_ext, 18, 0, 8);
            FIELD(lag_raw_hash, 19, 0, 8);
        };
        struct pw {
            FIELD(lag_raw_hash, 8, 0, 8);
            FIELD(imp_pw_stats_ptr, 9, 0, 24);
            FIELD(l3_raw_hash, 12, 0, 8);
            NESTED(mpls_label_st, vc_label, 13);
            FIELD(rldih, 16, 0, 8);
            FIELD(int_label_key, 17, 0, 21);  // with `vpws_evpn_mh`: an index of MPLS_LEAF_STR
            FIELD(l2vpn_ldi_ptr, 17, 0, 24);  // without
            FIELD(hash_ext, 23, 0, 8);
        };
        struct evpn {
            FIELD(evpn_stats_ptr, 9, 0, 24);
        };
        struct bvi {
            FIELD(uidb_index, 12, 0, 16);
        };
        struct pwhe {
            FIELD(l3_raw_hash, 8, 0, 8);
            FIELD(lag_raw_hash, 9, 0, 8);
            FIELD(uidb_index, 10, 0, 16);
            FIELD(rldih, 12, 0, 8);
            NESTED(mpls_label_st, vc_label, 13);
            FIELD(hash_ext, 16, 0, 8);
            NESTED(mpls_label_st, vc_ll, 17);
            FIELD(egress_np_port, 23, 0, 8);
        };
        struct vni {
            static constexpr u8 max_vni_type = 2;
            FIELD(vni_type, 8, 0, 8);
            FIELD(base_stats_ptr, 9, 0, 24);
            FIELD(vni_id, 13, 0, 24);
            FIELD(tnnl_sip, 16, 0, 32);
        };
    };

    // Of a bridge port (`vpls_service`):
    FIELD(learn_limit, 20, 0, 24);
    FIELD(learn_key, 24, 0, 8);
    FIELD(learn_count_ptr, 25, 0, 24);
    FIELD(shg, 28, 0, 8);
    FIELD(bd_id, 29, 0, 24);
};

struct xid_ext_st : record<xid_ext_st, 16> {
    FIELD(unknown_unicast_fb, 0, 23, 1);
    FIELD(mcast_fb, 0, 24, 1);
    FIELD(mac_secure_actions, 0, 25, 2);
    FIELD(mac_secure_enable, 0, 27, 1);
    FIELD(bsc_kbps, 0, 28, 1);
    FIELD(bcast_storm_en, 0, 29, 1);
    FIELD(mcast_storm_en, 0, 30, 1);
    FIELD(unknown_storm_en, 0, 31, 1);
    FIELD(bs_control_ptr, 5, 0, 24);
};

template <>
struct table<XID_STR> {
    using entry = xid_result_st;
};
template <>
struct table<XID_EXT_STR> {
    using entry = xid_ext_st;
};

}  // namespace fwd
