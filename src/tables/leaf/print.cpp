// The IP leaf and the label leaf. Their flags choose which views are shown.
#include "tables/l2_services/physical.h"
#include "tables/leaf/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

// Prints IP leaves and label leaves as text. Each entry printer writes the entry's own flags
// first, then reads those flags back to pick the view whose fields follow under a heading. An IP
// leaf shows one view at most, because its flags are tested in an else-if chain, while a label
// leaf tests each flag separately and can show several. The helpers expect a printer that has
// already written their heading. The row table at the end joins the printers to their tables, and
// `leaf_printers` exports it.
void print_recursive(const lines<leaf_f>& out) {
    using v = leaf_f::r_fwd;
    // One index runs across both label fields, and `label(i)` takes that joined index. With two
    // labels in each, `i` would go from 0 to 3 and the prefixes from "  0: " to "  3: ".
    for (size_t i = 0; i < v::labels01.count + v::labels23.count; ++i)
        show(out.of(out.entry.label(i)).under("  " + std::to_string(i) + ": "));
    out(v::rldi_ptr, v::prefix_length);
    if (out[leaf_f::srv6_func_valid]) {
        out(v::srv6_vrfid);
        // With neither flag set the message comes first and the next statement still prints
        // `srv6a_ptr`, so the raw value can be seen.
        if (!out[v::srv6a_valid] && !out[v::srv6_local_sid])
            out.text.write("  neither srv6a_ptr nor srv6_stats_ptr valid\n");
        // The stats pointer is shown only for a local SID without `srv6a_valid`. With both flags
        // set `srv6a_ptr` is shown, the same precedence that set_srv6 uses when it writes the
        // entry.
        !out[v::srv6a_valid] && out[v::srv6_local_sid] ? out(v::srv6_stats_ptr) : out(v::srv6a_ptr);
        print_srv6_function(out, v::srv6_function.name, out[v::srv6_function]);
    } else {
        // The translator fills these two only for a leaf without an SRv6 function, so they are
        // left out of the branch above.
        out(v::ext_lspa_ptr, v::fc_id);
    }
    out(v::kwd, v::as_number, v::srv6_local_sid, v::srv6a_valid, v::bgppa);
}

void print_non_recursive(const lines<leaf_f>& out) {
    using v = leaf_f::nr_fwd;
    out(v::srv6_stats_ptr);
    print_srv6_function(out, v::srv6_function.name, out[v::srv6_function]);
    // A non-recursive leaf holds either an SRv6 VRF or a fallback VRF, and `srv6_func_valid` tells
    // which. The flag `vrf_fallb_or_srv6_vrfid` cannot tell, as the translator sets it for both.
    out[leaf_f::srv6_func_valid] ? out(v::srv6_vrfid) : out(v::fallback_vrfid);
    out(v::sub_lag_hash_en, v::srv6_local_sid, v::subscriber_hash, v::nrldi_ptr, v::prefix_length);
}

// `struct` in the alias is needed because `fast_switch` names both a flag and a view, and the
// plain name would find the flag.
void snprintf__IP_LEAF_STR(const lines<leaf_f>& out) {
    using f = leaf_f;
    using v = struct leaf_f::fast_switch;
    out(f::r_no_labels, f::recursive, f::non_recursive, f::fast_switch, f::fwd, f::ifib_lookup,
        f::default_rte, f::vrf_fallb_or_srv6_vrfid, f::any_label_valid, f::rx_adj_null0, f::rp_destined,
        f::rx_punt, f::rx_drop, f::srv6_func_valid, f::nh_id_valid, f::dc_rte, f::ecmp_size, f::bgp_pa_valid,
        f::qppb_qos_grp_valid, f::qppb_qos_prec_valid, f::lisp_eid_sample, f::qppb_qos_prec);
    // Recursive wins over non-recursive, and that over fast switch. A leaf with none of the three,
    // such as one that is only received, shows just the flags above and the two fields below.
    if (out[f::recursive])
        print_recursive(out.heading("Recursive:\n"));
    else if (out[f::non_recursive])
        print_non_recursive(out.heading("Non recursive:\n"));
    else if (out[f::fast_switch])
        out.heading("Fast switch:\n")(v::if_handle, v::nhindex, v::vqi_voq, v::tx_adj_ptr, v::prefix_length);
    out(f::qppb_qos_grp, f::urpf_ptr);
}

void print_recursive(const lines<label_leaf_f>& out) {
    using v = label_leaf_f::r_fwd;
    out(v::rpf_id, v::ext_lspa_ptr_hi, v::ext_lspa_ptr_lo, v::rldi_ptr);
    for (size_t i = 0; i < v::labels.count; ++i) out.under("  " + std::to_string(i) + ':')(v::labels[i]);
}

void print_vpws(const lines<label_leaf_f>& out) {
    using v = label_leaf_f::vpws;
    out(v::ipiw_mode, v::atom_non_ether, v::vpws_remote_rack, v::standby_pw, v::vc_type4, v::lag_id);
    print_xid(out.under("  xid: "), out[v::xid]);
}

