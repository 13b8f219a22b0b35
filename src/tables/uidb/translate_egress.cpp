// Translates an interface's egress record, in its Layer 3 or Layer 2 form, into its three tables.
#include "tables/uidb/egress.h"
#include "tables/uidb/tables.h"
#include "tables/uidb/translate.h"

namespace fwd {
namespace {

using l3_log = uidb_egr_l3_st;
using l2_log = uidb_egr_l2_st;

// The fields that the two forms name alike, on both sides.
template <class F, class In>
void set_shared_fields(const In& in, uidb_egr_st& out, handle_resolver resolve) {
    // `mode` must agree with the view F that the caller chose, because the printer picks its view
    // by this bit alone.
    out.set(uidb_egr_st::coherency_always_1, 1).set(uidb_egr_st::mode, in[In::l2_uidb]);
    out.set(uidb_egr_st::line_status_up, in[In::status_bit]);
    // A bundle counts as global even when its own flag is clear: `global_int` 0 with `bundle_int`
    // 1 gives 1.
    out.set(uidb_egr_st::global_int, any_set(in, In::global_int, In::bundle_int));
    out.set(uidb_egr_st::port_id, in[In::portid_or_lagid]);
    out.set(uidb_egr_st::qos_info, hvx_npu_xlate_qos_info(in[In::qos_app_id], in[In::qos_id], resolve));
    // The control plane holds a handle to the statistics, which has to be resolved against
    // DYN_STATS_STR before it goes into the entry.
    out.set(uidb_egr_st::stats_p, resolve(DYN_STATS_STR, in[In::stats_ptr]));

    // These fields have the same name on both sides and in both views, so they can be copied.
    // Those below are renamed on the way and need a `set` each.
    out.copy(in, F::bundle_int, F::hqos, F::inherit_qos_parent, F::qos_uidb_index,
             F::qos_mpls_tcam_profile_id, F::acl_qos_ipv4_tcam_profile_id, F::acl_qos_ipv6_tcam_profile_id);
    out.set(F::qos_en, in[In::qos_en_bit]);
    out.set(F::span_en, in[In::span_en_bit]);
    out.set(F::acl_span_en, in[In::span_acl_bit]);
    out.set(F::ipv4_acl_en, in[In::ipv4_acl_enable]);
    out.set(F::ipv6_acl_en, in[In::egr_acl_v6_enable]);
    out.set(F::tag1, vlan_tag(in[In::vlan1_tpid], in[In::vlan1_tag]));
    out.set(F::tag2, vlan_tag(in[In::vlan2_tpid], in[In::vlan2_tag]));
}

// Reads the flags back from `out`, so the QoS, span and family flags must be stored before this
// runs. A rare feature outranks common ones: with `qos_en` and `span_en` both 1 the code is
// `unknown`, with `qos_en` alone it is COMMON_FEATURES, and with nothing set it is `none`.
template <class Family>
void set_ip_combination(uidb_egr_st& out, u8 unknown, u8 none) {
    const bool rare =
        any_set(out, egr_l3_f::span_en, egr_l3_f::acl_span_en, Family::bpa_src_en, Family::bpa_dst_en);
    const bool common = any_set(out, egr_l3_f::qos_en, Family::acl_en, Family::nf_en);
    out.set(Family::feature_codepoint, l3_combination(rare, common, unknown, none));
}

void set_l3_combinations(uidb_egr_st& out) {
    using f = egr_l3_f;
    set_ip_combination<f::ipv4>(out, IPV4_EGR_FEATURES_UNKNOWN, IPV4_EGR_NO_FEATURES);
    set_ip_combination<f::ipv6>(out, IPV6_EGR_FEATURES_UNKNOWN, IPV6_EGR_NO_FEATURES);
    // The MPLS code looks only at the interface-wide flags and its own sampling flag. The
    // address-family features have no say in it.
    const bool rare = any_set(out, f::span_en, f::acl_span_en);
    const bool common = any_set(out, f::qos_en, f::mpls_nf_en);
    out.set(f::mpls_feature_codepoint,
            l3_combination(rare, common, MPLS_EGR_FEATURES_UNKNOWN, MPLS_EGR_NO_FEATURES));
}

void hvx_xlate_l3_egress_uidb_rslt(const l3_log& in, uidb_egr_st& out, handle_resolver resolve) {
    using f = egr_l3_f;
    // This has to come first, since `qos_opt` and the feature combinations below read the ACL, QoS
    // and span flags that it stores.
    set_shared_fields<f>(in, out, resolve);
    out.copy(in, f::bundle_lb_hash_en, f::fabric_internal);
    out.set(f::vlan_tag1_en, in[l3_log::vlan_tag1_bit]);
    out.set(f::vlan_tag2_en, in[l3_log::vlan_tag2_bit]);
    // With QoS off the flag is 1 whatever the control plane says. With QoS on it follows
    // `no_l2_data_in_key`. The Layer 2 form copies the bit without this rule.
    out.set(f::qos_no_l2_data, !in[l3_log::qos_en_bit] || in[l3_log::no_l2_data_in_key]);
    // The QoS optimisation is given up as soon as either IP version has an ACL: `qos_opt` 1 with
    // `ipv6_acl_en` 1 gives 0.
    out.set(f::qos_opt, in[l3_log::qos_opt] && !any_set(out, f::ipv4_acl_en, f::ipv6_acl_en));

    out.set(f::ipv4_nf_en, in[l3_log::ipv4_snf_samp_en_bit]);
    out.set(f::ipv4_icmp_punt_en, in[l3_log::ipv4_icmp_punt_bit]);
    out.set(f::ipv4_bpa_src_en, in[l3_log::ipv4_bpa_src_bit]);
    out.set(f::ipv4_bpa_dst_en, in[l3_log::ipv4_bpa_dst_bit]);
    out.set(f::ipv4::acl_info, hvx_npu_xlate_acl_info(in[l3_log::ipv4_acl_id], in[l3_log::ipv4_acl_chain]));
    out.set(f::ipv6_nf_en, in[l3_log::ipv6_snf_samp_en_bit]);
    out.set(f::ipv6_icmp_punt_en, in[l3_log::ipv6_icmp_punt_bit]);
    out.set(f::ipv6_bpa_src_en, in[l3_log::ipv6_bpa_src_bit]);
    out.set(f::ipv6_bpa_dst_en, in[l3_log::ipv6_bpa_dst_bit]);
    out.set(f::ipv6::acl_info, hvx_npu_xlate_acl_info(in[l3_log::ipv6_acl_id], in[l3_log::ipv6_acl_chain]));
    out.set(f::mpls_nf_en, in[l3_log::mpls_snf_samp_en_bit]);

    // Tells that the sampling settings in FAST_EGR_UIDB_EXT_STR are needed, so the three flags
    // above must already be stored.
    out.set(f::fast_ext_req, any_set(out, f::ipv4_nf_en, f::ipv6_nf_en, f::mpls_nf_en));
    // Set when a feature that keeps its data in the extension record is in use. A new feature with
    // data there needs its condition added here too.
    out.set(f::ext_req,
            any_set(in, l3_log::egr_bvi_intf, l3_log::tcp_mss_adjust, l3_log::sub_li_en_bit, l3_log::lmm_en));
    // Runs last because the codes are worked out from the finished flags in `out`.
    set_l3_combinations(out);
}

// How many tags the interface expects on a frame.
unsigned num_vlans(const l2_log& in) {
    using op = vlan_ops_st;
    const vlan_ops_st ops = in[l2_log::vlan_ops];
    // The order of the tests decides the answer, as several operations can be set at once. A valid
    // second tag settles it at two.
    if (in[l2_log::pre_vlan2_tag_valid]) return 2;
    // Replacing the second tag while pushing one means that the frame arrives with one tag. This
    // must precede the test further down, which takes `translate_2nd_tag` alone to mean two.
    if (ops[op::translate_2nd_tag] && ops[op::push_1_tag]) return 1;
    if (any_set(ops, op::translate_1st_tag, op::pop_1_tag)) return 1;
    if (any_set(ops, op::translate_2nd_tag, op::pop_2_tags)) return 2;
    // Without an operation that implies tags, the count is 1 if the first tag is valid and 0
    // otherwise.
    return in[l2_log::pre_vlan1_tag_valid];
}

bool has_acl(const l2_log& in) {
    return any_set(in, l2_log::egr_acl_l2_enable, l2_log::ipv4_acl_enable, l2_log::egr_acl_v6_enable);
}

u8 l2_egr_combination(const l2_log& in) {
    // The slash names a field within a nested record, here the one that covers all the VLAN
    // operations, so any single operation makes the interface rare.
    const bool rare = any_set(in, l2_log::efp_filtering_en, l2_log::span_en_bit, l2_log::span_acl_bit,
                              l2_log::sub_li_en_bit, l2_log::vlan_ops / vlan_ops_st::all, l2_log::l2pt_enable,
                              l2_log::punt_stp_1d, l2_log::punt_stp_1ad);
    // An interface that is down gets the unknown code as well, even if it has no features. An
    // interface that is up with QoS, an ACL and nothing rare gets L2_ING_ACL_QOS.
    if (rare || !in[l2_log::status_bit]) return L2_EGR_FEATURES_UNKNOWN;
    return l2_fused_combination(in[l2_log::qos_en_bit], has_acl(in));
}

void hvx_xlate_l2_egress_uidb_rslt(const l2_log& in, uidb_egr_st& out, handle_resolver resolve) {
    using f = egr_l2_f;
    set_shared_fields<f>(in, out, resolve);
    set_vlan_ops<f>(out, in[l2_log::vlan_ops]);
    out.set(f::num_vlans, num_vlans(in));
    out.set(f::feature_codepoint, l2_egr_combination(in));

    out.copy(in, f::punt_stp_1d, f::punt_stp_1ad, f::ptp_en, f::cfm_threshold_level, f::fabric_exp_tag_num,
             f::acl_qos_l2_tcam_profile_id);
    out.set(f::cfm_en, in[l2_log::cfm_en_bit]);
    out.set(f::cfm_mip, in[l2_log::cfm_mip_bit]);
    out.set(f::r_aps_chan_en, in[l2_log::r_aps_chan_enable]);
    out.set(f::dhcp_snoop_trusted, in[l2_log::dhcp_snoop_trusted_bit]);
    out.set(f::l2pt_en, in[l2_log::l2pt_enable]);
    out.set(f::l2pt_rev, in[l2_log::l2pt_reverse_mode]);

    out.set(f::l2_acl_en, in[l2_log::egr_acl_l2_enable]);
    // No chain is passed for either list, so `acl_common` stays 0 in the Layer 2 form.
    out.set(f::acl_info, hvx_npu_xlate_acl_info(in[l2_log::ipv4_l2_acl_id]));
    out.set(uidb_egr_st::ipv6_acl_info, hvx_npu_xlate_acl_info(in[l2_log::ipv6_acl_id]));
    out.set(f::qos_no_l2_data, in[l2_log::no_l2_data_in_key]);
    out.set(f::qos_opt, in[l2_log::qos_opt] && !has_acl(in));
    out.set(f::ext_req,
            any_set(in, l2_log::efp_filtering_en, l2_log::iw_ip_mode, l2_log::l2tp_mode,
                    l2_log::pre_vlan1_tag_valid, l2_log::pre_vlan2_tag_valid, l2_log::sub_li_en_bit,
                    l2_log::punt_stp_1d, l2_log::punt_stp_1ad, l2_log::lmm_en, l2_log::cfm_mip_ccm_learn));
}

trans_layer_rc uidb_egress_xlate_result(const l3_log& in, uidb_egr_st& out, handle_resolver resolve) {
    // Both forms occupy the same bytes, and the bit that tells them apart can be read through the
    // Layer 3 form. Reading further fields through the wrong form would yield unrelated bits.
    if (in[l3_log::l2_uidb])
        hvx_xlate_l2_egress_uidb_rslt(l2_log::at(in.bytes), out, resolve);
    else
        hvx_xlate_l3_egress_uidb_rslt(in, out, resolve);
    return OK_pushHW;
}

// Holds only for an interface that is up and has none of the listed features. A feature added to
// the egress path has to be considered here, or the simplified BVI path will be chosen in spite of
// it.
bool egr_uidb_bvi_no_features(const l3_log& in) {
    return in[l3_log::status_bit] &&
           !any_set(in, l3_log::ipv4_acl_enable, l3_log::egr_acl_v6_enable, l3_log::qos_en_bit,
                    l3_log::ipv4_bpa_src_bit, l3_log::ipv4_bpa_dst_bit, l3_log::ipv6_bpa_src_bit,
                    l3_log::ipv6_bpa_dst_bit, l3_log::ipv4_snf_samp_en_bit, l3_log::ipv6_snf_samp_en_bit,
                    l3_log::mpls_snf_samp_en_bit, l3_log::span_en_bit, l3_log::sub_li_en_bit,
                    l3_log::pppoe_session_bit, l3_log::tcp_mss_adjust);
}

void set_extension(const l3_log& in, uidb_ext_egr_st& out) {
    using f = egr_ext_l3_f;
    out.set(f::coherency_always_1, 1);
    out.copy(in, f::uidb_ifhandle, f::tcp_mss_adjust, f::lmm_en, f::lmm_agg_mode, f::lmm_stats_compress);
    // The index is copied as it stands, whereas the Layer 2 overload resolves it against
    // LI_MD_STR.
    out.copy(in, f::bng::sub_li_tap_index);  // spare in the other view
    out.set(f::ipmtu, in[l3_log::uidb_ipmtu]);
    out.set(f::v4_mcast_ttl, in[l3_log::uidb_ipv4_mcast_ttl]);
    out.set(f::v6_mcast_ttl, in[l3_log::uidb_ipv6_mcast_ttl]);
    out.set(f::v4_mcast_bacl, in[l3_log::ipv4_mcast_acl_bit]);
    out.set(f::v6_mcast_bacl, in[l3_log::ipv6_mcast_acl_bit]);

    // The subscriber and BVI fields are alternatives, and this bit decides which are written.
    // Writing both would leave a record that has no single reading.
    if (in[l3_log::pppoe_session_bit]) {
        out.set(f::bng::pppoe_session, 1).set(f::bng::sub_li_en, in[l3_log::sub_li_en_bit]);
        out.copy(in, f::bng::sub_mac, f::bng::uidb_pppoe_sid);
    } else {
        out.set(f::bvi::xid, in[l3_log::bvi_xid]);
        out.set(f::bvi::smac, in[l3_log::bvi_smac]);
        out.set(f::bvi::bd_id, in[l3_log::bvi_bd_id]);
        // The control plane's request is granted only if no other egress feature is on.
        out.set(f::bvi_simplified_en, in[l3_log::bvi_simplified_en] && egr_uidb_bvi_no_features(in));
    }
}

void set_extension(const l2_log& in, uidb_ext_egr_st& out, handle_resolver resolve) {
    using f = egr_ext_l2_f;
    out.set(f::coherency_always_1, 1);
    out.copy(in, f::uidb_ifhandle, f::lmm_en, f::lmm_agg_mode, f::lmm_stats_compress, f::l2tp_mode,
             f::pppoe_session_id, f::ppp_ctrl_cos_ena, f::ppp_ctrl_cos_value);
    out.set(f::mip_ccm_learn, in[l2_log::cfm_mip_ccm_learn]);
    out.set(f::sub_li_en, in[l2_log::sub_li_en_bit]);
    out.set(f::sub_li_tap_index, resolve(LI_MD_STR, hvx_lptr_t::of(in[l2_log::sub_li_tap_index])));
    out.set(f::mac_addr, in[l2_log::ce_mac]);
    out.set(f::source_port, in[l2_log::sourcePort]);

    out.set(f::efp_filtering, in[l2_log::efp_filtering_en]);
    out.set(f::tag1_valid, in[l2_log::pre_vlan1_tag_valid]);
    out.set(f::tag2_valid, in[l2_log::pre_vlan2_tag_valid]);
    // These are the `pre` tags, which go with the validity bits above. The main record carries the
    // other pair, `vlan1_tag` and `vlan2_tag`.
    out.set(f::tag1, vlan_tag(in[l2_log::vlan1_pre_tpid], in[l2_log::vlan1_pre_tag]));
    out.set(f::tag2, vlan_tag(in[l2_log::vlan2_pre_tpid], in[l2_log::vlan2_pre_tag]));
}

trans_layer_rc uidb_egr_ext_xlate_result(const l3_log& in, uidb_ext_egr_st& out, handle_resolver resolve) {
    if (in[l3_log::l2_uidb])
        set_extension(l2_log::at(in.bytes), out, resolve);
    else
        set_extension(in, out);
    return OK_pushHW;
}

// All three tables take the same control-plane record and the same 16-bit key, so each row differs
// only in its result function. Every row must match a table in `uidb_tables`.
constexpr dispatch_row rows[] = {
    dispatch<uidb_tables, EGR_UIDB_STR, hvx_xlate_l3_ingress_uidb_key, uidb_egress_xlate_result>,
    dispatch<uidb_tables, EGR_UIDB_EXT_STR, hvx_xlate_l3_ingress_uidb_key, uidb_egr_ext_xlate_result>,
    dispatch<uidb_tables, FAST_EGR_UIDB_EXT_STR, hvx_xlate_l3_ingress_uidb_key,
             uidb_fast_ext_xlate_result<l3_log>>,
};

}  // namespace

dispatch_rows uidb_egress_rows() { return rows; }

}  // namespace fwd
