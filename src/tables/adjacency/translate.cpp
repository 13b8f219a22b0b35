// Translates the adjacencies and the next hops that stand before them.
#include "tables/adjacency/physical.h"
#include "tables/adjacency/tables.h"
#include "tables/translate/chain.h"

namespace fwd {
namespace {

using rx_log = rx_adj_st;
using tx_log = tx_adj_st;
using te_log = te_nh_adj_st;

// View is the GRE view of either adjacency.
template <class View, class Record>
void set_gre_rhb(Record& out, u32 vpls_rhb) {
    // Each field is eight bits wide, and the shifts put bits 8 to 15 in the first and bits 16 to
    // 23 in the second: 0x00ABCD12 gives 0xCD and 0xAB. The lowest byte is not used. This depends
    // on `set` keeping only as many low bits as the field has.
    out.set(View::gre_rhb_1, vpls_rhb >> 8).set(View::gre_rhb_2, vpls_rhb >> 16);
}

void set_rx_gre(const rx_log& in, rxadj_fields_st& out, handle_resolver resolve) {
    using from = rx_log::gre;
    using f = rxadj_f::gre;
    out.set(f::vrf_id, in[from::vrf_id]).copy(in, rxadj_f::gre_ipv6_transport);
    set_gre_rhb<f>(out, in[from::vpls_rhb]);
    // Both destinations start at byte 12 of the entry, so exactly one may be written.
    if (in[rx_log::gre_ipv6_transport])
        out.set(f::gre_encap_index, resolve(GRE_ENCAP_STR, in[from::gre_encap_index]));
    else
        out.set(f::ip_dst, in[from::gre_ip_dst]);
}

// Returns false for a hash offset that the entry cannot express. The caller turns that into
// `Not_OK`, and `out` is by then partly filled.
bool set_rx_bundle(const rx_log& in, rxadj_fields_st& out) {
    using f = rxadj_f::lag;
    out.set(f::lag_id, in[rx_log::vqi_or_lagid / vqi_or_lagid_st::lag_id]);
    if (in[rx_log::wtrqs_en]) {
        const u8 offset = in[rx_log::rhb_offset];
        // An offset of 0 or 3, for instance, is refused, but only with `wtrqs_en`. Without it the
        // offset is not looked at.
        if (offset != 1 && offset != 2) return false;
        out.set(f::rhb_hash_select, offset);
    }
    // Goes to the same byte as `rhb_hash_select`, so an entry has room for only one of the two.
    if (in[rx_log::rx_lag_hash_en]) out.copy(in, f::lag_hash);
    return true;
}

trans_layer_rc hvx_xlate_rx_adj_rslt(const rx_log& in, rxadj_fields_st& out, handle_resolver resolve) {
    using f = rxadj_f;
    out.copy(in, f::rp_destined, f::rx_punt, f::rx_drop, f::gre_adj, f::iptunl_adj, f::remote_rack,
             f::wtrqs_en, f::rx_lag_hash_en, f::adj_down, f::pwhe);
    out.set(f::rx_adj_null0, in[rx_log::rx_null0]);
    out.set(f::rx_lag_adj, in[rx_log::rx_LAG_adj]);
    out.set(f::cgn_enabled, in[rx_log::cgn_en]);
    out.set(f::if_handle, in[rx_log::ifhandle]);

    // The views overlap, so the first flag that matches wins. With both `gre_adj` and `rx_LAG_adj`
    // set, the GRE fields are written and the bundle's are not, because `vrf_id` and `lag_id` are
    // the same bits.
    if (in[rx_log::gre_adj]) {
        set_rx_gre(in, out, resolve);
    } else if (in[rx_log::rx_LAG_adj]) {
        if (!set_rx_bundle(in, out)) return Not_OK;
    } else if (in[rx_log::pwhe]) {
        // Overrides the value copied above, so it has to come after that copy.
        out.set(f::iptunl_adj, 1);
        out.set(f::pwhe::pwhe_vc_ll, in[rx_log::pwhe::pwhe_vc_ll]);
        out.set(f::pwhe::vc_hash, in[rx_log::pwhe::vc_hash]);
    } else {
        out.set(f::vqi_voq, vqi_voq_of(in[rx_log::vqi_or_lagid]));
    }
    return OK_pushHW;
}

// In is a transmit adjacency or a next-hop index entry. Packets to an incomplete one are punted.
template <class In>
void set_tx_interface(const In& in, txadj_fields_st& out, handle_resolver resolve) {
    out.copy(in, txadj_f::tx_drop, txadj_f::uidb_index, txadj_f::l3_mtu);
    out.set(txadj_f::tx_adj_null0, in[In::tx_null0]);
    // The entry has no bit for completeness, so it is folded into this one. Only `tx_punt` 0 with
    // `adj_complete` 1 leaves the bit clear.
    out.set(txadj_f::tx_punt, in[In::tx_punt] || !in[In::adj_complete]);
    out.set(txadj_f::v4ov6, in[In::is_v4v6_shared]);
    out.set(txadj_f::adj_stats_index, resolve(DYN_STATS_STR, in[In::adj_stats_index]));
}

// Serves IP in IP as well as GRE. The DF and TOS-reflect bits belong to the common part of the
// entry, and the LISP view sets two of them too.
void set_tx_gre(const tx_log& in, txadj_fields_st& out, handle_resolver resolve) {
    using from = tx_log::gre;
    using f = txadj_f::gre;
    out.set(txadj_f::df, in[from::gre_df]).set(txadj_f::df_copy, in[from::gre_df_copy]);
    out.set(txadj_f::tos_reflect, in[from::gre_tos_reflect]).set(f::tos, in[from::gre_tos]);
    out.set(f::ttl, in[from::gre_ttl]).set(f::vrf_id, in[from::vrf_id]);
    out.set(f::gre_key_present, in[from::gre_key_present]).set(f::gre_key, in[from::gre_key]);
    out.set(f::encap_checksum, in[from::gre_encap_checksum]);
    set_gre_rhb<f>(out, in[from::vpls_rhb]);
    if (in[from::gre_ipv6_transport]) {
        // Only the IPv6 branch writes this flag. For IPv4 it stays as it was in `out`.
        out.set(txadj_f::gre_ipv6_transport, 1);
        out.set(f::gre_encap_index, resolve(GRE_ENCAP_STR, in[from::gre_encap_index]));
    } else {
        out.set(f::ip_src, in[from::gre_ip_src]).set(f::ip_dst, in[from::gre_ip_dst]);
    }
}

void set_tx_lisp(const tx_log& in, txadj_fields_st& out) {
    using from = tx_log::lisp;
    using f = txadj_f::lisp;
    out.set(f::N, in[from::N]).set(f::L, in[from::L]).set(f::E, in[from::E]);
    out.set(f::V, in[from::V]).set(f::I, in[from::I]).set(f::flags, in[from::flags]);
    // The input has 32 bits and the field 24, because the flags set above take the top byte of the
    // same word.
    out.set(f::nonce_map_ver, in[from::nonce_map_version]);
    out.set(f::lisp_instance_id, in[from::lisp_instance_id]).set(f::vrf_id, in[from::vrf_id]);
    out.set(f::rloc_src, in[from::rloc_src]).set(f::rloc_dst, in[from::rloc_dst]);
    out.set(f::encap_checksum, in[from::rloc_encap_checksum]).set(txadj_f::df, in[from::df]);
    out.set(txadj_f::tos_reflect, in[from::tos_reflect]).set(f::tos, in[from::tos]);
}

void set_tx_pwhe(const tx_log& in, txadj_fields_st& out) {
    out.copy(in, txadj_f::pwhe_cw, txadj_f::dest_mac);
    out.set(txadj_f::pwhe::vc_ll, label_word_if_valid(in[tx_log::pwhe::vc_local_label]));
    out.set(txadj_f::pwhe::vc_ol, label_word_if_valid(in[tx_log::pwhe::vc_pw_label]));
    out.set(txadj_f::pwhe::vc_hash, in[tx_log::pwhe::vc_hash]);
}

void set_tx_collapsed(const tx_log& in, txadj_fields_st& out, handle_resolver resolve) {
    using from = struct tx_log::collapsed_bkup;
    using f = txadj_f::collapsed;
    out.set(f::drop, in[from::drop]).set(f::lag, in[from::lag]).set(f::ifhandle, in[from::if_handle]);
    // Needs `lag` as well, since the input is either a bundle or a range of queues and both end up
    // in the same 16 bits.
    out.set(f::rx_adj_field, rx_adj_field_of(in[from::vqi_or_lagid], in[from::lag]));
    // Without `nh_id_valid` the index is neither resolved nor written.
    if (in[from::nh_id_valid])
        out.set(f::nh_id_valid, 1).set(f::nhindex, resolve_nhindex(in[from::nhindex], resolve));
    out.set(f::local_label, label_word_if_valid(in[from::local_label]));
    out.set(f::output_label, label_word_if_valid(in[from::output_label]));
    // Opposite sense to the input: `valid_label` 1 gives 0 here, and 0 gives 1.
    out.set(f::out_label_invalid, !in[from::output_label / mpls_label_type::valid_label]);
}

void set_tx_ethernet(const tx_log& in, txadj_fields_st& out) {
    out.copy(in, txadj_f::dest_mac, txadj_f::pppoe_adj);
    if (in[tx_log::pppoe_adj]) out.copy(in, txadj_f::eth::pppoe_sid);
    // The flag is copied by the caller for every view, but the VNI has a place only in this one.
    if (in[tx_log::pexa_bvi]) out.set(txadj_f::eth::remote_vni, in[tx_log::eth::remote_vni]);
}

trans_layer_rc hvx_xlate_tx_adj_rslt(const tx_log& in, txadj_fields_st& out, handle_resolver resolve) {
    using f = txadj_f;
    // Has to come first. The two addresses fill all 32 bytes of the entry, so setting the
    // coherency bit or any flag below would overwrite part of the source address.
    if (in[tx_log::gre::program_gre_encap_table]) {
        out.set(f::gre_encap::gre_ipv6_src, in[tx_log::gre::gre_ipv6_src]);
        out.set(f::gre_encap::gre_ipv6_dst, in[tx_log::gre::gre_ipv6_dst]);
        return OK_pushHW;
    }
    out.set(f::coherency_always_1, 1);
    out.copy(in, f::invalid, f::iptunl_adj, f::pwhe, f::pwhe_vc11, f::gre_adj, f::lisp_adj, f::ipinip_adj,
             f::pexa_bvi);
    set_tx_interface(in, out, resolve);

    // The views share the bytes from 8 upwards, so only one helper may run. The order of the tests
    // settles it when several flags are set, and Ethernet is what remains when none is.
    if (any_set(in, tx_log::gre_adj, tx_log::ipinip_adj))
        set_tx_gre(in, out, resolve);
    else if (in[tx_log::lisp_adj])
        set_tx_lisp(in, out);
    else if (in[tx_log::pwhe])
        set_tx_pwhe(in, out);
    else if (in[tx_log::collapsed_bkup])
        set_tx_collapsed(in, out, resolve);
    else
        set_tx_ethernet(in, out);
    return OK_pushHW;
}

// The index passes through `resolve_nhindex` here just as it does where adjacencies and tunnel
// next hops store one, so that the stored index and the key of this table agree.
trans_layer_rc hvx_xlate_nhindex_key(const u32& in, u32& out, handle_resolver resolve) {
    return hvx_int_key_xlate(resolve_nhindex(in, resolve), out);
}

trans_layer_rc hvx_xlate_nhindex_rslt(const nhindex_st& in, txadj_part1_st& out, handle_resolver resolve) {
    // Builds a full transmit adjacency in a temporary so that the interface fields are placed by
    // the same code for both tables.
    txadj_fields_st adjacency{};
    set_tx_interface(in, adjacency, resolve);
    // Keeps only the first 16 bytes. Nothing is lost, as the flags, the statistics index, the MTU
    // and both pieces of the MAC address all lie below byte 16.
    out = adjacency.set(txadj_f::nhindex, 1).copy(in, txadj_f::dest_mac)[txadj_f::part1];
    return OK_pushHW;
}

// For entries in the `rsvp` layout only. The backup pointer is spread over bytes 4, 8 and 12, and
// would run into `ecmp_size` in the head of a segment-routed tunnel.
void set_te_adjacencies(const te_log& in, te_nh_adjacency_st& out, handle_resolver resolve) {
    out.set(te_nh_f::rx_adj_ptr, resolve(RX_ADJ_STR, in[te_log::rx_adj_ptr]));
    out.set(te_nh_f::rsvp::tx_adj_ptr, resolve(TX_ADJ_STR, in[te_log::tx_adj_ptr]));
    out.set(te_nh_f::rsvp::bu_te_nh_adj_ptr, resolve(TE_NH_ADJ_STR, in[te_log::bu_te_nh_adj_ptr]));
}

void set_te_labelled(const te_log& in, te_nh_adjacency_st& out, handle_resolver resolve) {
    using f = te_nh_f;
    out.set(f::te_local_label, label_word(in[te_log::TE_local_label]));
    out.set(f::te_tunnel_label, label_word(in[te_log::TE_tunnel_label]));
    out.set(f::merge_point_label, label_word(in[te_log::TE_merge_point_label]));
    out.set(f::lspa_nr_ldi_ptr, resolve(NR_LDI_STR, in[te_log::lspa_nr_ldi_ptr]));
    // Reads the flag from `out`, not from `in`, so the caller must have set it before. The head of
    // a segment-routed tunnel gets no receive, transmit or backup pointer.
    if (out[f::sr_te_head_srlg]) {
        out.set(f::sr_te::ecmp_size, in[te_log::num_entry]);
        out.set(f::sr_te::nr_ldi_ptr, resolve(NR_LDI_STR, in[te_log::nr_ldi_ptr]));
    } else {
        // The local label of an RSVP tunnel is present when its tunnel label is.
        out.set(f::te_local_label / mpls_label_st::eos, out[f::te_tunnel_label / mpls_label_st::eos]);
        set_te_adjacencies(in, out, resolve);
    }
}

trans_layer_rc hvx_xlate_te_nh_rslt(const te_log& in, te_nh_adjacency_st& out, handle_resolver resolve) {
    using f = te_nh_f;
    out.set(f::coherency_always_1, 1).copy(in, f::te_nh_incomplete, f::tunnel_over_tunnel, f::nhid_valid);
    // Either input flag selects the segment-routing layout. This must precede `set_te_labelled`,
    // which branches on the result.
    out.set(f::sr_te_head_srlg, any_set(in, te_log::sr_te_head, te_log::srlg));
    out.set(f::te_nh_stats_ptr, resolve(DYN_STATS_STR, in[te_log::te_nh_stats_ptr]));
    // The pointer is looked up among the receive adjacencies, although it has a field of its own.
    if (in[te_log::mpls_tp_path_ss])
        out.set(f::tp_path_ss, 1).set(f::path_ss_ptr, resolve(RX_ADJ_STR, in[te_log::path_ss_ptr]));
    if (in[te_log::nhid_valid]) out.set(f::nhindex, resolve_nhindex(in[te_log::nhindex], resolve));

    // `srv6i_ptr` takes the bits of `lspa_nr_ldi_ptr`, so the two cases exclude each other. This
    // one writes no labels and uses the `rsvp` layout even when `sr_te_head_srlg` is set.
    if (in[te_log::srv6_info_valid]) {
        out.set(f::srv6i_valid, 1).set(f::srv6i_ptr, resolve(SRV6_SIDA_STR, in[te_log::srv6_info_ptr]));
        set_te_adjacencies(in, out, resolve);
    } else {
        set_te_labelled(in, out, resolve);
    }
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<adjacency_tables, RX_ADJ_STR, hvx_handle_key_xlate, hvx_xlate_rx_adj_rslt>,
    dispatch<adjacency_tables, TX_ADJ_STR, hvx_handle_key_xlate, hvx_xlate_tx_adj_rslt>,
    dispatch<adjacency_tables, NHINDEX_STR, hvx_xlate_nhindex_key, hvx_xlate_nhindex_rslt>,
    dispatch<adjacency_tables, TE_NH_ADJ_STR, hvx_handle_key_xlate, hvx_xlate_te_nh_rslt>,
};

}  // namespace

// `rows` has static storage, so the result may refer to it for as long as the program runs.
dispatch_rows adjacency_rows() { return rows; }

}  // namespace fwd
