// The egress records of an interface, at its uIDB index: the main record and its extension.
//
// Each has a Layer 3 and a Layer 2 view, and `mode` says which holds. Code that serves both IP versions
// takes `egr_l3_f::ipv4` or `egr_l3_f::ipv6` as a template argument.
#pragma once

#include "tables/uidb/physical.h"

namespace fwd {

struct uidb_egr_st : record<uidb_egr_st, 32> {
    FIELD(global_int, 0, 28, 1);
    FIELD(line_status_up, 0, 29, 1);
    FIELD(mode, 0, 30, 1);  // 1 for Layer 2
    FIELD(coherency_always_1, 0, 31, 1);
    FIELD(lag_id, 4, 0, 16);   // of a bundle interface
    FIELD(port_id, 4, 0, 16);  // of any other
    NESTED(qos_info_st, qos_info, 8);
    NESTED(acl_info_st, ipv6_acl_info, 12);
    FIELD(stats_p, 28, 0, 24);

    struct l3 {
        FIELD(bundle_lb_hash_en, 0, 3, 1);
        FIELD(qos_no_l2_data, 0, 4, 1);
        FIELD(qos_opt, 0, 5, 1);
        FIELD(fast_ext_req, 0, 6, 1);
        FIELD(vlan_tag1_en, 0, 7, 1);
        FIELD(vlan_tag2_en, 0, 8, 1);
        FIELD(mpls_nf_en, 0, 9, 1);
        FIELD(ipv6_nf_en, 0, 10, 1);
        FIELD(ipv6_icmp_punt_en, 0, 11, 1);
        FIELD(ipv6_bpa_src_en, 0, 12, 1);
        FIELD(ipv6_bpa_dst_en, 0, 13, 1);
        FIELD(ipv6_acl_en, 0, 14, 1);
        FIELD(ipv4_icmp_punt_en, 0, 15, 1);
        FIELD(ipv4_nf_en, 0, 16, 1);
        FIELD(ipv4_bpa_src_en, 0, 17, 1);
        FIELD(ipv4_bpa_dst_en, 0, 18, 1);
        FIELD(ipv4_acl_en, 0, 19, 1);
        FIELD(acl_span_en, 0, 20, 1);
        FIELD(span_en, 0, 21, 1);
        FIELD(qos_en, 0, 22, 1);
        FIELD(hqos, 0, 23, 1);
        FIELD(inherit_qos_parent, 0, 24, 1);
        FIELD(ext_req, 0, 25, 1);
        FIELD(fabric_internal, 0, 26, 1);
        FIELD(bundle_int, 0, 27, 1);
        FIELD(ipv6_feature_codepoint, 6, 0, 8);
        FIELD(ipv4_feature_codepoint, 7, 0, 8);
        FIELD(qos_uidb_index, 10, 0, 16);
        NESTED(acl_info_st, ipv4_acl_info, 14);
        NESTED(vlan_info, tag1, 16);
        NESTED(vlan_info, tag2, 20);
        FIELD(qos_mpls_tcam_profile_id, 24, 0, 5);
        FIELD(acl_qos_ipv6_tcam_profile_id, 24, 5, 5);
        FIELD(acl_qos_ipv4_tcam_profile_id, 24, 10, 5);
        FIELD(mpls_feature_codepoint, 31, 0, 4);

        struct ipv4 {
            static constexpr auto feature_codepoint = ipv4_feature_codepoint;
            static constexpr auto nf_en = ipv4_nf_en;
            static constexpr auto icmp_punt_en = ipv4_icmp_punt_en;
            static constexpr auto bpa_src_en = ipv4_bpa_src_en;
            static constexpr auto bpa_dst_en = ipv4_bpa_dst_en;
            static constexpr auto acl_en = ipv4_acl_en;
            static constexpr auto acl_info = ipv4_acl_info;
            static constexpr auto acl_qos_tcam_profile_id = acl_qos_ipv4_tcam_profile_id;
        };
        struct ipv6 {
            static constexpr auto feature_codepoint = ipv6_feature_codepoint;
            static constexpr auto nf_en = ipv6_nf_en;
            static constexpr auto icmp_punt_en = ipv6_icmp_punt_en;
            static constexpr auto bpa_src_en = ipv6_bpa_src_en;
            static constexpr auto bpa_dst_en = ipv6_bpa_dst_en;
            static constexpr auto acl_en = ipv6_acl_en;
            static constexpr auto acl_info = ipv6_acl_info;
            static constexpr auto acl_qos_tcam_profile_id = acl_qos_ipv6_tcam_profile_id;
        };
    };

