// Translates the load information and its label stacks.
#include "tables/ldi/logical.h"
#include "tables/ldi/tables.h"
#include "tables/translate/chain.h"

namespace fwd {
namespace {

using r_log = r_ldi_entry_st;
using nr_log = nrldi_entry_st;

// With coll_bgp_label_valid the label comes from label_or_extlspa and wins over selected_label.
// The caller comes here with several paths too when that flag is set, so the order of the tests
// matters.
mpls_label_st single_path_label(const r_log& in) {
    if (in[r_log::coll_bgp_label_valid]) return mpls_label_st::of(in[r_log::label_or_extlspa], true);
    return label_word_if_valid(in[r_log::selected_label]);
}

// On Not_OK the fields set before the failed check stay in `out`, so a caller must go by the
// return code and not by the entry.
trans_layer_rc hvx_xlate_r_ldi_rslt(const r_log& in, rldi_fields_st& out, handle_resolver resolve) {
    const bool nrldi = in[r_log::is_nrldi];
    // A count of 0 is raised to 1, so the entry has at least one path and takes the single-label
    // branch below.
    const u8 paths = std::max<u8>(ecmp_size_of(in[r_log::num_paths]), 1);
    out.copy(in, rldi_f::first_rldi, rldi_f::bgp_next_hop);
    out.set(rldi_f::nrldi, nrldi).set(rldi_f::ldi_num_paths, paths);
    out.set(rldi_f::ldi_ptr, resolve(nrldi ? NR_LDI_STR : R_LDI_STR, in[r_log::next_ptr]));

    if (in[r_log::sr6a_valid]) {
        // The offset counts from 0, so one equal to the array's size is already outside and is
        // refused.
        if (in[r_log::sr6a_sid_offset] >= srv6_sid_array_fields_st::sid.count) return Not_OK;
        out.set(rldi_f::srv6_rldi, 1).set(rldi_f::ext_lspa_or_srv6a, 1);
        out.set(rldi_f::lbl_or_sid_offset, in[r_log::sr6a_sid_offset]);
        out.set(rldi_f::sid_block_offset, in[r_log::sr6a_block_offset]);
        return OK_pushHW;
    }

    if (in[r_log::label_offset] >= external_lspa_st::max_labels) return Not_OK;
    out.copy(in, rldi_f::ext_lspa_ptr_valid, rldi_f::label_block_offset);
    out.set(rldi_f::ext_lspa_or_srv6a, in[r_log::ext_lspa]);
    out.set(rldi_f::nrldi_fast, nrldi && !in[r_log::ext_lspa]);
    out.set(rldi_f::lbl_or_sid_offset, in[r_log::label_offset]);
    // With 4 paths and coll_bgp_label_valid clear, the entry points to a label stack; with 1 path,
    // or with 4 and the flag set, it holds the label itself.
    if (paths == 1 || in[r_log::coll_bgp_label_valid])
        out.set(rldi_f::selected_label, single_path_label(in));
    else
        out.set(rldi_f::ext_lspa_ptr, resolve(EXT_LSPA_STR, in[r_log::ext_lspa_ptr]));
    return OK_pushHW;
}

// Must run before the steps for each kind of entry, since some of them take a flag back:
// set_sr_te_lspa clears label_1_valid, while set_te_next_hop and set_multi_label_push can clear
// nh_id_valid.
void set_flags(const nr_log& in, nrldi_st& out) {
    out.set(nrldi_f::coherency_always_1, 1);
    out.copy(in, nrldi_f::local_label_valid, nrldi_f::label_1_valid, nrldi_f::label_2_valid, nrldi_f::pbts,
             nrldi_f::nh_id_valid, nrldi_f::mldp, nrldi_f::bvi);
    out.set(nrldi_f::ldp_bkup_label_valid, in[nr_log::backup_label_valid]);
    out.set(nrldi_f::srv6i_valid, in[nr_log::sr6info_prim_valid]);
    out.set(nrldi_f::te_nh::bu_sr6i_valid, in[nr_log::sr6info_bkup_valid]);
    out.set(nrldi_f::pwhe_nrldi, in[nr_log::pwhe_dummy_nrldi]);
    out.set(nrldi_f::te_ip_frr_adj, in[nr_log::te_lfa_adj]);
    out.set(nrldi_f::rx_adj, !any_set(in, nr_log::mldp, nr_log::te_lfa_adj));
}

// From names the input view that holds the two indexes, as a collapsed path has its own. The
// output fields are the same for both.
template <class From = nr_log::adj_ptr>
void set_adjacencies(const nr_log& in, nrldi_st& out, handle_resolver resolve) {
    out.set(nrldi_f::non_te::rx_adj_ptr, resolve(RX_ADJ_STR, in[From::rx_adj_index]));
    out.set(nrldi_f::non_te::tx_adj_ptr, resolve(TX_ADJ_STR, in[From::tx_adj_index]));
}

// The demand-matrix flag lies within the SRv6 pointer, so an entry has one or the other.
void set_srv6_or_dm_stats(const nr_log& in, nrldi_st& out, handle_resolver resolve) {
    if (in[nr_log::sr6info_prim_valid])
        out.set(nrldi_f::srv6i_ptr, resolve(SRV6_SIDA_STR, in[nr_log::sr6info_prim_ptr]));
    else
        out.set(nrldi_f::sr_dm_stats_valid, in[nr_log::dm_stats_valid]);
}

void set_pbts(const nr_log& in, nrldi_st& out, handle_resolver resolve) {
    using from = nr_log::pbts_ldi;
    using f = nrldi_f::pbts_ldi;
    out.set(f::nrldi_base, resolve(NR_LDI_STR, in[from::nrldi_base]));
    out.set(f::pbts_ldi_base, resolve(NR_LDI_STR, in[from::pbts_ldi_base]));
    // Tests the resolved pointer in `out`, not the input handle, so this must follow the first
    // set; a base that resolved to 0 gets no size.
    if (out[f::nrldi_base]) out.set(f::ecmp_size, ecmp_size_of(in[from::ecmp_size]));
}

// The caller returns right after this, so no labels, statistics pointer or egress interface are
// added to such an entry.
void set_sr_te_ldi(const nr_log& in, nrldi_st& out, handle_resolver resolve) {
    set_adjacencies(in, out, resolve);
    out.set(nrldi_f::sr_te::bkup_tx_adj_ptr, resolve(TX_ADJ_STR, in[nr_log::sr_te::bkup_tx_adj_index]));
    out.set(nrldi_f::sr_te::bkup_rx_adj_ptr, resolve(RX_ADJ_STR, in[nr_log::sr_te::bkup_rx_adj_index]));
}

void set_te_next_hop(const nr_log& in, nrldi_st& out, handle_resolver resolve) {
    using from = nr_log::te_lfa_adj_ptr;
    using f = nrldi_f::te_nh;
    out.set(f::te_nh_adj_ptr, resolve(TE_NH_ADJ_STR, in[from::te_nh_adj_ptr]));
    out.set(nrldi_f::ipldp_frr_te, in[from::isIPLDP]);
    out.set(f::do_not_inc_stats_ing, in[from::doNotIncStatsIng]);
    out.set(f::uturn_check, in[from::uturn_check]);
    set_srv6_or_dm_stats(in, out, resolve);

    // Repair labels go with a path that has no primary SRv6 pointer; the backup SRv6 pointer is
    // looked at only when the primary is valid.
    if (!in[nr_log::sr6info_prim_valid]) {
        out.set(f::is_mp_in_nrldi, in[from::isMPinNR_LDI]);
        out.set(f::backup_ldp_label,
                mpls_label_st::of(in[nr_log::backup_label], in[nr_log::backup_label_valid]));
        out.set(nrldi_f::frr::pq_label, mpls_label_st::of(in[nr_log::pq_label], in[nr_log::pq_label_valid]));
        out.set(nrldi_f::frr::sr_bkup_lbl, in[nr_log::sr_bkup_label]);
        out.set(nrldi_f::frr::sr_bkup_lbl_vld, in[nr_log::sr_bkup_lbl_valid]);
    } else if (in[nr_log::sr6info_bkup_valid]) {
        out.set(f::bu_sr6i_ptr, resolve(SRV6_SIDA_STR, in[nr_log::sr6info_bkup_ptr]));
    }

    // The next-hop index shares its place with the backup label, and serves only a path without labels.
    if (any_set(in, nr_log::local_label_valid, nr_log::label_1_valid, nr_log::backup_label_valid,
                nr_log::pq_label_valid))
        out.set(nrldi_f::nh_id_valid, 0);
    else if (in[nr_log::nh_id_valid])
        out.set(f::nhindex, resolve_nhindex(in[nr_log::nhindex], resolve));
}

// `struct` in the two aliases is needed because a flag named mldp hides the view of that name.
void set_mldp(const nr_log& in, nrldi_st& out) {
    using from = struct nr_log::mldp;
    using f = struct nrldi_f::mldp;
    out.set(f::rpf_id, in[from::rpf_id]).set(f::segmc, in[nr_log::segmented_multicast]);
    out.set(f::lmdt, in[from::lmdt]).set(f::encap_id, in[from::encap_id]);
    out.set(f::v4_vrf_id, in[from::v4_vrf_id]).set(f::v6_vrf_id, in[from::v6_vrf_id]);
}

void set_sr_te_lspa(const nr_log& in, nrldi_st& out, handle_resolver resolve) {
    // Undoes the label_1_valid that set_flags copied, and sets the flag by which set_labels later
    // leaves output_label alone.
    out.set(nrldi_f::sr_te_lspa_valid, 1).set(nrldi_f::label_1_valid, 0);
    set_adjacencies(in, out, resolve);
    out.set(nrldi_f::sr_te::bkup_tx_adj_ptr, resolve(TX_ADJ_STR, in[nr_log::bkup_tx_adj_ptr]));
    out.set(nrldi_f::sr_te::lspa_ptr, resolve(SR_TE_LSPA_STR, in[nr_log::sr_te_lspa_idx]));
}

// Needs the first two labels and no primary SRv6 pointer, and checks this before it writes. False
// becomes Not_OK in the caller. The first label is not set here but by set_labels.
bool set_multi_label_push(const nr_log& in, nrldi_st& out, handle_resolver resolve) {
    using f = nrldi_f::non_te;
    if (in[nr_log::sr6info_prim_valid] || !in[nr_log::label_1_valid] || !in[nr_log::label_2_valid])
        return false;
    // nh_id_valid came from set_flags, but no next-hop index is written on this path, so the flag
    // is cleared.
    out.set(f::igp_multi_label_push, 1).set(nrldi_f::nh_id_valid, 0);
    out.set(f::output_label_2, mpls_label_st::of(in[nr_log::output_label[1]], true));
    if (in[nr_log::label_3_valid])
        out.set(f::label_3_valid, 1)
            .set(f::output_label_3, mpls_label_st::of(in[nr_log::output_label[2]], true));
    set_adjacencies(in, out, resolve);
    return true;
}

void set_plain_path(const nr_log& in, nrldi_st& out, handle_resolver resolve) {
    if (in[nr_log::nh_id_valid])
        out.set(nrldi_f::non_te::nhindex, resolve_nhindex(in[nr_log::nhindex], resolve));
    if (!in[nr_log::collapsed]) {
        set_adjacencies(in, out, resolve);
        set_srv6_or_dm_stats(in, out, resolve);
        return;
    }
    using from = struct nr_log::collapsed;
    using f = nrldi_f::collapsed;
    set_adjacencies<from>(in, out, resolve);
    out.set(nrldi_f::ldi_collapsed, 1).copy(in, f::drop, f::tunnel_over_tunnel);
    // The flag is inverted: label_1_valid 0 gives out_label_invalid 1.
    out.set(f::out_label_invalid, !in[nr_log::label_1_valid]).set(f::lag, in[nr_log::rx_LAG_adj]);
    out.set(f::rx_adj_field, rx_adj_field_of(in[from::vqi_or_lagid], in[nr_log::rx_LAG_adj]));
    out.set(f::mp_label, mpls_label_st::of(in[nr_log::output_label[1]], in[nr_log::label_2_valid]));
}

void set_labels(const nr_log& in, nrldi_st& out, handle_resolver resolve) {
    out.set(nrldi_f::local_label,
            mpls_label_st::of(in[nr_log::igp_local_label], in[nr_log::local_label_valid]));
    // Reads `out`, so set_sr_te_lspa must have run first; the labels of its entries come from the
    // stack behind lspa_ptr.
    if (!out[nrldi_f::sr_te_lspa_valid])
        out.set(nrldi_f::output_label,
                mpls_label_st::of(in[nr_log::output_label[0]], in[nr_log::label_1_valid]));
    out.set(nrldi_f::label_stats_index, resolve(DYN_STATS_STR, in[nr_log::label_stats_index]));
}

// The order of the tests is a priority: an input with both pbts and mldp goes to set_pbts, and
// set_mldp is not called. Apart from sr_te_ldi, which returns at once, and a refused label push,
// the branches meet again for the labels and the egress interface.
trans_layer_rc hvx_xlate_nr_ldi_rslt(const nr_log& in, nrldi_st& out, handle_resolver resolve) {
    set_flags(in, out);
    if (in[nr_log::pbts]) {
        set_pbts(in, out, resolve);
    } else if (in[nr_log::sr_te_ldi]) {
        set_sr_te_ldi(in, out, resolve);
        return OK_pushHW;
    } else if (in[nr_log::te_lfa_adj]) {
        set_te_next_hop(in, out, resolve);
    } else if (in[nr_log::mldp]) {
        set_mldp(in, out);
    } else if (in[nr_log::sr_te_lspa_valid]) {
        set_sr_te_lspa(in, out, resolve);
    } else if (in[nr_log::igp_multi_label_push]) {
        if (!set_multi_label_push(in, out, resolve)) return Not_OK;
    } else {
        set_plain_path(in, out, resolve);
    }

    // set_labels also writes the statistics pointer, so an entry with a primary SRv6 pointer gets
    // none of the fields filled there.
    if (!in[nr_log::sr6info_prim_valid]) set_labels(in, out, resolve);
    if (in[nr_log::collapsed])
        out.set(nrldi_f::collapsed::egr_ifhandle, in[nr_log::ifhandle]);
    else
        out.set(nrldi_f::egress_ifhandle, in[nr_log::ifhandle]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_ext_lspa_rslt(const ext_lspa_st& in, external_lspa_st& out) {
    // A label keeps its slot, so gaps survive: with slots 0 and 2 valid, slot 1 is left unset.
    for (unsigned i = 0; i < ext_lspa_st::labels.count; i++) {
        const mpls_label_type label = in[ext_lspa_st::labels[i]];
        if (label[mpls_label_type::valid_label]) out.add_label(i, label[mpls_label_type::output_label_id]);
    }
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_sr_te_lspa_rslt(const sr_te_lspa_type& in, sr_te_lspa_fields_st& out) {
    using f = sr_te_lspa_fields_st;
    unsigned count = 0;
    // Stops at the first invalid label, unlike the external stack above: flags 1, 0, 1 give a
    // count of 1 and the third label is left out. The bound is tested first, so the arrays are not
    // indexed at labels.count.
    for (; count < f::labels.count && in[sr_te_lspa_type::label_valid[count]]; count++)
        out.set(f::labels[count], mpls_label_st::of(in[sr_te_lspa_type::output_label[count]], true));
    out.set(f::coherency_always_1, 1).set(f::num_of_labels, count);
    return OK_pushHW;
}

// Each row ties a table to the function for its key and the one for its result. EXT_LSPA_STR takes
// a different key function from the other three.
constexpr dispatch_row rows[] = {
    dispatch<ldi_tables, R_LDI_STR, hvx_handle_key_xlate, hvx_xlate_r_ldi_rslt>,
    dispatch<ldi_tables, NR_LDI_STR, hvx_handle_key_xlate, hvx_xlate_nr_ldi_rslt>,
    dispatch<ldi_tables, EXT_LSPA_STR, hvx_xlate_resolved_key<EXT_LSPA_STR>, hvx_xlate_ext_lspa_rslt>,
    dispatch<ldi_tables, SR_TE_LSPA_STR, hvx_handle_key_xlate, hvx_xlate_sr_te_lspa_rslt>,
};

}  // namespace

dispatch_rows ldi_rows() { return rows; }

}  // namespace fwd
