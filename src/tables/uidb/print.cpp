// The interface database. An ingress record shows all its views, an egress record the one that holds.
#include "tables/print/printers.h"
#include "tables/uidb/egress.h"
#include "tables/uidb/ingress.h"
#include "tables/uidb/physical.h"

namespace fwd {

// Lists the fields of the interface records as text, table by table. An ingress entry goes through
// the Layer 2 section, the common Layer 3 section and one section per protocol, while an egress
// entry goes through the one printer that its `mode` bit selects. The extension, sampling and
// mark-bit records have shorter printers of their own, and the `show` overloads list the small
// records nested in the others. The table at the end ties each hardware table to its printer, and
// `uidb_printers` is what the rest of the program sees.
static void show(const lines<acl_info_st>& out) { out(acl_info_st::acl_common, acl_info_st::acl_id); }
// The `simple` flag, which hvx_npu_xlate_qos_info also sets, is not part of the output.
static void show(const lines<qos_info_st>& out) { out(qos_info_st::qos_id, qos_info_st::app_id); }
// Translation sets only `tpid` and `vlan`, so a nonzero `cos` or `de` in a dump did not come from
// vlan_tag().
static void show(const lines<vlan_info>& out) {
    out(vlan_info::tpid, vlan_info::cos, vlan_info::de, vlan_info::vlan);
}

namespace {

void print_ingress_l2(const lines<uidb_ing_st>& out) {
    using v = ing_l2_f;
    out(v::feature_codepoint, uidb_ing_st::l2_uidb, v::vpls, v::inherit_qos_parent, v::efp_filter_bypass,
        v::l2_acl_en, v::ipv4_acl_en, v::ipv6_acl_en, v::qos_l2_tcam_format, v::acl_qos_l2_tcam_profile_id,
        v::acl_qos_ipv4_tcam_profile_id, v::acl_qos_ipv6_tcam_profile_id);
    out.under("  v4: ")(v::acl_info);
    out.under("  v6: ")(v::ipv6_acl_info);
    out(v::qos_info);
    // set_l2_service fills either these fields or `bd_id` below, depending on whether the
    // interface is bridged. Both lines are printed regardless, so check `vpls` above to know which
    // one has meaning.
    out.under("  vpws: ")(v::vpws_pw_l2tp, v::vpws_remote_rack, v::ipiw_mode, v::ipiw_punt);
    out.under("  vp1s: ")(v::bd_id);
    // Both kinds of service set the xid, from `vpls_sxid` or from `vpws_dxid`, so it stands apart
    // from the two service lines.
    print_xid(out.under("  xid: "), out[v::xid]);
    // `acl_en` here and `l2_acl_en` above are filled from the same control-plane bit.
    out(v::l2tp_session_id, v::global_int, v::span_en, v::acl_span_en, v::ptp_en, v::r_aps_chan_en, v::cfm_en,
        v::mip_en, v::mip_ccm_learn_en, v::wire_exp_tag_num, v::cfm_threshold_level, v::router_guard_en,
        v::igmp_snoop_en, v::dhcp_snoop_en, v::dhcp_snoop_trusted, v::filter_dot1ad, v::filter_dot1q,
        v::l2pt_en, v::l2pt_rev, v::punt_stp_1ad, v::punt_stp_1d, v::punt_zev_main, v::punt_stp_1ad_main,
        v::punt_stp_1d_main, v::punt_pvst, v::punt_mvrp, v::push_2_tags, v::push_1_tag, v::pop_2_tags,
        v::pop_1_tag, v::translate_2nd_tag, v::translate_1st_tag, v::qos_en, v::qos_opt, v::qos_no_l2_data,
        v::acl_en, v::bundle_int, v::mld_snoop_en, v::mld_snoop_rg_en, v::qos_mpls_tcam_profile_id);
}

// One body serves IPv4 and IPv6 because the two views name their fields alike. The caller must
// name the family, since it cannot be deduced from the argument.
template <class Family>
void print_ingress_ip(const lines<uidb_ing_st>& out) {
    using v = Family;
    constexpr bool ipv4 = std::is_same_v<Family, ing_l3_f::ipv4>;
    out(v::feature_codepoint, v::acl_info, v::acl_qos_tcam_profile_id);
    // `if constexpr` drops this call for IPv6, whose view therefore need not have these two
    // fields. A plain `if` would demand the names from both families.
    if constexpr (ipv4) out(v::bfd_en, v::dba_en);
    out(v::acl_en, v::nf_en, v::rpf_en, v::rpf_def_route_en, v::rpf_strict_en, v::rpf_self_ping_en);
    // The families differ only in the order of the two fields. Both branches are compiled for each
    // family, but one runs.
    ipv4 ? out(v::bpa_src_en, v::bpa_dst_en) : out(v::bpa_dst_en, v::bpa_src_en);
    out(v::qppb_src_qos_en, v::qppb_dst_qos_en, v::qppb_src_prec_en, v::qppb_dst_prec_en,
        v::qppb_before_qos_en, v::mcast_en, v::mcast_bacl, v::pbr_en, v::src_lkup_en, v::icmp_punt_en);
}

// Nothing here tests `l2_uidb`, so every section is printed. Translation fills the Layer 2 view
// when that bit is set and the Layer 3 views when it is clear. Read the bit first and disregard
// the sections of the other form.
void snprintf__ING_UIDB_STR(const lines<uidb_ing_st>& out) {
    using f = uidb_ing_st;
    using v = ing_l3_f;
    print_ingress_l2(out.heading("L2 uIDB data:\n"));
    out.heading("L3 Common uIDB data:\n")(v::line_status_up, f::l2_uidb, v::satellite_IC, v::qos_en,
                                          v::qos_opt, v::qos_no_l2_data, v::span_en, v::acl_span_en,
                                          v::cfm_en, v::global_int, v::bundle_int, v::table_id, v::qos_info,
                                          v::uidb_ifhandle, f::stats_p, v::pbr_id, v::app_id);
    print_ingress_ip<v::ipv4>(out.heading("L3 IPv4 uIDB data:\n"));
    out.heading("L3 MPLS uIDB data:\n")(v::mpls::nf_en, v::mpls::rpf_en, v::mpls::eos0_drop_en,
                                        v::mpls::mpls_feature_codepoint, v::mpls::qos_mpls_tcam_profile_id);
    print_ingress_ip<v::ipv6>(out.heading("L3 IPv6 uIDB data:\n"));
}

void print_egress_l3(const lines<uidb_egr_st>& out) {
    using f = uidb_egr_st;
    using v = egr_l3_f;
    // Names taken from `f` belong to the record and are the same for both forms, while those from
    // `v` belong to the Layer 3 view. Keep to that split when adding a field.
    out(v::ipv4_feature_codepoint, v::ipv6_feature_codepoint, f::lag_id, f::port_id, f::mode,
        f::line_status_up, f::global_int, v::bundle_int, v::fabric_internal, v::ext_req,
        v::inherit_qos_parent, v::hqos, v::qos_en, v::span_en, v::acl_span_en, v::ipv4_acl_en,
        v::ipv4_bpa_dst_en, v::ipv4_bpa_src_en, v::ipv4_nf_en, v::ipv4_icmp_punt_en, v::ipv6_acl_en,
        v::ipv6_bpa_dst_en, v::ipv6_bpa_src_en, v::ipv6_icmp_punt_en, v::ipv6_nf_en, v::mpls_nf_en,
        v::vlan_tag2_en, v::vlan_tag1_en, v::qos_opt, v::qos_no_l2_data, v::qos_uidb_index, f::qos_info);
    out.under("  v4: ")(v::ipv4_acl_info);
    out.under("  v6: ")(f::ipv6_acl_info);
    out.under("  tag1: ")(v::tag1);
    out.under("  tag2: ")(v::tag2);
    out(v::acl_qos_ipv4_tcam_profile_id, v::acl_qos_ipv6_tcam_profile_id, v::qos_mpls_tcam_profile_id,
        f::stats_p);
    out.under(" l2:  ")(egr_l2_f::cfm_en, egr_l2_f::cfm_mip);
}

void print_egress_l2(const lines<uidb_egr_st>& out) {
    using f = uidb_egr_st;
    using v = egr_l2_f;
    out(v::feature_codepoint, f::lag_id, f::port_id, f::mode, f::global_int, v::bundle_int, v::ext_req,
        v::inherit_qos_parent, v::hqos, v::qos_en, v::span_en, v::acl_span_en, v::l2_acl_en, v::ipv4_acl_en,
        v::ipv6_acl_en, v::r_aps_chan_en, v::ptp_en, v::l2pt_en, v::cfm_en, v::mpls_nf_en, v::ipv6_nf_en,
        v::ipv4_nf_en, v::punt_stp_1ad, v::punt_stp_1d, v::dhcp_snoop_trusted, v::cfm_mip, v::push_2_tags,
        v::push_1_tag, v::pop_2_tags, v::pop_1_tag, v::translate_2nd_tag, v::translate_1st_tag, v::l2pt_rev,
        v::vlan_ops, v::qos_opt, v::qos_no_l2_data, v::cfm_threshold_level, v::fabric_exp_tag_num,
        v::num_vlans, f::qos_info);
    // One ACL id serves the IPv4 and the Layer 2 list, as translation takes it from
    // `ipv4_l2_acl_id`. The flags `l2_acl_en` and `ipv4_acl_en` tell which is enabled.
    out.under("  v4/ES: ")(v::acl_info);
    out.under("  v6: ")(f::ipv6_acl_info);
    out(v::qos_l2_tcam_format, v::acl_qos_l2_tcam_profile_id, v::acl_qos_ipv4_tcam_profile_id,
        v::acl_qos_ipv6_tcam_profile_id, v::qos_uidb_index);
    out.under("  tag1: ")(v::tag1);
    out.under("  tag2: ")(v::tag2);
    out(v::qos_mpls_tcam_profile_id, f::stats_p);
}

void snprintf__EGR_UIDB_STR(const lines<uidb_egr_st>& out) {
    // `mode` is the egress copy of the control plane's `l2_uidb`, so 1 selects the Layer 2 view
    // and 0 the Layer 3 view.
    out[uidb_egr_st::mode] ? print_egress_l2(out.indented()) : print_egress_l3(out.indented());
}

template <class View>
void print_loss_measurement(const auto& out) {
    out(View::lmm_en, View::lmm_agg_mode, View::lmm_stats_compress);
}

// Both views are printed without a test of which one holds. The `l2_uidb` bit of the same
// interface's main record tells which line to read.
void snprintf__ING_UIDB_EXT_STR(const lines<uidb_ext_ing_st>& out) {
    print_loss_measurement<ing_ext_l3_f>(out.under("L3: LMM: part1:  "));
    print_loss_measurement<ing_ext_l2_f>(out.under("L2: LMM:  "));
}

void snprintf__EGR_UIDB_EXT_STR(const lines<uidb_ext_egr_st>& out) {
    using v = egr_ext_l3_f;
    out.indented()(v::v4_mcast_ttl, v::ipmtu, v::uidb_ifhandle);
    // Translation fills either the `bvi` or the `bng` fields, never both. `pppoe_session` equal to
    // 1 means that the `bng` line is the one to read.
    out.under("  bvi: ")(v::bvi::xid, v::bvi::smac_ms, v::bvi::smac_ls, v::bvi::bd_id);
    out.under("  bng: ")(v::bng::sub_mac_ms, v::bng::sub_mac_ls, v::bng::uidb_pppoe_sid,
                         v::bng::sub_li_tap_index, v::bng::pppoe_session, v::bng::sub_li_en);
    out.indented()(v::v6_mcast_ttl, v::v4_mcast_bacl, v::v6_mcast_bacl, v::tcp_mss_adjust);
    print_loss_measurement<v>(out.under("L3: LMM:  "));
    print_loss_measurement<egr_ext_l2_f>(out.under("L2: LMM:  "));
    out.under(" l2:  ")(egr_ext_l2_f::mip_ccm_learn);
}

// The ingress and egress sampling tables share this record type, so both rows below name this one
// printer.
void print_sampling(const lines<uidb_ext_fast_st>& out) {
    using f = uidb_ext_fast_st;
    out.indented()(f::nf_ipv4_sampling_period, f::nf_ipv6_sampling_period, f::nf_mpls_sampling_period);
}

void snprintf__PORT_MARK_BIT_STR(const lines<mark_bits_st>& out) {
    using f = mark_bits_st;
    // The form bit is printed before the branch that it decides, so that a reader can tell which
    // set of names follows.
    out(f::l2_uidb);
    if (out[f::l2_uidb])
        out.under("l2: ")(f::l2::rt, f::l2::vpls, f::l2::mark_21, f::l2_uidb, f::line_status_up, f::ext_req,
                          f::l2::mark_13_4);
    else
        out.under("l3: ")(f::l3::rt_v4, f::l3::rt_v6, f::l3::rt_mpls, f::l2_uidb, f::line_status_up,
                          f::l3::ipv4_en, f::l3::ipv6_en, f::l3::mpls_en, f::l3::fast_ext_req, f::ext_req,
                          f::l3::read_bng_uidb_ext, f::l3::global_vrf);
}

// A PRINTER row relies on the function being named `snprintf__` plus the table's name, so renaming
// either one breaks the pair. PRINTED_BY names its function outright, which lets two tables share
// one.
constexpr printer_row rows[] = {
    PRINTER(ING_UIDB_STR),
    PRINTER(EGR_UIDB_STR),
    PRINTER(ING_UIDB_EXT_STR),
    PRINTER(EGR_UIDB_EXT_STR),
    PRINTED_BY(FAST_ING_UIDB_EXT_STR, print_sampling),
    PRINTED_BY(FAST_EGR_UIDB_EXT_STR, print_sampling),
    INDENTED_FIELDS(BNG_ING_UIDB_EXT_STR, no_heading, f::parent_ifhandle, f::subscriber_en,
                    f::dns_connector_en, f::dns_dev_id_hi, f::dns_dev_id_lo),
    PRINTER(PORT_MARK_BIT_STR),
    PRINTED_BY(ING_UIDB_MARK_BITS_STR, snprintf__PORT_MARK_BIT_STR),
    INDENTED_FIELDS(IFH2UIDB_STR, spaced_result_heading, f::uidb_index, f::valid, f::match, f::bvi),
};

}  // namespace

// `constinit` makes the build fail if this list would need code at start-up, so it can be read
// during the initialisation of other files.
constinit const printer_list uidb_printers = rows;

}  // namespace fwd
