// The axes along which forwarding code varies, as template arguments.
//
//     template <class Family>
//     void step(env_t env, typename Family::header& ip) {
//         if (env->ing_uidb[Family::ing::acl_en]) ...
//         drop_packet(env, Family::disabled_in_uidb);
//     }
#pragma once

#include "lookup/fib.h"
#include "npu/env.h"
#include "wire/ethernet.h"

namespace fwd {

struct ipv4_family {
    static constexpr bool is_v6 = false;
    using header = ipv4_hdr_st;
    using address = ipv4_addr_t;
    using ing = ing_l3_f::ipv4;  // the family's fields of the interface records
    using egr = egr_l3_f::ipv4;
    static constexpr auto enabled = baf_f::mark_l3::ipv4_en;
    static constexpr auto is_mcast = baf_f::v4::is_mcast;
    static constexpr bufhdr_l3_type_e l3_type = bufhdr_l3_type_ipv4_e;
    static constexpr ether_type_e ether_type = ETHERTYPE_IPV4;
    static constexpr ppp_protocol_e ppp_protocol = PPP_IPV4;
    static constexpr ip_protocol_e as_payload = IP_PROTO_IPV4;
    static constexpr nph_type_e nph_unicast = NPH_IPV4_UNICAST;
    static constexpr plu_table_id_e unicast_table = IPV4_VPN_TABLE_ID;
    static constexpr plu_table_id_e multicast_table = IPV4_MCAST_VPN_TABLE_ID;
    static constexpr auto nph_abf = NPH_IPV4_ABF;
    static constexpr auto unicast_input_stat = STATS_IF_PROTO_IPV4_UCST_INPUT_CNT;
    static constexpr auto multicast_output_stat = STATS_IF_PROTO_IPV4_MCST_OUTPUT_CNT;
    static constexpr auto rpf_drop_stat = STATS_IF_RPF_DROP_INPUT_CNT;
    static constexpr auto multicast_oles = IPM4_OLE_STR;
    static constexpr auto multicast_bidir_sets = IPM4_BIDIR_STR;
    static constexpr auto multicast_nrpf_sets = IPM4_NRPF_STR;
    static constexpr auto multicast_routes = IPM4_SG_STR;
    static constexpr auto explicit_null = MPLS_IPV4_EXPLICIT_NULL;

