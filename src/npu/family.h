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
#include "npu/tail.h"
#include "tables/mvpn/physical.h"
#include "tables/punt/lpts.h"
#include "tables/punt_reasons.h"
#include "tables/tcam_ids.h"
#include "wire/ethernet.h"
#include "wire/fabric.h"
#include "wire/inject_headers.h"
#include "wire/punt_header.h"

namespace fwd {

// Nothing here needs an object: the members are types and compile-time constants that templates
// name as `Family::member`. A member that shared templates use must therefore stand in both family
// structs under the same name. One that is missing from the other struct shows up only when a
// template that names it is instantiated for that family.
struct ipv4_family {
    // This is what `by_family` branches on at compile time. Code that must differ in shape between
    // the families, and not just in a constant, can test it with `if constexpr` in the same way.
    static constexpr bool is_v6 = false;
    using header = ipv4_hdr_st;
    using address = ipv4_addr_t;
    using ing = ing_l3_f::ipv4;  // the family's fields of the interface records
    using egr = egr_l3_f::ipv4;
    // This and `marked_enabled` further down are fields of two different records, `baf_f::mark_l3`
    // and `mark_bits_st::l3`, though both end in the same field name. Each works only on its own
    // record. They are `auto` because a field descriptor carries its own type, which need not
    // match the other family's.
    static constexpr auto enabled = baf_f::mark_l3::ipv4_en;
    static constexpr auto is_mcast = baf_f::v4::is_mcast;
    // It has to agree with `l3_type_of`, which maps `ETHERTYPE_IPV4` to this same value. Code that
    // starts from the family and code that starts from the frame's ether type would otherwise
    // classify one packet in two ways.
    static constexpr bufhdr_l3_type_e l3_type = bufhdr_l3_type_ipv4_e;
    static constexpr ether_type_e ether_type = ETHERTYPE_IPV4;
    static constexpr ppp_protocol_e ppp_protocol = PPP_IPV4;
    // The number an outer IP header carries in its protocol field when this family is its payload.
    // The standard number for IPv4 is 4, which happens to equal `version`. For IPv6 the two are 41
    // and 6, so using one for the other works in IPv4 and fails in IPv6.
    static constexpr ip_protocol_e as_payload = IP_PROTO_IPV4;
    // `start_fabric_header` clears the whole header and leaves its type to the caller. So this
    // value, or the multicast and access-list types below, must be written after that call, since
    // the clearing would wipe a type set earlier.
    static constexpr nph_type_e nph_unicast = NPH_IPV4_UNICAST;
    // Each family has one table for unicast and another for multicast, so a step must know which
    // kind of destination it has before it picks the table. `is_mcast` above is the family's field
    // for that question.
    static constexpr plu_table_id_e unicast_table = IPV4_VPN_TABLE_ID;
    static constexpr plu_table_id_e multicast_table = IPV4_MCAST_VPN_TABLE_ID;
    static constexpr auto nph_abf = NPH_IPV4_ABF;
    static constexpr auto unicast_input_stat = STATS_IF_PROTO_IPV4_UCST_INPUT_CNT;
    static constexpr auto multicast_output_stat = STATS_IF_PROTO_IPV4_MCST_OUTPUT_CNT;
    // This is an interface statistic, while `unicast_reverse_path_forwarding` below is a
    // `counter`. They are separate tallies, so updating one leaves the other as it was. The IPv4
    // constant has no family in its name but is paired here with IPv4 alone, as IPv6 has its own.
    static constexpr auto rpf_drop_stat = STATS_IF_RPF_DROP_INPUT_CNT;
    static constexpr auto multicast_oles = IPM4_OLE_STR;
    static constexpr auto multicast_bidir_sets = IPM4_BIDIR_STR;
    static constexpr auto multicast_nrpf_sets = IPM4_NRPF_STR;
    static constexpr auto multicast_routes = IPM4_SG_STR;
    // A label stack has no field for the protocol beneath it, so the label itself has to say it.
    // In the MPLS standard that is 0 for IPv4 and 2 for IPv6, so popping the wrong one would have
    // the payload parsed as the other family.
    static constexpr auto explicit_null = MPLS_IPV4_EXPLICIT_NULL;