    struct l2 {
        FIELD(translate_1st_tag, 0, 0, 1);
        FIELD(translate_2nd_tag, 0, 1, 1);
        FIELD(pop_1_tag, 0, 2, 1);
        FIELD(pop_2_tags, 0, 3, 1);
        FIELD(push_1_tag, 0, 4, 1);
        FIELD(push_2_tags, 0, 5, 1);
        FIELD(cfm_mip, 0, 6, 1);
        FIELD(dhcp_snoop_trusted, 0, 7, 1);
        FIELD(punt_stp_1d, 0, 8, 1);
        FIELD(punt_stp_1ad, 0, 9, 1);
        FIELD(ipv4_nf_en, 0, 10, 1);
        FIELD(ipv6_nf_en, 0, 11, 1);
        FIELD(mpls_nf_en, 0, 12, 1);
        FIELD(cfm_en, 0, 13, 1);
        FIELD(l2pt_en, 0, 14, 1);
        FIELD(ptp_en, 0, 15, 1);
        FIELD(r_aps_chan_en, 0, 16, 1);
        FIELD(ipv6_acl_en, 0, 17, 1);
        FIELD(ipv4_acl_en, 0, 18, 1);
        FIELD(l2_acl_en, 0, 19, 1);
        FIELD(acl_en, 0, 20, 1);
        FIELD(acl_span_en, 0, 21, 1);
        FIELD(span_en, 0, 22, 1);
        FIELD(qos_en, 0, 23, 1);
        FIELD(hqos, 0, 24, 1);
        FIELD(inherit_qos_parent, 0, 25, 1);
        FIELD(ext_req, 0, 26, 1);
        FIELD(bundle_int, 0, 27, 1);
        FIELD(feature_codepoint, 7, 0, 8);
        FIELD(num_vlans, 10, 0, 2);
        FIELD(fabric_exp_tag_num, 10, 2, 3);
        FIELD(cfm_threshold_level, 10, 5, 3);
        FIELD(qos_no_l2_data, 10, 12, 1);
        FIELD(qos_opt, 10, 13, 1);
        FIELD(vlan_ops, 10, 14, 1);  // any tag is translated, pushed or popped
        FIELD(l2pt_rev, 10, 15, 1);
        NESTED(acl_info_st, acl_info, 14);  // the IPv4 or the Layer 2 list
        FIELD(qos_uidb_index, 16, 0, 16);
        FIELD(acl_qos_ipv6_tcam_profile_id, 16, 16, 5);
        FIELD(acl_qos_ipv4_tcam_profile_id, 16, 21, 5);
        FIELD(acl_qos_l2_tcam_profile_id, 16, 26, 5);
        FIELD(qos_l2_tcam_format, 16, 31, 1);
        NESTED(vlan_info, tag1, 20);
        NESTED(vlan_info, tag2, 24);
        FIELD(qos_mpls_tcam_profile_id, 31, 0, 5);
    };
};
using egr_l3_f = uidb_egr_st::l3;
using egr_l2_f = uidb_egr_st::l2;

struct uidb_ext_egr_st : record<uidb_ext_egr_st, 32> {
    struct l3 {
        FIELD(ipmtu, 0, 0, 16);
        FIELD(v4_mcast_ttl, 2, 0, 8);
        FIELD(bvi_simplified_en, 3, 6, 1);
        FIELD(coherency_always_1, 3, 7, 1);
        FIELD(uidb_ifhandle, 4, 0, 32);
        FIELD(tcp_mss_adjust, 26, 5, 1);
        FIELD(v6_mcast_bacl, 26, 6, 1);
        FIELD(v4_mcast_bacl, 26, 7, 1);
        FIELD(v6_mcast_ttl, 27, 0, 8);
        FIELD(lmm_stats_compress, 30, 0, 14);
        FIELD(lmm_agg_mode, 30, 14, 1);
        FIELD(lmm_en, 30, 15, 1);

        // A PPPoE session.
        struct bng {
            SPLIT_MAC(sub_mac, 8, 4, 14);
            FIELD(sub_mac_ms, 8, 0, 32);
            FIELD(sub_mac_ls, 14, 0, 16);
            FIELD(sub_li_tap_index, 16, 0, 16);
            FIELD(uidb_pppoe_sid, 18, 0, 16);
            FIELD(sub_li_en, 20, 6, 1);
            FIELD(pppoe_session, 20, 7, 1);
        };
        // Any other interface.
        struct bvi {
            FIELD(xid, 8, 0, 32);
            SPLIT_MAC(smac, 12, 4, 18);
            FIELD(smac_ms, 12, 0, 32);
            FIELD(smac_ls, 18, 0, 16);
            FIELD(bd_id, 20, 0, 24);
        };
    };

    struct l2 {
        FIELD(coherency_always_1, 0, 0, 1);
        FIELD(mip_ccm_learn, 0, 16, 1);
        FIELD(lmm_agg_mode, 0, 17, 1);
        FIELD(lmm_en, 0, 18, 1);
        FIELD(sat_off_en, 0, 19, 1);
        FIELD(macsec_secure, 0, 20, 1);
        FIELD(macsec_en, 0, 21, 1);
        FIELD(edpl_internal, 0, 22, 1);
        FIELD(sub_li_en, 0, 23, 1);
        FIELD(ppp_ctrl_cos_value, 0, 24, 3);
        FIELD(ppp_ctrl_cos_ena, 0, 27, 1);
        FIELD(l2tp_mode, 0, 28, 1);
        FIELD(tag2_valid, 0, 29, 1);
        FIELD(tag1_valid, 0, 30, 1);
        FIELD(efp_filtering, 0, 31, 1);
        FIELD(pppoe_session_id, 4, 0, 16);
        FIELD(lmm_stats_compress, 6, 0, 16);
        FIELD(sub_li_tap_index, 8, 0, 32);
        FIELD(uidb_ifhandle, 12, 0, 32);
        SPLIT_MAC(mac_addr, 16, 4, 22);  // of the customer's device
        FIELD(source_port, 20, 0, 16);
        NESTED(vlan_info, tag1, 24);  // the tags that a frame must leave with
        NESTED(vlan_info, tag2, 28);
    };
};
using egr_ext_l3_f = uidb_ext_egr_st::l3;
using egr_ext_l2_f = uidb_ext_egr_st::l2;

template <>
struct table<EGR_UIDB_STR> {
    using entry = uidb_egr_st;
};
template <>
struct table<EGR_UIDB_EXT_STR> {
    using entry = uidb_ext_egr_st;
};

}  // namespace fwd