void print_vpls(const lines<label_leaf_f>& out) {
    using v = label_leaf_f::vpls;
    out(v::per_lc_receivers, v::vc_type4, v::bd_id);
    print_xid(out.under("  sxid: "), out[v::sxid]);
    // This heading is printed for every VPLS leaf, including one that set_vpls filled and that
    // follows no tree.
    out.heading("VPLS LSM:\n")(v::p2mp_bud_node, v::p2mp_tail_decap);
    out.under("  igp_local_label: ")(v::igp_local_label);
    out(v::mgid, v::fgid, v::backup_fgid_top, v::backup_fgid_mid, v::backup_fgid_bottom, v::rep_node_ndx);
}

void print_p2mp(const lines<label_leaf_f>& out) {
    using v = struct label_leaf_f::p2mp;
    using g = p2mp_fab_info_st;
    out(v::rpf_id, v::nrldi_ptr, v::mldp_egr_drop, v::mldp_ing_drop, v::mldp_signal, v::mldp_peek,
        v::mldp_tunnel, v::p2mp_bud_node, v::p2mp_ip_lookup, v::per_lc_receivers);
    out.under("  igp_local_label: ")(v::igp_local_label);
    // `out.of` turns the printer to the nested record, so the fields named through `g` are read
    // relative to `fab_info` and not to the leaf.
    out.of(out[v::fab_info]).under("  fab_info: fab_")(g::mgid, g::slotmask, g::fgid);
    out.of(out[v::backup_fab_info]).under("  backup_fab_info: backup_fab_")(g::mgid, g::slotmask, g::fgid);
    out(v::rep_node_ndx);
}

void print_collapsed(const lines<label_leaf_f>& out) {
    using v = struct label_leaf_f::collapsed;
    out(v::rpf_id, v::rx_adj_field, v::lag_id, v::tunnel_over_tunnel, v::lag, v::drop, v::nh_id_valid,
        v::out_label_invalid, v::nhindex, v::nrldi_ptr, v::tx_adj_ptr_high, v::tx_adj_ptr_mid,
        v::tx_adj_ptr_low);
    // The pointer was printed above in three pieces; here it is joined and padded to eight hex
    // digits, so 0x1a2b appears as 0x00001a2b.
    out.text.print("  tx_adj_ptr: 0x{:08x}\n", out[v::tx_adj_ptr]);
    out(v::output_label, v::rx_adj_ptr, v::mp_label);
}

void snprintf__MPLS_LEAF_STR(const lines<label_leaf_f>& out) {
    using f = label_leaf_f;
    out(f::vpn_special, f::vc_label_vpws, f::vc_label_vpls, f::pwhe, f::p2mp, f::tp, f::recursive,
        f::non_recursive, f::flow_label_dispose, f::receive_entry_type, f::control_word_enabled,
        f::imp_ttl_255, f::collapsed, f::recursive_lsp_stats, f::vpn_key);
    // These tests are not exclusive. The translator copies `recursive` before it picks a view, so
    // a collapsed leaf that is also recursive prints under both headings, although only the
    // collapsed view was filled.
    if (out[f::recursive]) print_recursive(out.heading("Recursive:\n"));
    if (out[f::non_recursive]) out.heading("Non-recursive:\n")(f::nr_fwd::rpf_id, f::nr_fwd::nrldi_ptr);
    // A vpn-special leaf has no view of its own: set_view stores its `rpf_id` in the non-recursive
    // one, so it is read from there.
    if (out[f::vpn_special]) out.heading("vpn-special:\n")(f::nr_fwd::rpf_id);
    if (out[f::vc_label_vpws]) print_vpws(out.heading("VPWS:\n"));
    if (out[f::vc_label_vpls]) print_vpls(out.heading("VPLS:\n"));
    if (out[f::tp])
        out.heading("TP:\n")(f::tp::wrap_lbl, f::tp::stats_ptr, f::tp::ifh, f::tp::backup_lsp_local_lbl);
    if (out[f::p2mp]) print_p2mp(out.heading("P2MP:\n"));
    if (out[f::pwhe])
        out.heading("PWHE:\n")(f::pwhe::vc_type, f::pwhe::cw_enable, f::pwhe::uidb_index, f::pwhe::vport_key);
    if (out[f::collapsed]) print_collapsed(out.heading("Collapsed:\n"));
    out.indented()(f::ecmp_size, f::stats_ptr);
}

// Only its first word is shown, as if it were a peer's.
void snprintf__L2VPN_LDI_STR(const lines<evpn_mh_peer_res_st>& out) {
    out.text.print("SHG label: {}", out[evpn_mh_peer_res_st::evpn_peer_esi]);
}

// The link-local entry needs no function, as its row gives a heading style and its single field.
constexpr printer_row rows[] = {
    PRINTER(IP_LEAF_STR),
    PRINTER(MPLS_LEAF_STR),
    INDENTED_FIELDS(IPV6_LL_STR, spaced_result_heading, f::leaf_ptr),
    PRINTER(L2VPN_LDI_STR),
};

}  // namespace

// `constinit` has the list ready before any dynamic initialisation runs, so its readers do not
// depend on the order of static constructors.
constinit const printer_list leaf_printers = rows;

}  // namespace fwd