    // The counters a step counts in, or drops to, for this family.
    static constexpr counter meta_acl_tcam_lookup_miss = counter::ipv4_meta_acl_tcam_lookup_miss;
    // Every counter in this group has the type `counter`, so naming the other family's by mistake
    // compiles without a warning and merely counts in the wrong place. Check each new entry
    // against its twin in `ipv6_family` by eye.
    static constexpr counter acl_deny = counter::ipv4_acl_deny;
    static constexpr counter gre_encap_is_over_another_gre_encap =
        counter::gre_ipv4_encap_is_over_another_gre_encap;
    static constexpr counter gre_no_match_on_prefix_lookup = counter::gre_ipv4_no_match_on_prefix_lookup;
    static constexpr counter gre_transmit_adjacency = counter::gre_ipv4_transmit_adjacency;
    static constexpr counter gre_decap_sequence_flag_present = counter::gre_ipv4_decap_sequence_flag_present;
    // Numbered from the most significant bit of the GRE header, these are flags of the oldest form
    // of the protocol that later standards no longer define. Bit 3, the sequence flag, lies
    // between them but is still in use, and has its own counter above.
    static constexpr counter gre_header_legacy_flags = counter::gre_ipv4_header_with_any_of_bits_1_4_or_5_set;
    static constexpr counter gre_header_version_non_zero = counter::gre_ipv4_header_version_is_non_zero;
    static constexpr counter gre_reserved_checksum_non_zero =
        counter::gre_ipv4_reserved_checksum_bytes_are_non_zero;
    static constexpr counter gre_decap_qualification_failed = counter::gre_ipv4_decap_qualification_failed;
    static constexpr counter gre_decap_protocol_not_supported =
        counter::gre_ipv4_decap_protocol_not_supported;
    static constexpr counter gre_decap_with_tunnel_down = counter::gre_ipv4_decap_with_tunnel_down;
    static constexpr counter gre_decap_keepalive_while_down =
        counter::gre_ipv4_decap_keep_alive_tunnel_protocol_down;
    static constexpr counter ingress_no_match_on_prefix_lookup =
        counter::ipv4_ingress_no_match_on_prefix_lookup;
    // The enumerators are not named alike in the two families: this one ends in
    // `invalid_length_in_ingress`, its twin in `ingress_length_error`. Go through the member, as a
    // name built by swapping the prefix would not exist.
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

    // The pipelines that the family's packets end with.
    static constexpr pipeline ingress_pipeline = pipeline::ipv4_ing;
    static constexpr pipeline egress_pipeline = pipeline::ipv4_egr;
    static constexpr pipeline multicast_ingress_pipeline = pipeline::ipm4_ing;
    static constexpr pipeline multicast_egress_pipeline = pipeline::ipm4_egr;
    // Routed and bridged multicast end in different pipelines, `ipm4` and `l2m4`, so a step that
    // both share cannot take the pipeline from the family alone. It must also know which of the
    // two kinds of traffic it is handling.
    static constexpr pipeline l2_multicast_egress_pipeline = pipeline::l2m4_egr;
    // Here the family is that of the packet inside the tunnel, while for the two encapsulation
    // pipelines below it is that of the outer header. An IPv6 packet in an IPv4 tunnel thus takes
    // its encapsulation pipelines from `ipv4_family`, and its inner pipeline after decapsulation
    // from `ipv6_family`.
    static constexpr pipeline gre_inner_ingress_pipeline = pipeline::gre_decap_ipv4_inner_ing;
    static constexpr pipeline gre_encap_ingress_pipeline = pipeline::gre_v4_encap_ing;  // as the transport
    static constexpr pipeline gre_encap_egress_pipeline = pipeline::gre_v4_encap_egr;
    static constexpr tail_proc_func_e intercept_tail = tail_proc_li_rep__ipv4;
    // The name without a suffix is the IPv4 one, not one for labelled packets of both kinds, as
    // `ipv6_family` names `tail_proc_li_rep__mpls_v6`. The caller must know the family beneath the
    // labels before it chooses.
    static constexpr tail_proc_func_e labelled_intercept_tail = tail_proc_li_rep__mpls;

