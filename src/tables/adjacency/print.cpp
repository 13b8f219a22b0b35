// Receive and transmit adjacencies, and traffic-engineering next hops.
#include "tables/adjacency/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

// Prints the entries of the four adjacency tables as text, and offers the printers as one list
// through `adjacency_printers`. Each printer shows the common flags first and then lets them
// choose which view of the overlapping bytes to show. Transmit adjacencies and next-hop index
// entries share one template, whose helpers stop at byte 16 for the shorter entry.
void snprintf__RX_ADJ_STR(const lines<rxadj_f>& out) {
    using f = rxadj_f;
    out(f::remote_rack, f::iptunl_adj, f::pwhe, f::cgn_enabled, f::adj_down, f::wtrqs_en, f::rx_lag_hash_en,
        f::rx_lag_adj, f::rx_adj_null0, f::rp_destined, f::rx_punt, f::rx_drop, f::gre_adj,
        f::gre_ipv6_transport);
    // `rhb_hash_select` and `lag_hash` are the same byte, so with both flags set its value appears
    // twice.
    if (out[f::wtrqs_en]) out(f::lag::rhb_hash_select);
    if (out[f::rx_lag_hash_en]) out(f::lag::lag_hash);
    // Printed whatever the flags say. `lag_id` and `vrf_id` are the same 16 bits, inside those of
    // `vqi_voq`, so the flags above tell which name counts.
    out(f::vqi_voq, f::lag::lag_id, f::gre::vrf_id);
    if (out[f::pwhe]) out(f::pwhe::pwhe_vc_ll, f::pwhe::vc_hash);
    if (out[f::gre_adj]) {
        out(f::gre::gre_rhb_1, f::gre::gre_rhb_2);
        out[f::gre_ipv6_transport] ? out(f::gre::gre_encap_index)
                                   : out.under(" ipv4:")(dotted_as_stored{f::gre::ip_dst});
    }
    out(f::if_handle);
}

// In these, `whole` is false for a next-hop index entry, which is only the first half of an adjacency.

void print_lisp(const lines<txadj_f>& out, bool whole) {
    using v = txadj_f::lisp;
    out(v::N, v::L, v::E, v::V, v::I, v::flags, v::nonce_map_ver, v::vrf_id);
    // The fields before this return lie in bytes 0 to 15, and those after it in the second half. A
    // new field must go on the side that its offset demands.
    if (!whole) return;
    out(v::lisp_instance_id);
    out.under("  v4: ")(v::tos, v::encap_checksum, v::rloc_src, v::rloc_dst);
}

void print_pwhe(const lines<txadj_f>& out, bool whole) {
    using v = struct txadj_f::pwhe;
    out(txadj_f::dest_mac_ms, txadj_f::dest_mac_ls);
    if (!whole) return;
    out.under("  vc_ll")(v::vc_ll);
    out.under("  vc_ol")(v::vc_ol);
    out(v::vc_hash);
}

void print_gre(const lines<txadj_f>& out, bool whole) {
    using v = txadj_f::gre;
    out(v::gre_key, v::gre_key_present, v::gre_rhb_1);
    if (!whole) return;
    out(v::gre_rhb_2, v::ttl, v::vrf_id);
    // `gre_encap_index` and `ip_src` both start at byte 20, so the transport flag has to decide
    // before either is shown.
    out[txadj_f::gre_ipv6_transport] ? out(v::gre_encap_index)
                                     : out(dotted_as_stored{v::ip_src}, dotted_as_stored{v::ip_dst});
    out(v::encap_checksum, v::tos);
}

void print_ethernet(const lines<txadj_f>& out, bool whole) {
    using v = txadj_f::eth;
    out(txadj_f::dest_mac_ms, txadj_f::dest_mac_ls);
    if (whole) out(v::ifhandle, v::pppoe_sid, v::remote_vni);
}

void print_collapsed(const lines<txadj_f>& out, bool whole) {
    using v = txadj_f::collapsed;
    // `rx_adj_field` and `lag_id` are one 16-bit value under two names. `lag` tells which applies.
    out(v::lag, v::drop, v::nh_id_valid, v::out_label_invalid, v::local_label, v::rx_adj_field, v::lag_id);
    if (whole) out(v::nhindex, v::output_label, v::ifhandle);
}

template <bool Whole>
void snprintf_tx_adj(const lines<txadj_f>& out) {
    using f = txadj_f;
    out(f::iptunl_adj, f::pwhe_cw, f::df, f::df_copy, f::ipinip_adj, f::nhindex, f::gre_ipv6_transport,
        f::invalid, f::pppoe_adj, f::tx_adj_null0, f::tx_punt, f::tx_drop, f::pwhe, f::gre_adj, f::lisp_adj,
        f::uidb_index, f::tos_reflect, f::v4ov6, f::pexa_bvi, f::adj_stats_index);
    if (out[f::lisp_adj])
        print_lisp(out.heading("Lisp:\n"), Whole);
    else if (out[f::pwhe])
        print_pwhe(out.heading("PWHE:\n"), Whole);
    else if (out[f::gre_adj])
        print_gre(out.heading("GRE:\n"), Whole);
    else
        print_ethernet(out.heading("eth:\n"), Whole);
    // The physical entry has no flag for a collapsed backup, so this reading of the bytes is
    // always added to the one chosen above.
    print_collapsed(out.heading("collapsed:\n"), Whole);
    out.indented()(f::l3_mtu);
}

void snprintf__TE_NH_ADJ_STR(const lines<te_nh_f>& out) {
    using f = te_nh_f;
    out(f::te_nh_incomplete, f::tunnel_over_tunnel, f::tp_path_ss, f::srv6i_valid, f::sr_te_head_srlg,
        f::nhid_valid, f::coherency_always_1, f::rx_adj_ptr);
    // The two layouts overlap: `ecmp_size` is also the middle byte of the backup pointer, and
    // `nr_ldi_ptr` has the bits of `tx_adj_ptr`.
    if (out[f::sr_te_head_srlg]) {
        out(f::lspa_nr_ldi_ptr, f::sr_te::nrldih, f::sr_te::nr_ldi_ptr, f::sr_te::ecmp_size);
        out.under("local_label: ")(f::te_local_label);
    } else {
        using v = f::rsvp;
        out[f::srv6i_valid] ? out(f::srv6i_ptr) : out(f::lspa_nr_ldi_ptr);
        out(v::tx_adj_ptr);
        out.under("local_label: ")(f::te_local_label);
        out(v::bu_te_nh_adj_ptr_high, v::bu_te_nh_adj_ptr_mid, v::bu_te_nh_adj_ptr_low);
        // The line before shows the three stored bytes, this one the 24-bit pointer joined from
        // them, so its first two digits are zero.
        out.text.print("  bu_te_nh_adj_ptr: 0x{:08x}\n", out[v::bu_te_nh_adj_ptr]);
    }
    out.under("te_tunnel: ")(f::te_tunnel_label);
    out.under("merge_point: ")(f::merge_point_label);
    out(f::path_ss_ptr, f::nhindex, f::te_nh_stats_ptr);
}

constexpr printer_row rows[] = {
    PRINTER(RX_ADJ_STR),
    PRINTED_BY(TX_ADJ_STR, snprintf_tx_adj<true>),
    PRINTED_BY(NHINDEX_STR, snprintf_tx_adj<false>),
    PRINTER(TE_NH_ADJ_STR),
};

}  // namespace

constinit const printer_list adjacency_printers = rows;

}  // namespace fwd