    // The counters a step counts in, or drops to, for this family.
    static constexpr counter meta_acl_tcam_lookup_miss = counter::ipv4_meta_acl_tcam_lookup_miss;
    static constexpr counter acl_deny = counter::ipv4_acl_deny;
    static constexpr counter gre_encap_is_over_another_gre_encap =
        counter::gre_ipv4_encap_is_over_another_gre_encap;
    static constexpr counter gre_no_match_on_prefix_lookup = counter::gre_ipv4_no_match_on_prefix_lookup;
    static constexpr counter gre_transmit_adjacency = counter::gre_ipv4_transmit_adjacency;
    static constexpr counter ingress_no_match_on_prefix_lookup =
        counter::ipv4_ingress_no_match_on_prefix_lookup;
    static constexpr counter ingress_length_error = counter::ipv4_invalid_length_in_ingress;
    static constexpr counter egress_no_match_on_prefix_lookup =
        counter::ipv4_egress_no_match_on_prefix_lookup;
    static constexpr counter egress_double_vrf_fallback = counter::ipv4_egress_double_vrf_fallback;
    static constexpr counter ingress_double_vrf_fallback = counter::ipv4_ingress_double_vrf_fallback;
    static constexpr counter li_no_match_on_prefix_lookup = counter::ipv4_li_no_match_on_prefix_lookup;
    static constexpr counter unicast_reverse_path_forwarding = counter::ipv4_unicast_reverse_path_forwarding;
    static constexpr counter l2_multicast_egress_repnode_not_allocated =
        counter::l2_v4_multicast_egress_repnode_not_allocated;
    static constexpr counter l2_multicast_egress_olist_empty = counter::l2_v4_multicast_egress_olist_empty;
    static constexpr counter l2_multicast_egress_reflection_filter_drop =
        counter::l2_v4_multicast_egress_reflection_filter_drop;
    static constexpr counter l2_multicast_egress_route_lookup_failed =
        counter::l2_v4_multicast_egress_route_lookup_failed;
    static constexpr counter disabled_in_uidb = counter::ipv4_disabled_in_uidb;
    static constexpr counter bfd_without_udp_header = counter::received_ipv4_bfd_packet_without_udp_header;
    static constexpr counter bfd_rx_family_disabled = counter::bfd_packet_rx_with_ipv4_disabled_on_l3_ingress;
    static constexpr counter pim_all_routers_detected = counter::ipv4_pim_all_routers_detected;
    static constexpr counter multicast_ole_lookup_failed = counter::ipv4_multicast_ole_lookup_failed;
    static constexpr counter multicast_egress_rpf_check_failed =
        counter::ipv4_multicast_egress_rpf_check_failed;
    static constexpr counter multicast_egr_repnode_not_allocated =
        counter::ipv4_multicast_egr_repnode_not_allocated;
    static constexpr counter multicast_egress_no_route = counter::ipv4_multicast_egress_no_route;
    static constexpr counter ingress_uidb_down = counter::ipv4_ingress_uidb_down;
    static constexpr counter multicast_ingress_no_route = counter::ipv4_multicast_ingress_no_route;
    static constexpr counter multicast_mvpn_encap_lookup_failure =
        counter::ipv4_multicast_mvpn_encap_lookup_failure;
    static constexpr counter multicast_egress_ttl_exhausted = counter::ipv4_multicast_egress_ttl_exhausted;
    static constexpr counter multicast_punt_not_mlc_mnp =
        counter::drop_ipv4_multicast_punt_due_to_not_mlc_mnp;
    static constexpr counter mvpn_rpf_failed_but_not_mlc = counter::mvpnv4_rpf_failed_but_not_mlc;
    static constexpr counter multicast_mvpn_encap_mtu_exceed = counter::ipv4_multicast_mvpn_encap_mtu_exceed;
    static constexpr counter multicast_fail_rpf_drop = counter::ipv4_multicast_fail_rpf_drop;
    static constexpr counter multicast_fail_rpf_punt = counter::ipv4_multicast_fail_rpf_punt;
    static constexpr counter ingress_null_route = counter::ipv4_ingress_null_route;
    static constexpr counter egress_uidb_down = counter::ipv4_egress_uidb_down;
    static constexpr counter egress_length_error = counter::ipv4_invalid_length_on_egress;
};

struct ipv6_family {
    static constexpr bool is_v6 = true;
    using header = ipv6_hdr_st;
    using address = ipv6_addr_t;
    using ing = ing_l3_f::ipv6;
    using egr = egr_l3_f::ipv6;
    static constexpr auto enabled = baf_f::mark_l3::ipv6_en;
    static constexpr auto is_mcast = baf_f::v6::dip_is_multicast;
    static constexpr bufhdr_l3_type_e l3_type = bufhdr_l3_type_ipv6_e;
    static constexpr ether_type_e ether_type = ETHERTYPE_IPV6;
    static constexpr ppp_protocol_e ppp_protocol = PPP_IPV6;
    static constexpr ip_protocol_e as_payload = IP_PROTO_IPV6;
    static constexpr nph_type_e nph_unicast = NPH_IPV6_UNICAST;
    static constexpr plu_table_id_e unicast_table = IPV6_VPN_TABLE_ID;
    static constexpr plu_table_id_e multicast_table = IPV6_MCAST_VPN_TABLE_ID;
    static constexpr auto nph_abf = NPH_IPV6_ABF;
    static constexpr auto unicast_input_stat = STATS_IF_PROTO_IPV6_UCST_INPUT_CNT;
    static constexpr auto multicast_output_stat = STATS_IF_PROTO_IPV6_MCST_OUTPUT_CNT;
    static constexpr auto rpf_drop_stat = STATS_IF_IPV6_RPF_DROP_INPUT_CNT;
    static constexpr auto multicast_oles = IPM6_OLE_STR;
    static constexpr auto multicast_bidir_sets = IPM6_BIDIR_STR;
    static constexpr auto multicast_nrpf_sets = IPM6_NRPF_STR;
    static constexpr auto multicast_routes = IPM6_SG_STR;
    static constexpr auto explicit_null = MPLS_IPV6_EXPLICIT_NULL;

