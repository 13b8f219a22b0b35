// The ingress records of an interface, all at its uIDB index: the main record, its extensions, and the
// mark bits from which the input node chooses the pipeline.
//
// Each has a Layer 3 and a Layer 2 view, and `l2_uidb` says which holds. Code that serves both IP
// versions takes `ing_l3_f::ipv4` or `ing_l3_f::ipv6` as a template argument.
#pragma once

#include "tables/uidb/physical.h"

namespace fwd {

struct uidb_ing_st : record<uidb_ing_st, 32> {
    FIELD(l2_uidb, 2, 14, 1);
    FIELD(coherency, 2, 15, 1);
    FIELD(stats_p, 28, 0, 24);

    struct l3 {
        FIELD(ipv6_feature_codepoint, 0, 0, 8);
        FIELD(ipv4_feature_codepoint, 1, 0, 8);
        FIELD(global_int, 2, 0, 1);
        FIELD(bundle_int, 2, 1, 1);
        FIELD(cfm_en, 2, 2, 1);
        FIELD(acl_span_en, 2, 3, 1);
        FIELD(span_en, 2, 4, 1);
        FIELD(qos_en, 2, 5, 1);
        FIELD(inherit_qos_parent, 2, 6, 1);
        FIELD(satellite_IC, 2, 7, 1);
        FIELD(line_status_up, 2, 8, 1);
        FIELD(edpl_en, 2, 9, 1);
        FIELD(sub_gre_multikey_en, 2, 10, 1);
        FIELD(qos_opt, 2, 11, 1);
        FIELD(qos_no_l2_data, 2, 12, 1);
        NESTED(qos_info_st, qos_info, 4);
        FIELD(table_id, 6, 0, 16);  // the VRF
        NESTED(acl_info_st, ipv6_acl_info, 8);
        NESTED(acl_info_st, ipv4_acl_info, 10);
        FIELD(uidb_ifhandle, 12, 0, 32);
        FIELD(pbr_id, 24, 0, 13);
        FIELD(app_id, 24, 13, 3);  // of the PBR policy

        template <unsigned Byte>
        struct ip_flags {
            FIELD(pbr_tcam_profile_id, Byte, 0, 5);
            FIELD(acl_qos_tcam_profile_id, Byte, 5, 5);
            FIELD(icmp_punt_en, Byte, 10, 1);
            FIELD(src_lkup_en, Byte, 11, 1);
            FIELD(pbr_en, Byte, 12, 1);
            FIELD(mcast_bacl, Byte, 13, 1);
            FIELD(mcast_en, Byte, 14, 1);
            FIELD(qppb_before_qos_en, Byte, 15, 1);
            FIELD(qppb_dst_prec_en, Byte, 16, 1);
            FIELD(qppb_src_prec_en, Byte, 17, 1);
            FIELD(qppb_dst_qos_en, Byte, 18, 1);
            FIELD(qppb_src_qos_en, Byte, 19, 1);
            FIELD(bpa_dst_en, Byte, 20, 1);
            FIELD(bpa_src_en, Byte, 21, 1);
            FIELD(rpf_self_ping_en, Byte, 22, 1);
            FIELD(rpf_strict_en, Byte, 23, 1);
            FIELD(rpf_def_route_en, Byte, 24, 1);
            FIELD(rpf_en, Byte, 25, 1);
            FIELD(nf_en, Byte, 26, 1);
            FIELD(acl_en, Byte, 27, 1);
        };
        struct ipv4 : ip_flags<16> {
            FIELD(dba_en, 16, 28, 1);
            FIELD(bfd_en, 16, 29, 1);
            FIELD(meta_acl_ena, 16, 30, 1);
            static constexpr auto feature_codepoint = ipv4_feature_codepoint;
            static constexpr auto acl_info = ipv4_acl_info;
        };
        struct ipv6 : ip_flags<20> {
            FIELD(meta_acl_ena, 20, 28, 1);
            static constexpr auto feature_codepoint = ipv6_feature_codepoint;
            static constexpr auto acl_info = ipv6_acl_info;
        };
        struct mpls {
            FIELD(mpls_feature_codepoint, 26, 0, 4);
            FIELD(rpf_en, 26, 4, 1);
            FIELD(nf_en, 26, 5, 1);
            FIELD(eos0_drop_en, 26, 6, 1);
            FIELD(pbr_en, 26, 7, 1);
            FIELD(qos_mpls_tcam_profile_id, 26, 8, 5);
            FIELD(pbr_tcam_profile_id, 31, 0, 5);
        };
    };