    // The reasons that its packets are punted for.
    static constexpr hvx_punt_reason bfd_punt = PUNT_IPV4_BFD;
    static constexpr hvx_punt_reason bfd_bundle_punt = PUNT_IPV4_BLB;
    static constexpr hvx_punt_reason bfd_bundle_echo_punt = PUNT_IPV4_BOB;
    static constexpr hvx_punt_reason multicast_punt = PUNT_IPV4MC_DO_ALL;
    static constexpr hvx_punt_reason multicast_punt_unforwarded = PUNT_IPV4MC_DO_ALL_BUT_FWD;
    // The reasons differ because the protocols do. An IPv4 router may fragment a packet unless its
    // header forbids it, and then reports that fragmentation was needed. An IPv6 router never
    // fragments in transit and reports the packet as too big.
    static constexpr hvx_punt_reason too_big_punt = PUNT_FRAG_NEEDED;
    static constexpr hvx_punt_reason icmp_punt = PUNT_FOR_ICMP;
    static constexpr hvx_punt_reason route_punt = PUNT_IPV4_FIB_PUNT;
    // Hosts join groups with IGMP in IPv4 and with MLD in IPv6, so this goes together with
    // `snooping_enabled` below, which names the bridge domain's switch for the same protocol.
    // Change the two as a pair.
    static constexpr hvx_punt_reason snooping_punt = PUNT_IGMP_SNOOP;
    static constexpr hvx_pkt_type punt_packet_type = HVX_PKT_IPV4;
    static constexpr lpts_l3_proto_en lpts_l3_proto = LPTS_L3PROTO_IPV4;

    // Its classifiers, its tables of groups and its fabric headers.
    static constexpr logical_tcam_id_e acl_tcam = TCAM_ID_IPV4_ACL;
    static constexpr tcam_protocol_e tcam_protocol = TCAM_PROTO_IPV4;
    static constexpr nph_type_e nph_multicast = NPH_IPV4_MULTICAST;
    static constexpr nph_type_e nph_l2_multicast = NPH_L2_MULTICAST_V4;
    static constexpr auto mvpn_core_trees = MVPN_MLC_V4_STR;
    static constexpr auto l2_multicast_routes = L2M4_SG_STR;
    static constexpr plu_table_id_e l2_multicast_table = L2M4_G_TABLE_ID;
    // As a number this is the base of the IPv4 multicast range: the top four bits are 1110 and the
    // other 28 are clear. It serves as a lookup key, so it must match the key that the route was
    // stored under and not the destination address of a packet.
    static constexpr address multicast_routers_group{0xe0000000};  // the key of the route to the routers
    // The value of the four-bit version field and not of the header's first byte. A plain 20-byte
    // IPv4 header starts with 0x45, and 0x45 >> 4 gives 4, so the byte must be shifted before it
    // is compared.
    static constexpr u8 version = 4;
    using abf = fab_f::abf4;

