// Translates the label leaf, and the load information of a pseudowire, which has the same layout.
#include "tables/leaf/logical.h"
#include "tables/leaf/physical.h"
#include "tables/leaf/tables.h"
#include "tables/translate/chain.h"

namespace fwd {

// Those of the IP leaf, which leaf_rows() joins to these.
dispatch_rows ip_leaf_rows();

namespace {

using leaf_log = mpls_leaf_st;
using leaf = label_ufib_leaf_fields_st;

// The end-of-stack bit is part of the index as well as the label. The mask keeps its lowest bit
// only, so 3 counts as 1 and 2 as 0.
trans_layer_rc hvx_xlate_label_ufib_key(const mpls_leaf_key_st& in, u32& out) {
    out = label_ufib_leaf_index(in[mpls_leaf_key_st::label], in[mpls_leaf_key_st::eos] & 1);
    return OK_pushHW;
}

// The record holds path information per end-of-stack value, and `eos` is used directly as the
// index, so it must lie within that array. Whether the handle means recursive or non-recursive
// load information is for the caller to know.
hvx_lptr_t selected_path(const leaf_log& in) {
    return in[leaf_log::eos_info[in[leaf_log::eos]]][eos_info_st::ldi_ptr];
}

// In is the record of a label leaf or of a pseudowire.
template <class In>
void set_recursive(const In& in, hvx_lptr_t paths, leaf& out, handle_resolver resolve) {
    using from = typename In::recursive_fwd_entry;
    // Shared by two record types that name their labels alike but keep their paths in different
    // places, which is why `paths` is an argument. The kind flag and `rpf_id` are left to the
    // callers.
    for (unsigned i = 0; i < from::labels.count; i++)
        out.set(leaf::r_fwd::labels[i], label_word_if_valid(in[from::labels[i]]));
    out.set(leaf::r_fwd::rldi_ptr, resolve(R_LDI_STR, paths));
    out.set(leaf::r_fwd::ext_lspa_ptr, resolve(EXT_LSPA_STR, in[from::ext_lspa_ptr]));
}

// Writes the flags that tell the kind of leaf. It must run before set_top_label_hash, which reads
// `non_recursive` back from the entry, and before set_vpls_tree, which overrides some of the
// flags.
void set_kind(const leaf_log& in, leaf& out) {
    // A pseudowire or EVPN label excludes the forwarding kinds: `recursive`, `non_recursive`,
    // `vpn_special` and `tp` are not written for it, even if the input has them set.
    if (any_set(in, leaf_log::vc_label_vpws, leaf_log::vc_label_vpls, leaf_log::vc_label_evpn)) {
        out.copy(in, leaf::vc_label_vpws).set(leaf::evpn_label, in[leaf_log::vc_label_evpn]);
        // An EVPN label is treated as a VPLS one as well. With `vc_label_evpn` 1 and
        // `vc_label_vpls` 0, the entry gets both `evpn_label` and `vc_label_vpls`, and set_view
        // fills its VPLS view.
        out.set(leaf::vc_label_vpls, any_set(in, leaf_log::vc_label_vpls, leaf_log::vc_label_evpn));
    } else {
        out.copy(in, leaf::vpn_special, leaf::recursive, leaf::non_recursive);
        out.set(leaf::tp, in[leaf_log::mpls_tp])
            .set(leaf::recursive_lsp_stats, in[leaf_log::recursive_lsp_stats_valid]);
    }
    out.copy(in, leaf::p2mp, leaf::pwhe, leaf::receive_entry_type, leaf::control_word_enabled,
             leaf::imp_ttl_255, leaf::flow_label_dispose);
}

// Hashing on the top label is asked for with `mpls_tp` set too, although the leaf is not of that kind.
void set_top_label_hash(const leaf_log& in, leaf& out, handle_resolver resolve) {
    if (!in[leaf_log::mpls_tp] || !in[leaf_log::top_label_hash_en]) return;
    out.set(leaf::nr_fwd::label_hash_en, 1);
    // The test is on the entry and not on the input, so a pseudowire label stops here even if its
    // input says non-recursive.
    if (!out[leaf::non_recursive]) return;
    // set_kind has set `tp` from `mpls_tp`. It is cleared here so that the leaf is read as a plain
    // non-recursive one.
    out.set(leaf::tp, 0).set(leaf::nr_fwd::top_label_hash, in[leaf_log::label_hash]);
    out.set(leaf::nr_fwd::nrldi_ptr, resolve(NR_LDI_STR, selected_path(in)));
}

void set_vpls(const leaf_log& in, leaf& out) {
    using from = leaf_log::vc_label_VPLS_entry;
    out.set(leaf::vpls::sxid, in[from::source_XID]).set(leaf::vpls::bd_id, in[from::bd_id]);
    // EVPN has its multicast and E-tree bits, the others have the VC type. `vc_type4` is not
    // written for an EVPN label.
    if (in[leaf_log::vc_label_evpn]) {
        out.set(leaf::vpls::evpn_mcast_label, in[from::evpn_mcast]);
        out.set(leaf::vpls::evpn_etree_leaf, in[from::evpn_etree_leaf]);
    } else {
        out.set(leaf::vpls::vc_type4, in[from::vc_type4]);
    }
}

void set_vpws(const leaf_log& in, leaf& out) {
    using from = leaf_log::vc_label_VPWS_entry;
    using f = leaf::vpws;
    out.set(f::xid, in[from::dest_XID]).set(f::lag_id, in[from::lag_id]);
    out.set(f::ipiw_mode, in[from::ipiw_mode]);
    out.set(f::atom_non_ether, in[from::atom_non_ether]);
    out.set(f::vc_type4, in[from::vc_type4]);
    // The remote rack and standby flags come from the leaf itself, while the rest of this view
    // comes from the VPWS part of the record.
    out.set(f::vpws_remote_rack, in[leaf_log::remote_rack]).copy(in, f::standby_pw);
}

void set_tp(const leaf_log& in, leaf& out, handle_resolver resolve) {
    out.set(leaf::tp::ifh, in[leaf_log::mpls_tp_entry::ifh]);
    // The view has a stats pointer of its own, resolved from the same index as the common one that
    // hvx_xlate_label_ufib_rslt writes later.
    out.set(leaf::tp::stats_ptr, resolve(DYN_STATS_STR, in[leaf_log::stats_idx]));
    out.set(leaf::tp::backup_lsp_local_lbl, in[leaf_log::mpls_tp_entry::wrap_local_lbl]);
}

void set_p2mp(const leaf_log& in, leaf& out, handle_resolver resolve) {
    using from = leaf_log::p2mp_te_entry;
    using f = struct leaf::p2mp;
    using fab = p2mp_fab_info_st;
    out.set(f::per_lc_receivers, in[leaf_log::per_lc_rcv]);
    out.copy(in, f::p2mp_ip_lookup, f::p2mp_bud_node, f::mldp_tunnel, f::mldp_peek, f::mldp_signal,
             f::mldp_ing_drop, f::mldp_egr_drop);
    // A tunnel set up by mLDP gets its load information here, another tree its RPF id. Just one of
    // the two is written.
    if (in[leaf_log::mldp_tunnel])
        out.set(f::nrldi_ptr, resolve(NR_LDI_STR, in[from::nrldi_ptr]));
    else
        out.set(f::rpf_id, in[from::rpf_id]);
    // The fabric information is built as a complete record and stored in one step. The input's
    // `fgid` goes in through the `slotmask` field, and the backup below is built in the same way.
    out.set(f::fab_info, fab{}.set(fab::mgid, in[from::mgid]).set(fab::slotmask, in[from::fgid]));
    out.set(f::backup_fab_info,
            fab{}.set(fab::mgid, in[from::backup_mgid]).set(fab::slotmask, in[from::backup_fgid]));
    out.set(f::rep_node_ndx, resolve(REPNODE_P2MP_STR, in[from::rep_node_ptr]));
    out.set(f::igp_local_label, label_word(in[from::igp_local_label]));
}

// A bridge domain's label whose flooding follows a point-to-multipoint tree.
void set_vpls_tree(const leaf_log& in, leaf& out, handle_resolver resolve) {
    using from = leaf_log::p2mp_te_entry;
    using f = leaf::vpls;
    // set_kind does not look at `p2mp_l2vpn_vpls`, so the VPLS flag has to be raised here. `tp`
    // can still be set at this point, when `mpls_tp` came with `top_label_hash_en` and the leaf is
    // not non-recursive.
    out.set(leaf::vc_label_vpls, 1).set(leaf::tp, 0);
    out.set(f::sxid, in[from::source_XID]).set(f::bd_id, in[from::bd_id]);
    out.set(f::per_lc_receivers, in[leaf_log::per_lc_rcv]).copy(in, f::p2mp_tail_decap, f::p2mp_bud_node);
    out.set(f::fgid, in[from::fgid]).set(f::backup_fgid, in[from::backup_fgid]);
    out.set(f::mgid, in[from::backup_mgid]);  // not `mgid`: this view has room for one group only
    out.set(f::rep_node_ndx, resolve(REPNODE_P2MP_STR, in[from::rep_node_ptr]));
    out.set(f::igp_local_label, label_word(in[from::igp_local_label]));
}

// Fills the view only; the `pwhe` flag itself was copied by set_kind.
void set_pwhe(const leaf_log& in, leaf& out) {
    out.set(leaf::pwhe::vport_key, in[leaf_log::pwhe::vport_key]);
    out.set(leaf::pwhe::uidb_index, in[leaf_log::pwhe::uidb_tcam_index]);
    out.set(leaf::pwhe::cw_enable, in[leaf_log::pwhe::cw_enable]);
    out.set(leaf::pwhe::vc_type, in[leaf_log::pwhe::vc_type]);
}

void set_collapsed(const leaf_log& in, leaf& out, handle_resolver resolve) {
    using from = struct leaf_log::collapsed;
    using f = struct leaf::collapsed;
    // The `collapsed` flag is written only here, so a leaf that set_view took for an earlier kind
    // does not carry it.
    out.copy(in, leaf::collapsed, f::nh_id_valid, f::tunnel_over_tunnel, f::drop);
    out.set(f::lag, in[leaf_log::rx_LAG_adj]).set(f::rpf_id, in[from::rpf_id]);
    // One input field holds either a VQI or a LAG id, and `rx_LAG_adj` says which. The same flag
    // is stored as `lag`, so a reader can tell them apart.
    out.set(f::rx_adj_field, rx_adj_field_of(in[from::vqi_or_lagid], in[leaf_log::rx_LAG_adj]));
    if (in[leaf_log::nh_id_valid]) out.set(f::nhindex, resolve_nhindex(in[from::nhindex], resolve));
    // Load information is added only for a non-recursive leaf; a recursive one that is collapsed
    // gets no pointer here.
    if (in[leaf_log::non_recursive]) out.set(f::nrldi_ptr, resolve(NR_LDI_STR, selected_path(in)));
    out.set(f::output_label, label_word(in[from::output_label]));
    // The sense is inverted: a label with `valid_label` 1 stores 0 here. The label word above is
    // written in either case.
    out.set(f::out_label_invalid, !in[from::output_label / mpls_label_type::valid_label]);
    out.set(f::mp_label, label_word(in[from::mp_label]));
    out.set(f::tx_adj_ptr, resolve(TX_ADJ_STR, in[from::tx_adj_index]));
    out.set(f::rx_adj_ptr, resolve(RX_ADJ_STR, in[from::rx_adj_index]));
}

// The first match wins, so the order is part of the meaning: a leaf with both `p2mp` and
// `collapsed` gets only the P2MP view. A new kind has to be placed with regard to the flags that
// may accompany it.
void set_view(const leaf_log& in, leaf& out, handle_resolver resolve) {
    if (any_set(in, leaf_log::vc_label_evpn, leaf_log::vc_label_vpls)) return set_vpls(in, out);
    if (in[leaf_log::vc_label_vpws]) return set_vpws(in, out);
    // With `top_label_hash_en` set, `mpls_tp` only asks for hashing, so the leaf falls through.
    // With `non_recursive` also set and no other kind, it reaches the non-recursive branch below.
    if (in[leaf_log::mpls_tp] && !in[leaf_log::top_label_hash_en]) return set_tp(in, out, resolve);
    // A wrap label may come without `mpls_tp`, in which case set_kind has not set `tp`, so it is
    // set here.
    if (in[leaf_log::mpls_tp_wrap_lbl]) {
        out.set(leaf::tp, 1).set(leaf::tp::wrap_lbl, 1);
        return;
    }
    if (in[leaf_log::p2mp]) return set_p2mp(in, out, resolve);
    if (in[leaf_log::p2mp_l2vpn_vpls]) return set_vpls_tree(in, out, resolve);
    if (in[leaf_log::pwhe]) return set_pwhe(in, out);
    if (in[leaf_log::collapsed]) return set_collapsed(in, out, resolve);

    if (in[leaf_log::recursive]) {
        set_recursive(in, selected_path(in), out, resolve);
        out.set(leaf::r_fwd::rpf_id, in[leaf_log::recursive_fwd_entry::rpf_id]);
    } else if (in[leaf_log::non_recursive]) {
        out.set(leaf::nr_fwd::nrldi_ptr, resolve(NR_LDI_STR, selected_path(in)));
        out.set(leaf::nr_fwd::rpf_id, in[leaf_log::non_recursive_fwd_entry::rpf_id]);
    } else if (in[leaf_log::vpn_special]) {
        // The id is read from the recursive part of the record but stored in the non-recursive
        // view, which is where the printer looks for it.
        out.set(leaf::nr_fwd::rpf_id, in[leaf_log::recursive_fwd_entry::rpf_id]);
    }
}

trans_layer_rc hvx_xlate_label_ufib_rslt(const leaf_log& in, leaf& out, handle_resolver resolve) {
    set_kind(in, out);
    set_top_label_hash(in, out, resolve);
    set_view(in, out, resolve);
    // The remaining fields lie outside the views and are written for every kind, whichever branch
    // set_view returned from.
    out.set(leaf::ecmp_size, ecmp_size_of(in[leaf_log::num_entry])).copy(in, leaf::vpn_key);
    out.set(leaf::stats_ptr, resolve(DYN_STATS_STR, in[leaf_log::stats_idx]));
    return OK_pushHW;
}

// The input is an IP leaf record and the output a label leaf. There is no end-of-stack choice, so
// the path handle is taken straight from the record. Anything not marked recursive is written as
// non-recursive, and no `rpf_id` is set.
trans_layer_rc hvx_xlate_l2vpn_ldi_rslt(const ip_leaf_st& in, leaf& out, handle_resolver resolve) {
    out.set(leaf::ecmp_size, ecmp_size_of(in[ip_leaf_st::num_entry]));
    if (in[ip_leaf_st::recursive]) {
        out.set(leaf::recursive, 1);
        set_recursive(in, in[ip_leaf_st::recursive_fwd_entry::rldi_index], out, resolve);
    } else {
        out.set(leaf::non_recursive, 1);
        out.set(leaf::nr_fwd::nrldi_ptr,
                resolve(NR_LDI_STR, in[ip_leaf_st::non_recursive_fwd_entry::nr_ldi_index]));
    }
    return OK_pushHW;
}

// The two tables share an entry layout but not a key: a label leaf's index is computed from label
// and end-of-stack bit, a pseudowire's comes from its handle.
constexpr dispatch_row rows[] = {
    dispatch<leaf_tables, MPLS_LEAF_STR, hvx_xlate_label_ufib_key, hvx_xlate_label_ufib_rslt>,
    dispatch<leaf_tables, L2VPN_LDI_STR, hvx_handle_key_xlate, hvx_xlate_l2vpn_ldi_rslt>,
};

}  // namespace

// The family's rows, with those of the IP leaf.
dispatch_rows leaf_rows() {
    // Being static, the joined vector outlives the call and is built once, on the first one.
    static const std::vector<dispatch_row> all = joined_rows({ip_leaf_rows(), rows});
    return all;
}

}  // namespace fwd