    struct l2 {
        FIELD(feature_codepoint, 0, 0, 8);
        FIELD(vpls, 1, 21, 1);   // bridged; else cross-connected
        FIELD(bd_id, 1, 0, 16);  // when bridged
        // When cross-connected.
        FIELD(ipiw_punt, 1, 0, 1);
        FIELD(ipiw_mode, 1, 1, 1);
        FIELD(vpws_remote_rack, 1, 2, 1);
        FIELD(vpws_pw_l2tp, 1, 3, 1);

        FIELD(pbr_en, 4, 0, 1);
        FIELD(sat_off_en, 4, 1, 1);
        FIELD(mip_ccm_learn_en, 4, 2, 1);
        FIELD(l2tpv3ov6_en, 4, 3, 1);
        FIELD(macsec_en, 4, 4, 1);
        FIELD(mld_snoop_rg_en, 4, 5, 1);
        FIELD(mld_snoop_en, 4, 6, 1);
        FIELD(mip_en, 4, 7, 1);
        FIELD(dhcp_snoop_en, 4, 8, 1);
        FIELD(igmp_snoop_en, 4, 9, 1);
        FIELD(router_guard_en, 4, 10, 1);
        FIELD(cfm_en, 4, 13, 1);
        FIELD(l2pt_en, 4, 14, 1);
        FIELD(ptp_en, 4, 15, 1);
        FIELD(r_aps_chan_en, 4, 16, 1);
        FIELD(acl_span_en, 4, 17, 1);
        FIELD(span_en, 4, 18, 1);
        FIELD(ipv6_acl_en, 4, 19, 1);
        FIELD(ipv4_acl_en, 4, 20, 1);
        FIELD(l2_acl_en, 4, 21, 1);
        FIELD(acl_en, 4, 22, 1);
        FIELD(qos_en, 4, 23, 1);
        FIELD(translate_1st_tag, 4, 24, 1);
        FIELD(translate_2nd_tag, 4, 25, 1);
        FIELD(push_1_tag, 4, 26, 1);
        FIELD(push_2_tags, 4, 27, 1);
        FIELD(pop_1_tag, 4, 28, 1);
        FIELD(pop_2_tags, 4, 29, 1);
        FIELD(bundle_int, 4, 30, 1);
        FIELD(global_int, 4, 31, 1);

        FIELD(cfm_threshold_level, 8, 0, 3);
        FIELD(wire_exp_tag_num, 8, 3, 3);
        FIELD(qos_no_l2_data, 8, 8, 1);
        FIELD(qos_opt, 8, 9, 1);
        FIELD(vlan_ops, 8, 10, 1);  // any tag is translated, pushed or popped
        FIELD(punt_mvrp, 8, 16, 1);
        FIELD(punt_pvst, 8, 17, 1);
        FIELD(punt_stp_1d_main, 8, 18, 1);
        FIELD(punt_stp_1ad_main, 8, 19, 1);
        FIELD(punt_zev_main, 8, 20, 1);
        FIELD(punt_stp_1d, 8, 21, 1);
        FIELD(punt_stp_1ad, 8, 22, 1);
        FIELD(l2pt_rev, 8, 23, 1);
        FIELD(filter_dot1q, 8, 24, 1);
        FIELD(filter_dot1ad, 8, 25, 1);
        FIELD(dhcp_snoop_trusted, 8, 26, 1);
        FIELD(efp_filter_bypass, 8, 29, 1);
        FIELD(inherit_qos_parent, 8, 30, 1);
        FIELD(edpl_en, 8, 31, 1);