    // Its fields of the records that hold both families'.
    static constexpr auto marked_enabled = mark_bits_st::l3::ipv4_en;
    // The fields in this group sit side by side with the other family's in one record. Reading the
    // wrong one is no type error where the two have the same type; it just applies the other
    // family's setting to the packet.
    static constexpr auto intercept_enabled = ingress_port_st::v4_li_enable;
    static constexpr auto snooping_enabled = bridge_domain_results_st::igmp_snoop_en;
    static constexpr auto multicast_ttl = egr_ext_l3_f::v4_mcast_ttl;
    static constexpr auto mvpn_encap_stats = mvpn_encap_res_st::encap_stat_ptr_v4;
    static constexpr auto mvpn_decap_vrf = mvpn_decap_res_st::v4_vrf_tbl_id;
    static constexpr auto mdt_mtu = mvpn_encap_ole_st::v4_mdt_mtu;
    static constexpr auto preroute_next_hop = preroute_f::ipv4_nh_address;
    // A pointer to a member, used as `state.*Family::abf_next_hop`, unlike the field descriptors
    // around it. `abf_state_st` keeps the two families' next hops apart and is not cleared between
    // packets, so the other family's member may still hold an address from an earlier packet.
    static constexpr auto abf_next_hop = &abf_state_st::ipv4_nh;
    // The codes name the family as well as the direction, so a reader of the memo must compare
    // with its own family's code. Matching the direction alone could take one family's memo for
    // the other's.
    static constexpr u8 memo_forward = PLU_V4_FWD, memo_reverse = PLU_V4_REV;
    // These two are `auto` because the type of a pointer to a member includes the type of the
    // member, and an IPv4 address and an IPv6 address are different types.
    static constexpr auto memo_destination = &vek_vnet_buffer_st::v4_dst_ip;
    static constexpr auto memo_source = &vek_vnet_buffer_st::v4_src_ip;
};

// This is the twin of `ipv4_family`, member for member, so that one template body serves both. A
// member added, renamed or removed there needs the same change here, and `FWD_FOR_EACH_FAMILY`
// then builds the explicit instantiations for the two together.
struct ipv6_family {
    static constexpr bool is_v6 = true;
    using header = ipv6_hdr_st;
    using address = ipv6_addr_t;
    using ing = ing_l3_f::ipv6;
    using egr = egr_l3_f::ipv6;
    // Each family has its own enable bit, so an interface can have one family on and the other
    // off. Test it with the family of the packet at hand.
    static constexpr auto enabled = baf_f::mark_l3::ipv6_en;
    // The field has another name and another record than in IPv4, where it is
    // `baf_f::v4::is_mcast`. Shared code should use the alias, as the field names cannot be
    // derived from each other.
    static constexpr auto is_mcast = baf_f::v6::dip_is_multicast;
    static constexpr bufhdr_l3_type_e l3_type = bufhdr_l3_type_ipv6_e;
    static constexpr ether_type_e ether_type = ETHERTYPE_IPV6;
    static constexpr ppp_protocol_e ppp_protocol = PPP_IPV6;
    // The standard number is 41, for an IPv6 packet carried directly in another IP header. It is
    // neither the version, 6, nor the number of TCP, which is 6 as well.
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
    static constexpr counter gre_decap_sequence_flag_present = counter::gre_ipv6_decap_sequence_flag_present;
    static constexpr counter gre_header_legacy_flags = counter::gre_ipv6_header_with_any_of_bits_1_4_or_5_set;
    static constexpr counter gre_header_version_non_zero = counter::gre_ipv6_header_version_is_non_zero;
    static constexpr counter gre_reserved_checksum_non_zero =
        counter::gre_ipv6_reserved_checksum_bytes_are_non_zero;
    static constexpr counter gre_decap_qualification_failed = counter::gre_ipv6_decap_qualification_failed;
    static constexpr counter gre_decap_protocol_not_supported =
        counter::gre_ipv6_decap_protocol_not_supported;
    static constexpr counter gre_decap_with_tunnel_down = counter::gre_ipv6_decap_with_tunnel_down;
    static constexpr counter gre_decap_keepalive_while_down =
        counter::gre_ipv6_decap_keep_alive_tunnel_protocol_down;
    static constexpr counter ingress_no_match_on_prefix_lookup =
        counter::ipv6_ingress_no_match_on_prefix_lookup;
    // This enumerator and `egress_length_error` at the end of the group follow a different pattern
    // from their IPv4 twins, which say `invalid_length`. A search for one wording finds only one
    // family's counters.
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

    static constexpr pipeline ingress_pipeline = pipeline::ipv6_ing;
    static constexpr pipeline egress_pipeline = pipeline::ipv6_egr;
    static constexpr pipeline multicast_ingress_pipeline = pipeline::ipm6_ing;
    static constexpr pipeline multicast_egress_pipeline = pipeline::ipm6_egr;
    static constexpr pipeline l2_multicast_egress_pipeline = pipeline::l2m6_egr;
    static constexpr pipeline gre_inner_ingress_pipeline = pipeline::gre_decap_ipv6_inner_ing;
    static constexpr pipeline gre_encap_ingress_pipeline = pipeline::gre_v6_encap_ing;
    static constexpr pipeline gre_encap_egress_pipeline = pipeline::gre_v6_encap_egr;
    static constexpr tail_proc_func_e intercept_tail = tail_proc_li_rep__ipv6;
    static constexpr tail_proc_func_e labelled_intercept_tail = tail_proc_li_rep__mpls_v6;

    // The reasons that its packets are punted for.
    static constexpr hvx_punt_reason bfd_punt = PUNT_IPV6_BFD;
    static constexpr hvx_punt_reason bfd_bundle_punt = PUNT_IPV6_BLB;
    static constexpr hvx_punt_reason bfd_bundle_echo_punt = PUNT_IPV6_BOB;
    static constexpr hvx_punt_reason multicast_punt = PUNT_IPV6MC_DO_ALL;
    static constexpr hvx_punt_reason multicast_punt_unforwarded = PUNT_IPV6MC_DO_ALL_BUT_FWD;
    static constexpr hvx_punt_reason too_big_punt = PUNT_IPV6_TOO_BIG;
    // ICMPv6 is a protocol of its own, with its own message types and a checksum that also covers
    // the IP addresses. An answer built for the IPv4 reason would thus be of no use to an IPv6
    // sender.
    static constexpr hvx_punt_reason icmp_punt = PUNT_FOR_ICMPV6;
    static constexpr hvx_punt_reason route_punt = PUNT_IPV6_PLU_PUNT;
    static constexpr hvx_punt_reason snooping_punt = PUNT_MLD_SNOOP;
    static constexpr hvx_pkt_type punt_packet_type = HVX_PKT_IPV6;
    static constexpr lpts_l3_proto_en lpts_l3_proto = LPTS_L3PROTO_IPV6;

