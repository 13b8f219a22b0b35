// Translates an interface's ingress record, in its Layer 3 or Layer 2 form, into its six tables.
#include "tables/uidb/ingress.h"
#include "tables/uidb/tables.h"
#include "tables/uidb/translate.h"

namespace fwd {
namespace {

using l3_log = uidb_ing_l3_st;
using l2_log = uidb_ing_l2_st;

// What follows from the flags of one IP version, once they are in the record.
template <class F>
void derive_ip_flags(const l3_log& in, uidb_ing_st& out, u8 unknown, u8 none) {
    // A meta ACL takes the place of the ordinary one. The flag is cleared before the combination
    // is worked out, and `meta_acl_ena` then makes the interface rare: with both set, `acl_en`
    // ends as 0 and the code as `unknown`.
    if (out[F::meta_acl_ena]) out.set(F::acl_en, 0);
    // The interface-wide setting can only turn the family's flag on. When it is clear, the
    // family's own bit stays as the caller stored it.
    if (in[l3_log::pbr_en]) out.set(F::pbr_en, 1);
    // A source lookup is needed as soon as one feature depends on the source address, so this must
    // follow the storing of all four flags.
    out.set(F::src_lkup_en, any_set(out, F::rpf_en, F::bpa_src_en, F::qppb_src_prec_en, F::qppb_src_qos_en));
    // Needs both a QoS group on the interface and a QPPB rule that sets a QoS id. QPPB that sets
    // only precedence does not count.
    out.set(F::qppb_before_qos_en,
            in[l3_log::qos_grp_present_bit] && any_set(out, F::qppb_src_qos_en, F::qppb_dst_qos_en));

    // Part of the test reads the family's flags from `out` and part reads interface-wide bits from
    // `in`, so span or `edpl_en` makes IPv4 and IPv6 rare together.
    const bool rare =
        any_set(out, F::meta_acl_ena, F::bpa_dst_en, F::bpa_src_en, F::qppb_src_prec_en, F::qppb_src_qos_en,
                F::qppb_dst_prec_en, F::qppb_dst_qos_en) ||
        any_set(in, l3_log::span_en_bit, l3_log::span_acl_bit, l3_log::edpl_en, l3_log::sr_ext_intf);
    // Uses `acl_en` and `pbr_en` as adjusted above, not as the control plane gave them.
    // Reverse-path checking counts as common, although it also calls for a source lookup.
    const bool common = in[l3_log::qos_en_bit] || any_set(out, F::acl_en, F::nf_en, F::pbr_en, F::rpf_en);
    out.set(F::feature_codepoint, l3_combination(rare, common, unknown, none));
}

// Needs no handle resolver and reads only `in` and the flags it has just stored, which lets
// set_mark_bits run it on a scratch record.
void set_ipv4_flags(const l3_log& in, uidb_ing_st& out) {
    using f = ing_l3_f::ipv4;
    out.set(f::icmp_punt_en, in[l3_log::ipv4_icmp_punt_bit]);
    out.set(f::mcast_bacl, in[l3_log::ipv4_mcast_acl_bit]);
    out.set(f::mcast_en, in[l3_log::ipv4_mcast_bit]);
    out.set(f::qppb_dst_prec_en, in[l3_log::ipv4_qppb_dst_prec_en_bit]);
    out.set(f::qppb_src_prec_en, in[l3_log::ipv4_qppb_src_prec_en_bit]);
    out.set(f::qppb_dst_qos_en, in[l3_log::ipv4_qppb_dst_qosid_en_bit]);
    out.set(f::qppb_src_qos_en, in[l3_log::ipv4_qppb_src_qosid_en_bit]);
    out.set(f::bpa_dst_en, in[l3_log::ipv4_bpa_dst_bit]);
    out.set(f::bpa_src_en, in[l3_log::ipv4_bpa_src_bit]);
    out.set(f::rpf_self_ping_en, in[l3_log::ipv4_rpf_self_ping_bit]);
    out.set(f::rpf_strict_en, in[l3_log::ipv4_rpf_strict_bit]);
    out.set(f::rpf_def_route_en, in[l3_log::ipv4_rpf_def_bit]);
    out.set(f::rpf_en, in[l3_log::ipv4_rpf_check_bit]);
    out.set(f::nf_en, in[l3_log::ipv4_snf_samp_en_bit]);
    // The meta ACL and ordinary ACL bits are stored as given. derive_ip_flags settles which one
    // prevails.
    out.set(f::meta_acl_ena, in[l3_log::ipv4_macl_en_bit]);
    out.set(f::acl_en, in[l3_log::ipv4_acl_en_bit]);
    out.set(f::pbr_en, in[l3_log::ipv4_pbr_en]);
    out.set(f::acl_qos_tcam_profile_id, in[l3_log::acl_qos_ipv4_tcam_profile_id]);
    // Only the low byte of the chain counts: 0x0100 leaves `acl_common` at 0, while 0x0101 sets
    // it.
    out.set(f::acl_info, hvx_npu_xlate_acl_info(in[l3_log::ipv4_acl_id], in[l3_log::ipv4_acl_chain]));
    out.set(f::dba_en, in[l3_log::ipv4_dba_en_bit]);
    out.set(f::bfd_en, in[l3_log::ipv4_bfd_en_bit]);
    // Has to stay last, because it reads back the flags stored above. A flag set after it would be
    // missing from the feature code.
    derive_ip_flags<f>(in, out, IPV4_ING_FEATURES_UNKNOWN, IPV4_ING_NO_FEATURES);
}

// The IPv6 twin of set_ipv4_flags, without the `dba_en` and `bfd_en` flags. A feature common to
// both versions has to be added in both functions.
void set_ipv6_flags(const l3_log& in, uidb_ing_st& out) {
    using f = ing_l3_f::ipv6;
    out.set(f::icmp_punt_en, in[l3_log::ipv6_icmp_punt_bit]);
    out.set(f::mcast_bacl, in[l3_log::ipv6_mcast_acl_bit]);
    out.set(f::mcast_en, in[l3_log::ipv6_mcast_bit]);
    out.set(f::qppb_dst_prec_en, in[l3_log::ipv6_qppb_dst_prec_en_bit]);
    out.set(f::qppb_src_prec_en, in[l3_log::ipv6_qppb_src_prec_en_bit]);
    out.set(f::qppb_dst_qos_en, in[l3_log::ipv6_qppb_dst_qosid_en_bit]);
    out.set(f::qppb_src_qos_en, in[l3_log::ipv6_qppb_src_qosid_en_bit]);
    out.set(f::bpa_dst_en, in[l3_log::ipv6_bpa_dst_bit]);
    out.set(f::bpa_src_en, in[l3_log::ipv6_bpa_src_bit]);
    out.set(f::rpf_self_ping_en, in[l3_log::ipv6_rpf_self_ping_bit]);
    out.set(f::rpf_strict_en, in[l3_log::ipv6_rpf_strict_bit]);
    out.set(f::rpf_def_route_en, in[l3_log::ipv6_rpf_def_bit]);
    out.set(f::rpf_en, in[l3_log::ipv6_rpf_check_bit]);
    out.set(f::nf_en, in[l3_log::ipv6_snf_samp_en_bit]);
    out.set(f::meta_acl_ena, in[l3_log::ipv6_macl_en_bit]);
    out.set(f::acl_en, in[l3_log::ipv6_acl_en_bit]);
    out.set(f::pbr_en, in[l3_log::ipv6_pbr_en]);
    out.set(f::acl_qos_tcam_profile_id, in[l3_log::acl_qos_ipv6_tcam_profile_id]);
    out.set(f::acl_info, hvx_npu_xlate_acl_info(in[l3_log::ipv6_acl_id], in[l3_log::ipv6_acl_chain]));
    // As for IPv4, this comes after every flag it reads.
    derive_ip_flags<f>(in, out, IPV6_ING_FEATURES_UNKNOWN, IPV6_ING_NO_FEATURES);
}

void set_mpls_flags(const l3_log& in, uidb_ing_st& out) {
    using f = ing_l3_f::mpls;
    // `pbr_en` here is the interface-wide bit, the same one that derive_ip_flags adds to the IP
    // families.
    out.copy(in, f::eos0_drop_en, f::pbr_en, f::qos_mpls_tcam_profile_id);
    out.set(f::rpf_en, in[l3_log::mpls_rpf_en]);
    out.set(f::nf_en, in[l3_log::mpls_snf_samp_en_bit]);

    // Unlike the IP families, MPLS does not treat `edpl_en` as rare. `eos0_drop_en` has no part in
    // the code either, which is why set_mark_bits tests it separately.
    const bool rare = any_set(in, l3_log::span_en_bit, l3_log::span_acl_bit, l3_log::sr_ext_intf);
    const bool common = in[l3_log::qos_en_bit] || any_set(out, f::nf_en, f::pbr_en, f::rpf_en);
    out.set(f::mpls_feature_codepoint,
            l3_combination(rare, common, MPLS_ING_FEATURES_UNKNOWN, MPLS_ING_NO_FEATURES));
}

// Kept apart from the other Layer 3 fields because set_mark_bits needs the three feature codes
// without the rest of the record. The three calls do not depend on each other.
void set_protocol_flags(const l3_log& in, uidb_ing_st& out) {
    set_ipv4_flags(in, out);
    set_ipv6_flags(in, out);
    set_mpls_flags(in, out);
}

void hvx_xlate_l3_ingress_uidb_fields_rslt(const l3_log& in, uidb_ing_st& out, handle_resolver resolve) {
    using f = ing_l3_f;
    out.copy(in, f::bundle_int, f::inherit_qos_parent, f::satellite_IC, f::edpl_en, f::sub_gre_multikey_en,
             f::table_id, f::uidb_ifhandle);
    // A bundle is treated as global even if its `global_int` bit is 0.
    out.set(f::global_int, any_set(in, l3_log::global_int, l3_log::bundle_int));
    out.set(f::line_status_up, in[l3_log::status_bit]);
    out.set(f::cfm_en, in[l3_log::cfm_en_bit]);
    out.set(f::span_en, in[l3_log::span_en_bit]);
    out.set(f::acl_span_en, in[l3_log::span_acl_bit]);

    // Taken from the input bits, since the protocol flags are not in `out` yet. Once they are, a
    // meta ACL has cleared `acl_en`, so testing that flag alone would miss it.
    const bool acl = any_set(in, l3_log::ipv4_acl_en_bit, l3_log::ipv4_macl_en_bit, l3_log::ipv6_acl_en_bit,
                             l3_log::ipv6_macl_en_bit);
    out.set(f::qos_en, in[l3_log::qos_en_bit]);
    // Any ACL, ordinary or meta, on either IP version switches the QoS optimisation off.
    out.set(f::qos_opt, in[l3_log::qos_opt] && !acl);
    // Reads as 1 whenever QoS is off. With QoS on, a key whose only Layer 2 data is the VLAN
    // counts as having none.
    out.set(f::qos_no_l2_data, !in[l3_log::qos_en_bit] || any_set(in, l3_log::no_l2_data_in_key,
                                                                  l3_log::is_l2_data_in_key_only_vlan));
    out.set(f::qos_info, hvx_npu_xlate_qos_info(in[l3_log::qos_app_id], in[l3_log::qos_id], resolve));
    // One nested control-plane field holds two ids, which go to separate fields of the entry.
    out.set(f::pbr_id, in[l3_log::pbr_id_field::qos_id]);
    out.set(f::app_id, in[l3_log::pbr_id_field::app_id]);
    out.set(uidb_ing_st::stats_p, resolve(DYN_STATS_STR, in[l3_log::stats_ptr]));
    set_protocol_flags(in, out);
}

bool has_acl(const l2_log& in) {
    return any_set(in, l2_log::acl_en_bit, l2_log::ipv4_acl_en_bit, l2_log::ipv6_acl_en_bit);
}

// Reads the field that covers all the operations, and its conversion to bool yields true for any
// nonzero value.
bool has_vlan_ops(const l2_log& in) { return in[l2_log::vlan_ops / vlan_ops_st::all]; }

u8 l2_ing_combination(const l2_log& in) {
    // Decides whether a service is bridged or point-to-point, which also governs how
    // `vpws_pw_l2tp` may be read below.
    const bool bridged = in[l2_log::bd_lkup_bit];
    const bool qos = in[l2_log::qos_en_bit];
    const bool rare = any_set(in, l2_log::sub_li_en_bit, l2_log::span_en_bit, l2_log::span_acl_bit,
                              l2_log::l2pt_enable, l2_log::edpl_en);
    // Of a bridged interface, the word of `vpws_pw_l2tp` is its bridge domain.
    const bool interworking = any_set(in, l2_log::iw_ip_mode, l2_log::vpws_pw_l2tp);

    // A cross-connect with QoS and nothing else gets COMMON_FEATURES here. A bridged interface
    // with a nonzero domain does not, as its domain makes `interworking` true. With QoS alone it
    // falls through to the last line and gets L2_ING_QOS_ONLY.
    if (!has_acl(in) && !rare && !interworking && (qos || has_vlan_ops(in))) return COMMON_FEATURES;
    // `interworking` is left out on purpose, because for a bridged interface it may only reflect
    // the domain number.
    if (bridged && (rare || has_vlan_ops(in))) return VPLS_ING_FEATURES_UNKNOWN;
    if (!bridged && (rare || has_vlan_ops(in) || interworking)) return VPWS_ING_FEATURES_UNKNOWN;
    // What remains has no rare feature and no VLAN operation. A point-to-point interface with QoS
    // but no ACL never gets this far, having been answered by the first test.
    return l2_fused_combination(qos, has_acl(in));
}

void set_l2_service(const l2_log& in, uidb_ing_st& out) {
    using f = ing_l2_f;
    // Only the fields of the service in use are written. The xid comes from a different source in
    // each branch, `vpls_sxid` or `vpws_dxid`.
    if (in[l2_log::bd_lkup_bit]) {
        out.set(f::vpls, 1).set(f::bd_id, in[l2_log::vpls_bd_id]).set(f::xid, in[l2_log::vpls_sxid]);
    } else {
        out.set(f::xid, in[l2_log::vpws_dxid]).copy(in, f::vpws_pw_l2tp);
        out.set(f::vpws_remote_rack, in[l2_log::remote_rack]);
        out.set(f::ipiw_mode, in[l2_log::iw_ip_mode]).set(f::ipiw_punt, in[l2_log::iw_ip_punt]);
    }
    // IP interworking strips the whole Ethernet header, which leaves no tag to work on.
    if (in[l2_log::bd_lkup_bit] || !in[l2_log::iw_ip_mode]) set_vlan_ops<f>(out, in[l2_log::vlan_ops]);
}

void set_l2_control_protocols(const l2_log& in, uidb_ing_st& out) {
    using f = ing_l2_f;
    // The names match on both sides here. The fields below are named differently in the
    // control-plane record, so `copy` would not serve for them.
    out.copy(in, f::punt_mvrp, f::punt_pvst, f::punt_stp_1d, f::punt_stp_1ad, f::punt_stp_1d_main,
             f::punt_stp_1ad_main, f::punt_zev_main, f::filter_dot1q, f::filter_dot1ad, f::ptp_en,
             f::mld_snoop_en, f::cfm_threshold_level);
    out.set(f::cfm_en, in[l2_log::cfm_en_bit]);
    out.set(f::mip_en, in[l2_log::cfm_mip_bit]);
    out.set(f::mip_ccm_learn_en, in[l2_log::cfm_mip_ccm_learn]);
    out.set(f::r_aps_chan_en, in[l2_log::r_aps_chan_enable]);
    out.set(f::l2pt_en, in[l2_log::l2pt_enable]);
    out.set(f::l2pt_rev, in[l2_log::l2pt_reverse_mode]);
    out.set(f::dhcp_snoop_en, in[l2_log::dhcp_snoop_en_bit]);
    out.set(f::dhcp_snoop_trusted, in[l2_log::dhcp_snoop_trusted_bit]);
    out.set(f::igmp_snoop_en, in[l2_log::igmp_snoop_en_bit]);
    out.set(f::router_guard_en, in[l2_log::router_guard_en_bit]);
    out.set(f::mld_snoop_rg_en, in[l2_log::mld_snoop_rg]);
}

void set_l2_classification(const l2_log& in, uidb_ing_st& out, handle_resolver resolve) {
    using f = ing_l2_f;
    out.copy(in, f::inherit_qos_parent, f::edpl_en, f::acl_qos_l2_tcam_profile_id,
             f::acl_qos_ipv4_tcam_profile_id, f::acl_qos_ipv6_tcam_profile_id, f::qos_mpls_tcam_profile_id);
    out.set(f::span_en, in[l2_log::span_en_bit]);
    out.set(f::acl_span_en, in[l2_log::span_acl_bit]);
    // One control-plane bit fills two flags of the entry, this and `l2_acl_en`. They have to
    // change together.
    out.set(f::acl_en, in[l2_log::acl_en_bit]);
    out.set(f::l2_acl_en, in[l2_log::acl_en_bit]);
    out.set(f::ipv4_acl_en, in[l2_log::ipv4_acl_en_bit]);
    out.set(f::ipv6_acl_en, in[l2_log::ipv6_acl_en_bit]);
    // Layer 2 interfaces pass no chain, so neither list is marked as having a common part.
    out.set(f::acl_info, hvx_npu_xlate_acl_info(in[l2_log::ipv4_l2_acl_id]));
    out.set(f::ipv6_acl_info, hvx_npu_xlate_acl_info(in[l2_log::ipv6_acl_id]));
    out.set(f::qos_en, in[l2_log::qos_en_bit]);
    // The optimisation is dropped if a Layer 2, IPv4 or IPv6 ACL is enabled, by the same rule as
    // in the Layer 3 form.
    out.set(f::qos_opt, in[l2_log::qos_opt] && !has_acl(in));
    // Copied as given, whereas the Layer 3 form also sets it when QoS is off.
    out.set(f::qos_no_l2_data, in[l2_log::no_l2_data_in_key]);
    out.set(f::qos_info, hvx_npu_xlate_qos_info(in[l2_log::qos_app_id], in[l2_log::qos_id], resolve));
}

void hvx_xlate_l2_ingress_uidb_fields_rslt(const l2_log& in, uidb_ing_st& out, handle_resolver resolve) {
    using f = ing_l2_f;
    // `l2_uidb` is copied here because it marks the entry as a Layer 2 one. The Layer 3 path does
    // not write it.
    out.copy(in, uidb_ing_st::l2_uidb, f::bundle_int, f::wire_exp_tag_num, f::efp_filter_bypass);
    out.set(f::global_int, any_set(in, l2_log::global_int, l2_log::bundle_int));
    // Worked out from the input alone, so it does not depend on the calls below.
    out.set(f::feature_codepoint, l2_ing_combination(in));
    out.set(uidb_ing_st::stats_p, resolve(DYN_STATS_STR, in[l2_log::stats_ptr]));
    // The three helpers read only `in` and write separate fields, so their order is free.
    set_l2_service(in, out);
    set_l2_control_protocols(in, out);
    set_l2_classification(in, out, resolve);
}

trans_layer_rc hvx_xlate_ingress_uidb_rslt(const l3_log& in, uidb_ing_st& out, handle_resolver resolve) {
    // Set before the branch, so it holds for both forms.
    out.set(uidb_ing_st::coherency, 1);
    // The two forms share the same bytes and the form bit can be read through either, so the
    // record is first taken as Layer 3 and viewed again as Layer 2 if the bit says so.
    if (in[l3_log::l2_uidb])
        hvx_xlate_l2_ingress_uidb_fields_rslt(l2_log::at(in.bytes), out, resolve);
    else
        hvx_xlate_l3_ingress_uidb_fields_rslt(in, out, resolve);
    return OK_pushHW;
}

void set_extension(const l3_log& in, uidb_ext_ing_st& out) {
    using f = ing_ext_l3_f;
    out.set(f::coherency_always_1, 1);
    out.copy(in, f::sr_ext_intf, f::gre_multi_key, f::lmm_en, f::lmm_agg_mode, f::lmm_stats_compress);
    // The second ACL of each IP version goes here as the meta ACL, while the main record keeps the
    // first. The `ipv4_macl_en_bit` and `ipv6_macl_en_bit` flags cause `ext_req` to be set, which
    // announces this record.
    out.set(f::ipv4_meta_acl_info,
            hvx_npu_xlate_acl_info(in[l3_log::ipv4_acl2_id], in[l3_log::ipv4_acl2_chain]));
    out.set(f::ipv6_meta_acl_info,
            hvx_npu_xlate_acl_info(in[l3_log::ipv6_acl2_id], in[l3_log::ipv6_acl2_chain]));
}

void set_extension(const l2_log& in, uidb_ext_ing_st& out, handle_resolver resolve) {
    using f = ing_ext_l2_f;
    out.set(f::coherency_always_1, 1);
    out.copy(in, f::copp_bad_actor, f::lmm_en, f::lmm_agg_mode, f::lmm_stats_compress, f::uidb_ifhandle,
             f::uidb_ifhandle_main);
    out.set(f::sub_li_en, in[l2_log::sub_li_en_bit]);
    // The index is a control-plane handle, resolved against LI_MD_STR.
    out.set(f::sub_li_tap_index, resolve(LI_MD_STR, hvx_lptr_t::of(in[l2_log::sub_li_tap_index])));
    // Of the two ingress records, only this extension carries the tags themselves. The main record
    // has just the operations on them.
    out.set(f::tag1, vlan_tag(in[l2_log::vlan1_tpid], in[l2_log::vlan1_tag]));
    out.set(f::tag2, vlan_tag(in[l2_log::vlan2_tpid], in[l2_log::vlan2_tag]));
}

trans_layer_rc uidb_ing_ext_xlate_result(const l3_log& in, uidb_ext_ing_st& out, handle_resolver resolve) {
    if (in[l3_log::l2_uidb])
        set_extension(l2_log::at(in.bytes), out, resolve);
    else
        set_extension(in, out);
    return OK_pushHW;
}

trans_layer_rc uidb_bng_ing_ext_xlate_result(const l3_log& in, uidb_bng_ext_l3_ing_st& out) {
    using f = uidb_bng_ext_l3_ing_st;
    // For a Layer 2 interface or one without a subscriber, `out` is left as it came in and the
    // result is still OK_pushHW, so `subscriber_en` is not set by this function.
    if (in[l3_log::l2_uidb] || !in[l3_log::subscriber_enabled]) return OK_pushHW;
    out.set(f::subscriber_en, 1).set(f::dns_connector_en, in[l3_log::dns_connector]);
    out.copy(in, f::parent_ifhandle, f::dns_dev_id_hi, f::dns_dev_id_lo);
    return OK_pushHW;
}

void set_mark_bits(const l3_log& in, mark_bits_st& out) {
    using f = mark_bits_st::l3;
    out.set(mark_bits_st::line_status_up, in[l3_log::status_bit]);
    out.set(f::ipv4_en, in[l3_log::ipv4_en_bit]);
    out.set(f::ipv6_en, in[l3_log::ipv6_en_bit]);
    out.set(f::mpls_en, in[l3_log::mpls_en_bit]);
    // Table id 0 stands for the global VRF. Any other id leaves the bit at 0 and, further down,
    // rules out the `rt` bits.
    out.set(f::global_vrf, in[l3_log::table_id] == 0);
    // True if a feature whose data is in the subscriber extension, or that goes with it, is on.
    out.set(f::read_bng_uidb_ext,
            any_set(in, l3_log::sub_li_en_bit, l3_log::copp_bad_actor, l3_log::pppoe_enabled,
                    l3_log::subscriber_enabled, l3_log::dns_connector));
    // The features named here need ING_UIDB_EXT_STR. Setting the bit also bars the interface from
    // the `rt` bits below.
    out.set(mark_bits_st::ext_req,
            any_set(in, l3_log::sr_ext_intf, l3_log::ipv4_macl_en_bit, l3_log::ipv6_macl_en_bit,
                    l3_log::sub_gre_multikey_en, l3_log::lmm_en));
    // Sampling on any one protocol calls for the fast extension, and so bars all three protocols
    // from the `rt` bits.
    out.set(f::fast_ext_req, any_set(in, l3_log::ipv4_snf_samp_en_bit, l3_log::ipv6_snf_samp_en_bit,
                                     l3_log::mpls_snf_samp_en_bit));

    const bool plain = !any_set(out, mark_bits_st::ext_req, f::fast_ext_req);
    // The three `rt` bits are left unwritten unless the interface is up, in the global VRF and
    // without extensions. The other mark bits are already complete at this point.
    if (!plain || !in[l3_log::status_bit] || !out[f::global_vrf]) return;
    // A throwaway record, used only for its feature codes. Running the same code as the main table
    // keeps the mark bits in step with what ING_UIDB_STR is given.
    uidb_ing_st uidb{};
    set_protocol_flags(in, uidb);
    // Each protocol is judged by itself. With an IPv4 ACL as the only feature, the IPv4 code is
    // COMMON_FEATURES and `rt_v4` is 0, while `rt_v6` can still be 1.
    out.set(f::rt_v4, out[f::ipv4_en] && uidb[ing_l3_f::ipv4_feature_codepoint] == IPV4_ING_NO_FEATURES);
    out.set(f::rt_v6, out[f::ipv6_en] && uidb[ing_l3_f::ipv6_feature_codepoint] == IPV6_ING_NO_FEATURES);
    // The extra test is needed because `eos0_drop_en` does not change the MPLS feature code.
    out.set(f::rt_mpls, out[f::mpls_en] && !in[l3_log::eos0_drop_en] &&
                            uidb[ing_l3_f::mpls::mpls_feature_codepoint] == MPLS_ING_NO_FEATURES);
}

void set_mark_bits(const l2_log& in, mark_bits_st& out) {
    using f = mark_bits_st::l2;
    // Any VLAN operation counts as a need for the extension, which holds the tags to work with.
    const bool ext_req = has_vlan_ops(in) || any_set(in, l2_log::iw_ip_mode, l2_log::sub_li_en_bit,
                                                     l2_log::copp_bad_actor, l2_log::lmm_en);
    // A wider list than the rare features of l2_ing_combination: it also takes in QoS, ACLs,
    // filtering and snooping. A new Layer 2 feature has to be added here, or `rt` would stay 1 for
    // an interface that uses it.
    const bool features =
        has_acl(in) ||
        any_set(in, l2_log::qos_en_bit, l2_log::span_en_bit, l2_log::span_acl_bit, l2_log::filter_dot1q,
                l2_log::filter_dot1ad, l2_log::dhcp_snoop_trusted_bit, l2_log::dhcp_snoop_en_bit,
                l2_log::igmp_snoop_en_bit, l2_log::mld_snoop_en, l2_log::l2pt_enable, l2_log::edpl_en);
    // The bridge test guards the others, since a bridged interface holds its domain in the word of
    // `vpws_pw_l2tp` and would otherwise look like one with an indirect peer.
    const bool indirect_peer =
        !in[l2_log::bd_lkup_bit] &&
        any_set(in, l2_log::vpws_dest_lag_bit, l2_log::vpws_dest_pw_bit, l2_log::vpws_pw_l2tp);

    // Only this overload writes `l2_uidb`, by which the printer chooses between the two sets of
    // mark bits.
    out.set(mark_bits_st::l2_uidb, 1).set(mark_bits_st::ext_req, ext_req);
    out.set(mark_bits_st::line_status_up, in[l2_log::status_bit]);
    out.set(f::vpls, in[l2_log::bd_lkup_bit]);
    // All four conditions must hold. An interface that is up but has QoS gets 0, while a bridged
    // one that is up with no features and no extension gets 1.
    out.set(f::rt, in[l2_log::status_bit] && !ext_req && !features && !indirect_peer);
}

// Serves both ING_UIDB_MARK_BITS_STR and PORT_MARK_BIT_STR, so a change here alters both tables in
// the same way.
trans_layer_rc hvx_uidb_mark_bits_xlate_result(const l3_log& in, mark_bits_st& out) {
    if (in[l3_log::l2_uidb])
        set_mark_bits(l2_log::at(in.bytes), out);
    else
        set_mark_bits(in, out);
    return OK_pushHW;
}

// The interface that a control-plane handle names.
trans_layer_rc hvx_xlate_ifh2uidb_rslt(const uidb_ifh_2_uidb_log_st& in, uidb_ifh_2_uidb_st& out) {
    using f = uidb_ifh_2_uidb_st;
    // `valid` and `match` are constants of every entry written. Only `bvi` and `uidb_index` come
    // from the control plane.
    out.set(f::valid, 1).set(f::match, 1).copy(in, f::bvi, f::uidb_index);
    return OK_pushHW;
}

// The first six rows share the 16-bit interface key and the Layer 3 form of the input. The handle
// table is hashed and has a key record of its own, copied as it is.
constexpr dispatch_row rows[] = {
    dispatch<uidb_tables, ING_UIDB_STR, hvx_xlate_l3_ingress_uidb_key, hvx_xlate_ingress_uidb_rslt>,
    dispatch<uidb_tables, ING_UIDB_EXT_STR, hvx_xlate_l3_ingress_uidb_key, uidb_ing_ext_xlate_result>,
    dispatch<uidb_tables, FAST_ING_UIDB_EXT_STR, hvx_xlate_l3_ingress_uidb_key,
             uidb_fast_ext_xlate_result<l3_log>>,
    dispatch<uidb_tables, BNG_ING_UIDB_EXT_STR, hvx_xlate_l3_ingress_uidb_key, uidb_bng_ing_ext_xlate_result>,
    dispatch<uidb_tables, ING_UIDB_MARK_BITS_STR, hvx_xlate_l3_ingress_uidb_key,
             hvx_uidb_mark_bits_xlate_result>,
    dispatch<uidb_tables, PORT_MARK_BIT_STR, hvx_xlate_l3_ingress_uidb_key, hvx_uidb_mark_bits_xlate_result>,
    dispatch<uidb_tables, IFH2UIDB_STR, hvx_copy_xlate<uidb_ifh_2_uidb_key_st>, hvx_xlate_ifh2uidb_rslt>,
};

}  // namespace

// The family's rows, with those of the egress records.
dispatch_rows uidb_rows() {
    // Joined once, on the first call, and kept static so that the rows stay alive after the
    // function returns.
    static const std::vector<dispatch_row> all = joined_rows({rows, uidb_egress_rows()});
    return all;
}

}  // namespace fwd