        NESTED(qos_info_st, qos_info, 12);
        FIELD(acl_qos_ipv6_tcam_profile_id, 12, 16, 5);
        FIELD(acl_qos_ipv4_tcam_profile_id, 12, 21, 5);
        FIELD(acl_qos_l2_tcam_profile_id, 12, 26, 5);
        FIELD(qos_l2_tcam_format, 12, 31, 1);
        NESTED(acl_info_st, ipv6_acl_info, 16);
        NESTED(acl_info_st, acl_info, 18);  // the IPv4 or the Layer 2 list
        FIELD(xid, 20, 0, 32);
        FIELD(l2tp_session_id, 20, 0, 32);
        FIELD(qos_mpls_tcam_profile_id, 31, 0, 5);
    };
};
using ing_l3_f = uidb_ing_st::l3;
using ing_l2_f = uidb_ing_st::l2;

// Read only for an interface whose mark bits have `ext_req`.
struct uidb_ext_ing_st : record<uidb_ext_ing_st, 32> {
    struct l3 {
        FIELD(sr_ext_intf, 0, 30, 1);
        FIELD(coherency_always_1, 0, 31, 1);
        FIELD(gre_multi_key, 4, 0, 32);
        NESTED(acl_info_st, ipv6_meta_acl_info, 8);
        NESTED(acl_info_st, ipv4_meta_acl_info, 10);
        FIELD(lmm_stats_compress, 14, 0, 14);
        FIELD(lmm_agg_mode, 14, 14, 1);
        FIELD(lmm_en, 14, 15, 1);
    };
    struct l2 {
        FIELD(lmm_stats_compress, 0, 0, 16);
        FIELD(coherency_always_1, 2, 0, 1);
        FIELD(lmm_agg_mode, 2, 7, 1);
        FIELD(lmm_en, 2, 9, 1);
        FIELD(pbr_ft_tcam_hash_lookup, 2, 10, 1);
        FIELD(pbr_ft_miss_tcam_lookup, 2, 11, 1);
        FIELD(sdn_en, 2, 13, 1);
        FIELD(sub_li_en, 2, 14, 1);
        FIELD(copp_bad_actor, 2, 15, 1);
        FIELD(sub_li_tap_index, 4, 0, 32);
        NESTED(vlan_info, tag1, 12);
        NESTED(vlan_info, tag2, 16);
        FIELD(hash_policy_id, 20, 0, 8);
        FIELD(pbr_format, 21, 0, 8);
        FIELD(pbr_id, 22, 0, 16);
        FIELD(uidb_ifhandle_main, 24, 0, 32);
        FIELD(uidb_ifhandle, 28, 0, 32);
    };
};
using ing_ext_l3_f = uidb_ext_ing_st::l3;
using ing_ext_l2_f = uidb_ext_ing_st::l2;

// All zero unless the interface is a subscriber's.
struct uidb_bng_ext_l3_ing_st : record<uidb_bng_ext_l3_ing_st, 16> {
    FIELD(sub_li_tap_index, 0, 0, 16);
    FIELD(coherency_always_1, 3, 0, 1);
    FIELD(dns_connector_en, 3, 3, 1);
    FIELD(pppoe_en, 3, 4, 1);
    FIELD(subscriber_en, 3, 5, 1);
    FIELD(keepalive_en, 3, 6, 1);
    FIELD(match_dscp, 3, 7, 1);
    FIELD(parent_ifhandle, 4, 0, 32);
    FIELD(dns_dev_id_hi, 8, 0, 32);
    FIELD(dns_dev_id_lo, 12, 0, 32);
};

// An `rt` bit opens the racetrack: the pipeline for an interface that is up and has no feature at all.
struct mark_bits_st : record<mark_bits_st, 4> {
    FIELD(value, 0, 0, 32);
    FIELD(port_bits, 0, 0, 4);
    FIELD(ext_req, 0, 14, 1);
    FIELD(line_status_up, 0, 19, 1);
    FIELD(l2_uidb, 0, 20, 1);

    struct l3 {
        FIELD(uidb_maintenance_mode, 0, 11, 1);
        FIELD(global_vrf, 0, 12, 1);
        FIELD(read_bng_uidb_ext, 0, 13, 1);
        FIELD(fast_ext_req, 0, 15, 1);
        FIELD(mpls_en, 0, 16, 1);
        FIELD(ipv6_en, 0, 17, 1);
        FIELD(ipv4_en, 0, 18, 1);
        FIELD(rt_mpls, 0, 21, 1);
        FIELD(rt_v6, 0, 22, 1);
        FIELD(rt_v4, 0, 23, 1);
    };
    struct l2 {
        FIELD(mark_13_4, 0, 4, 10);
        FIELD(uidb_maintenance_mode, 0, 15, 1);
        FIELD(mark_21, 0, 21, 1);
        FIELD(vpls, 0, 22, 1);
        FIELD(rt, 0, 23, 1);
    };
};

template <>
struct table<ING_UIDB_STR> {
    using entry = uidb_ing_st;
};
template <>
struct table<ING_UIDB_EXT_STR> {
    using entry = uidb_ext_ing_st;
};
template <>
struct table<BNG_ING_UIDB_EXT_STR> {
    using entry = uidb_bng_ext_l3_ing_st;
};
template <>
struct table<ING_UIDB_MARK_BITS_STR> {
    using entry = mark_bits_st;
};
template <>
struct table<PORT_MARK_BIT_STR> {
    using entry = mark_bits_st;
};

}  // namespace fwd