    // Its classifiers, its tables of groups and its fabric headers.
    static constexpr logical_tcam_id_e acl_tcam = TCAM_ID_IPV6_ACL;
    static constexpr tcam_protocol_e tcam_protocol = TCAM_PROTO_IPV6;
    static constexpr nph_type_e nph_multicast = NPH_IPV6_MULTICAST;
    static constexpr nph_type_e nph_l2_multicast = NPH_L2_MULTICAST_V6;
    static constexpr auto mvpn_core_trees = MVPN_MLC_V6_STR;
    static constexpr auto l2_multicast_routes = L2M6_SG_STR;
    static constexpr plu_table_id_e l2_multicast_table = L2M6_G_TABLE_ID;
    static constexpr address multicast_routers_group{0xff, 0xff, 0xff, 0xff};
    // An IPv6 header's first byte holds the version in its upper half and part of the traffic
    // class in its lower half. With a traffic class of zero the byte is 0x60, and 0x60 >> 4 gives
    // 6.
    static constexpr u8 version = 6;
    using abf = fab_f::abf6;

    // Its fields of the records that hold both families'.
    static constexpr auto marked_enabled = mark_bits_st::l3::ipv6_en;
    static constexpr auto intercept_enabled = ingress_port_st::v6_li_enable;
    static constexpr auto snooping_enabled = bridge_domain_results_st::mld_snoop_en;
    static constexpr auto multicast_ttl = egr_ext_l3_f::v6_mcast_ttl;
    static constexpr auto mvpn_encap_stats = mvpn_encap_res_st::encap_stat_ptr_v6;
    // One decapsulation record holds a table id for each family. Read it with the family of the
    // packet that is about to be looked up in that table; the tunnel's outer header may be of the
    // other one.
    static constexpr auto mvpn_decap_vrf = mvpn_decap_res_st::v6_vrf_tbl_id;
    static constexpr auto mdt_mtu = mvpn_encap_ole_st::v6_mdt_mtu;
    static constexpr auto preroute_next_hop = preroute_f::ipv6_nh_address;
    static constexpr auto abf_next_hop = &abf_state_st::ipv6_nh;
    static constexpr u8 memo_forward = PLU_V6_FWD, memo_reverse = PLU_V6_REV;
    // The members without a prefix are the ones paired with IPv6, while the IPv4 addresses are in
    // `v4_dst_ip` and `v4_src_ip`. The plain name does not mean that `dst_ip` serves both
    // families.
    static constexpr auto memo_destination = &vek_vnet_buffer_st::dst_ip;
    static constexpr auto memo_source = &vek_vnet_buffer_st::src_ip;
};

// The tests run in order and whatever matches none of them ends as `other`, so there is no failing
// input. A VLAN tag's type is such a case: pass the type that follows the last tag, or a tagged
// IPv4 packet comes out as `other`. The argument must be in the same byte order as the constants.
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
    // Only the branch that is kept takes part in deducing the return type, so the two arguments
    // may differ in type; a plain `if` would not compile then. Both arguments are still evaluated
    // by the caller and passed by value, IPv4's first. For example, `by_family<ipv6_family>(a, b)`
    // returns a copy of `b`.
    if constexpr (Family::is_v6)
        return for_ipv6;
    else
        return for_ipv4;
}

// The IP header at `network_start`.
template <class Family>
FWD_INLINE typename Family::header& ip_header(env_t env) {
    // Nothing here checks that the packet is of this family, so the caller must have settled that
    // already. `network_start` is read once, at the call: if a later step moves it, the reference
    // stays on the old place and the header must be fetched again.
    return header_at<typename Family::header>(env->network_start);
}

// The other axis for templates, beside the family. The enumerators are scoped, so `stage::ing`
// does not clash with `Family::ing`, which is a set of interface fields and no stage. `ing` has
// the value 0, so a zeroed `stage` reads as ingress.
enum class stage : u8 { ing, egr };

}  // namespace fwd
