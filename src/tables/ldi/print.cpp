// Load information and label stacks.
#include "tables/ldi/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

void snprintf__R_LDI_STR(const lines<rldi_f>& out) {
    using f = rldi_f;
    out(f::ext_lspa_or_srv6a, f::first_rldi, f::nrldi, f::nrldi_fast, f::ext_lspa_ptr_valid,
        f::lbl_or_sid_offset, f::ldi_ptr, f::srv6_rldi, f::ldi_num_paths, f::bgp_next_hop);
    // srv6_rldi picks the offset to show because hvx_xlate_r_ldi_rslt writes one of the two: an
    // SRv6 entry returns before label_block_offset is copied.
    out[f::srv6_rldi] ? out(f::sid_block_offset) : out(f::label_block_offset);
    // The label and the pointer are both printed untested, though translation fills one of them at
    // most, so a value here is no proof that it is in use.
    out.under("selected:")(f::selected_label);
    out(f::ext_lspa_ptr);
}

// A label under its own name.
void print_label(const lines<nrldi_f>& out, auto label) { out.under(std::string(label.name) + ": ")(label); }

void print_repair_labels(const lines<nrldi_f>& out) {
    using v = nrldi_f::frr;
    out(v::sr_bkup_lbl_hi, v::sr_bkup_lbl_mid, v::sr_bkup_lbl_lo, v::sr_bkup_lbl_vld,
        nrldi_f::sr_dm_stats_valid, v::sr_bkup_lbl);
    print_label(out, v::pq_label);
}

void snprintf__NR_LDI_STR(const lines<nrldi_f>& out) {
    using f = nrldi_f;
    using te = f::te_nh;
    using folded = f::collapsed;
    using mldp = struct f::mldp;
    out(f::coherency_always_1, f::ldp_bkup_label_valid, f::label_1_valid, f::label_2_valid,
        f::local_label_valid, f::ldi_collapsed, f::sr_te_lspa_valid, f::srv6i_valid, f::te_ip_frr_adj,
        f::rx_adj, f::mldp, f::pwhe_nrldi, f::ipldp_frr_te, f::bvi, f::nh_id_valid, f::pbts);
    print_label(out, f::local_label);
    if (out[f::pbts]) out(f::pbts_ldi::nrldi_base, f::pbts_ldi::ecmp_size, f::pbts_ldi::pbts_ldi_base);
    out(f::sr_te::bkup_tx_adj_ptr, f::sr_te::rx_adj_ptr, f::sr_te::tx_adj_ptr);
    // set_sr_te_lspa fills lspa_ptr and set_sr_te_ldi fills bkup_rx_adj_ptr; the flag, set by the
    // former, tells them apart.
    out[f::sr_te_lspa_valid] ? out(f::sr_te::lspa_ptr) : out(f::sr_te::bkup_rx_adj_ptr);
    if (out[f::te_ip_frr_adj]) {
        print_label(out, te::backup_ldp_label);
        out(te::bu_sr6i_valid, te::is_mp_in_nrldi, te::uturn_check, te::do_not_inc_stats_ing,
            te::te_nh_adj_ptr, te::bu_sr6i_ptr);
    }
    out(folded::tunnel_over_tunnel, folded::lag, folded::drop, folded::out_label_invalid);
    if (out[f::ldi_collapsed]) {
        print_label(out, folded::mp_label);
        out(folded::egr_ifhandle_hi, folded::egr_ifhandle_mid, folded::egr_ifhandle_lo, folded::rx_adj_field,
            folded::lag_id);
    }
    out(f::non_te::nhindex, f::non_te::rx_adj_ptr, f::non_te::tx_adj_ptr);
    // The second and third labels are shown only with these flags clear. An entry from
    // set_multi_label_push passes: the branches before it have taken the other kinds, it refuses
    // SRv6, and it clears nh_id_valid itself.
    if (!any_set(out.entry, f::ldi_collapsed, f::te_ip_frr_adj, f::sr_te_lspa_valid, f::pbts, f::nh_id_valid,
                 f::mldp, f::srv6i_valid)) {
        print_label(out, f::non_te::output_label_2);
        out(f::non_te::igp_multi_label_push, f::non_te::label_3_valid);
        print_label(out, f::non_te::output_label_3);
    }
    if (out[f::mldp])
        out(mldp::rpf_id, mldp::lmdt, mldp::segmc, mldp::encap_id, mldp::v4_vrf_id, mldp::v6_vrf_id);
    // A collapsed entry has its interface in the folded view, printed above in three pieces, so
    // egress_ifhandle is left out for it.
    if (!out[f::ldi_collapsed]) {
        out(f::egress_ifhandle);
        out[f::srv6i_valid] ? out(f::srv6i_ptr) : print_repair_labels(out);
    }
    print_label(out, f::output_label);
    out(f::label_stats_index);
}

void snprintf__EXT_LSPA_STR(const lines<external_lspa_st>& out) {
    using f = external_lspa_st;
    out.text.write("EXT LSPA Decompressed:\n");
    // Each slot is printed, valid or not, so the flag must be read before the label. Five hex
    // digits hold 20 bits: label 16 shows as 0x00010.
    for (unsigned i = 0; i < f::max_labels; ++i)
        out.text.print("  label{0}_valid: {1} label{0}: 0x{2:05x}\n", i, out[f::label_valid[i]],
                       out.entry.label(i));
}

void snprintf__SR_TE_LSPA_STR(const lines<sr_te_lspa_fields_st>& out) {
    using f = sr_te_lspa_fields_st;
    out.text.print("  num_of_labels {}\n", out[f::num_of_labels]);
    // Runs over the whole array and not up to num_of_labels, so slots past that number appear too,
    // although translation did not write them.
    for (unsigned i = 0; i < f::labels.count; ++i) {
        out.text.print("  SRTE Label {}:\n", i);
        out.of(out[f::labels[i]]).under("     bf.")(mpls_label_st::label);
    }
}

constexpr printer_row rows[] = {
    PRINTER(R_LDI_STR),
    PRINTER(NR_LDI_STR),
    PRINTER(EXT_LSPA_STR),
    PRINTER(SR_TE_LSPA_STR),
};

}  // namespace

// constinit makes the build fail if the list would need set-up at run time, so other static
// initialisers can read it in whatever order they run.
constinit const printer_list ldi_printers = rows;

}  // namespace fwd