    static constexpr counter meta_acl_tcam_lookup_miss = counter::ipv6_meta_acl_tcam_lookup_miss;
    static constexpr counter acl_deny = counter::ipv6_acl_deny;
    static constexpr counter gre_encap_is_over_another_gre_encap =
        counter::gre_ipv6_encap_is_over_another_gre_encap;
    static constexpr counter gre_no_match_on_prefix_lookup = counter::gre_ipv6_no_match_on_prefix_lookup;
    static constexpr counter gre_transmit_adjacency = counter::gre_ipv6_transmit_adjacency;
    static constexpr counter ingress_no_match_on_prefix_lookup =
        counter::ipv6_ingress_no_match_on_prefix_lookup;
    static constexpr counter ingress_length_error = counter::ipv6_ingress_length_error;
    static constexpr counter egress_no_match_on_prefix_lookup =
        counter::ipv6_egress_no_match_on_prefix_lookup;
    static constexpr counter egress_double_vrf_fallback = counter::ipv6_egress_double_vrf_fallback;
    static constexpr counter ingress_double_vrf_fallback = counter::ipv6_ingress_double_vrf_fallback;
    static constexpr counter li_no_match_on_prefix_lookup = counter::ipv6_li_no_match_on_prefix_lookup;
    static constexpr counter unicast_reverse_path_forwarding = counter::ipv6_unicast_reverse_path_forwarding;
    static constexpr counter l2_multicast_egress_repnode_not_allocated =
        counter::l2_v6_multicast_egress_repnode_not_allocated;
    static constexpr counter l2_multicast_egress_olist_empty = counter::l2_v6_multicast_egress_olist_empty;
    static constexpr counter l2_multicast_egress_reflection_filter_drop =
        counter::l2_v6_multicast_egress_reflection_filter_drop;
    static constexpr counter l2_multicast_egress_route_lookup_failed =
        counter::l2_v6_multicast_egress_route_lookup_failed;
    static constexpr counter disabled_in_uidb = counter::ipv6_disabled_in_uidb;
    static constexpr counter bfd_without_udp_header = counter::received_ipv6_bfd_packet_without_udp_header;
    static constexpr counter bfd_rx_family_disabled = counter::bfd_packet_rx_with_ipv6_disabled_on_l3_ingress;
    static constexpr counter pim_all_routers_detected = counter::ipv6_pim_all_routers_detected;
    static constexpr counter multicast_ole_lookup_failed = counter::ipv6_multicast_ole_lookup_failed;
    static constexpr counter multicast_egress_rpf_check_failed =
        counter::ipv6_multicast_egress_rpf_check_failed;
    static constexpr counter multicast_egr_repnode_not_allocated =
        counter::ipv6_multicast_egr_repnode_not_allocated;
    static constexpr counter multicast_egress_no_route = counter::ipv6_multicast_egress_no_route;
    static constexpr counter ingress_uidb_down = counter::ipv6_ingress_uidb_down;
    static constexpr counter multicast_ingress_no_route = counter::ipv6_multicast_ingress_no_route;
    static constexpr counter multicast_mvpn_encap_lookup_failure =
        counter::ipv6_multicast_mvpn_encap_lookup_failure;
    static constexpr counter multicast_egress_ttl_exhausted = counter::ipv6_multicast_egress_ttl_exhausted;
    static constexpr counter multicast_punt_not_mlc_mnp =
        counter::drop_ipv6_multicast_punt_due_to_not_mlc_mnp;
    static constexpr counter mvpn_rpf_failed_but_not_mlc = counter::mvpnv6_rpf_failed_but_not_mlc;
    static constexpr counter multicast_mvpn_encap_mtu_exceed = counter::ipv6_multicast_mvpn_encap_mtu_exceed;
    static constexpr counter multicast_fail_rpf_drop = counter::ipv6_multicast_fail_rpf_drop;
    static constexpr counter multicast_fail_rpf_punt = counter::ipv6_multicast_fail_rpf_punt;
    static constexpr counter ingress_null_route = counter::ipv6_ingress_null_route;
    static constexpr counter egress_uidb_down = counter::ipv6_egress_uidb_down;
    static constexpr counter egress_length_error = counter::ipv6_egress_length_error;
};

constexpr bufhdr_l3_type_e l3_type_of(u16 ether_type) {
    return ether_type == ETHERTYPE_IPV4   ? bufhdr_l3_type_ipv4_e
           : ether_type == ETHERTYPE_IPV6 ? bufhdr_l3_type_ipv6_e
           : ether_type == ETHERTYPE_MPLS ? bufhdr_l3_type_mpls_e
                                          : bufhdr_l3_type_other_e;
}

// The family of a header type.
template <class Header>
using family_of =
    std::conditional_t<std::is_same_v<std::remove_cvref_t<Header>, ipv6_hdr_st>, ipv6_family, ipv4_family>;

// Applies `X` to every family, so that a file writes its explicit instantiations once:
//
//     #define INSTANCES(F) template void step<F>(env_t);
//     FWD_FOR_EACH_FAMILY(INSTANCES)
//     #undef INSTANCES
#define FWD_FOR_EACH_FAMILY(X) X(ipv4_family) X(ipv6_family)

// The one of two counters, reasons or fields that is the family's.
template <class Family>
FWD_INLINE constexpr auto by_family(auto for_ipv4, auto for_ipv6) {
    if constexpr (Family::is_v6)
        return for_ipv6;
    else
        return for_ipv4;
}

// The IP header at `network_start`.
template <class Family>
FWD_INLINE typename Family::header& ip_header(env_t env) {
    return header_at<typename Family::header>(env->network_start);
}

enum class stage : u8 { ing, egr };

}  // namespace fwd
