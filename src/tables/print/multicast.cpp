// Replication nodes, multicast routes and their outgoing lists, and multicast VPN.
#include "tables/ipmc/physical.h"
#include "tables/l2mc/physical.h"
#include "tables/mvpn/physical.h"
#include "tables/print/printers.h"
#include "tables/replication/physical.h"

namespace fwd {

namespace {

// as() keeps the field's type and changes only its name, so the same `key` bits are shown as
// "key.mli", "key.feature_key" or "bd_id", whichever the caller passes.
void print_node_head(const lines<repnode_st>& out, std::string_view key) {
    using f = repnode_st;
    out(f::next, as(key, f::key), f::base_offset, f::highwater_mark, f::client_id);
}

// heading() returns an indented copy and leaves `node` with its own prefix, so the lines under the
// title must go through `out`.
void print_l3_node(const lines<repnode_st>& node, std::string_view key) {
    const auto out = node.heading(spaced_result_heading);
    print_node_head(out, key);
    for (unsigned i = 0; i < repnode_st::bitmask.count; ++i)
        out.number("bitmask[" + std::to_string(i) + ']', out[repnode_st::bitmask[i]]);
}

void snprintf__REPNODE_IPM4_STR(const lines<repnode_st>& out) { print_l3_node(out, "key.mli"); }
void snprintf__REPNODE_P2MP_STR(const lines<repnode_st>& out) { print_l3_node(out, "key.feature_key"); }

// Unlike print_l3_node, this writes no result heading and keeps the head fields at the margin. The
// bitmask words are formatted by hand with their own indent: a word of 255 ends in "255 (0xff)".
void snprintf__REPNODE_L2MC_STR(const lines<repnode_st>& out) {
    print_node_head(out, "bd_id");
    out.text.write("bitmask:\n");
    for (unsigned i = 0; i < repnode_st::bitmask.count; ++i)
        out.text.print("  bitmask[{0}]: {1:10} ({1:#x})\n", i, out[repnode_st::bitmask[i]]);
}

void snprintf__IPM4_NODE_STR(const lines<ipmc_route_st>& route) {
    using f = ipmc_route_st;
    const auto out = route.indented();
    out(f::drop_flag, f::mvpn_tunnel, f::accept_check, f::bacl_check, f::cond_decap, f::dc_en, f::mofrr_en,
        f::base_stats_ptr, f::mvpn_encap, f::turnaround, f::mvpn_decap, f::local_receivers,
        f::per_lc_receivers, f::punt_if_fwd, f::for_us, f::rpf_sig, f::punt, f::mgid, f::fgid, f::rpf_id,
        f::rep_node_ndx);
    if (out[f::accept_check]) out(f::parent_mli);
    // The two fields are alternatives. decap_ptr is printed whenever mvpn_encap is 0, even if
    // mvpn_decap is 0 too, so read it together with the mvpn_decap line above.
    out[f::mvpn_encap] ? out(f::encap_id) : out(f::decap_ptr);
    out(f::mli);
}

void snprintf__IPM4_OLE_STR(const lines<ipmc_ol_entry_st>& copy) {
    using f = ipmc_ol_entry_st;
    using v = f::olist_type;
    const auto out = copy.indented();
    out(f::gre, f::bvi, f::pwhe, f::sub_lag_hash_en, f::base_stats_ptr, f::pwhe_vc11, f::pwhe_cw,
        f::global_xid, f::ic_punt, f::bacl_check, f::vrf_id);
    // The order of the tests matters: gre wins if both flags are set, and an entry with neither is
    // read as l3.
    if (out[f::gre]) {
        out.under("  olist_type.gre.")(v::gre::output_ifh, v::gre::pak_type);
    } else if (out[f::pwhe]) {
        // The prefix goes straight in front of the field's name, hence the closing dot. The two
        // labels after it are printed through `out` and so get the plain indent without
        // "olist_type.pwhe.".
        out.under("  olist_type.pwhe.")(v::pwhe::uidb_index, v::pwhe::qos_egr_port_id, v::pwhe::vc_hash);
        out(v::pwhe::vc_label, v::pwhe::internal_label);
    } else {
        out.under("  olist_type.l3.")(v::l3::uidb_index, v::l3::bvi_bd_id);
    }
    out(f::raw_hash);
}

void snprintf__L2MC_DTR_STR(const lines<l2mc_route_st>& out) {
    using f = l2mc_route_st;
    out(f::use_route_hash, f::single_shg0_lc, f::per_lc_receivers, f::base_stats_ptr, f::fgid_shg2,
        f::route_hash, f::mgid, f::rep_ptr, f::fgid_shg1, f::single_shg0_xid, f::fgid_shg0);
}

void snprintf__L2MC_OL_ENTRY_STR(const lines<l2mc_ol_entry_st>& out) {
    using f = l2mc_ol_entry_st;
    out(f::global_xid, f::base_stats_ptr);
    // Only xid is indented under this title, as the fields before it were printed through `out` at
    // the margin.
    out.heading("l2_olist:\n")(as("xid.raw", f::xid));
}

void snprintf__MVPN_ENCAP_OLE_STR(const lines<mvpn_encap_ole_st>& copy) {
    using f = mvpn_encap_ole_st;
    const auto out = copy.heading(spaced_result_heading);
    out(f::mvpn, f::mldp, f::mldp_v4_exp_null, f::v4_mdt_mtu);
    // mvpn decides how the entry is read: as a pair of addresses if it is set, else as a label.
    out[f::mvpn] ? out(f::ip_sa, f::ip_da) : out(f::local_label);
    out(f::checksum, f::v6_mdt_mtu);
}

void snprintf__P2MP_MPLS_OLE_STR(const lines<p2mp_ole_st>& out) {
    using f = p2mp_ole_st;
    out(f::rldi_ole, f::p2mp_backup_drop, f::p2mp_imp_null, f::raw_hash);
    // This line and the pointer below test the same flag and must agree: rldi_ole of 1 gives LFA
    // with rldi_ptr, and 0 gives MPLS with nrldi_ptr.
    out.text.write(out[f::rldi_ole] ? "olist_type = LFA\n" : "olist_type = MPLS\n");
    out[f::rldi_ole] ? out(f::rldi_ptr) : out(f::nrldi_ptr);
}

// PRINTER joins the table's name to snprintf__, so the two names must change together. With
// PRINTED_BY the record type comes from the function's parameter: IPM6_NODE_STR is read as an
// ipmc_route_st, so a table may share a function only if its layout fits. The FIELDS rows take
// their type from entry_of for their own number.
constexpr printer_row rows[] = {
    PRINTER(REPNODE_IPM4_STR),
    PRINTED_BY(REPNODE_IPM6_STR, snprintf__REPNODE_IPM4_STR),
    PRINTER(REPNODE_P2MP_STR),
    PRINTER(REPNODE_L2MC_STR),
    PRINTED_BY(REPNODE_L2FL_STR, snprintf__REPNODE_L2MC_STR),
    PRINTER(IPM4_NODE_STR),
    PRINTED_BY(IPM6_NODE_STR, snprintf__IPM4_NODE_STR),
    PRINTED_BY(PLU_IPM4_SG_STR, snprintf__IPM4_NODE_STR),
    PRINTED_BY(PLU_IPM6_SG_STR, snprintf__IPM4_NODE_STR),
    INDENTED_FIELDS(IPM4_SG_STR, result_heading, f::node_addr),
    INDENTED_FIELDS(IPM6_SG_STR, result_heading, f::node_addr),
    PRINTER(IPM4_OLE_STR),
    PRINTED_BY(IPM6_OLE_STR, snprintf__IPM4_OLE_STR),
    FIELDS(L2M4_SG_STR, f::mli),
    FIELDS(L2M6_SG_STR, f::mli),
    PRINTER(L2MC_DTR_STR),
    PRINTED_BY(PLU_L2M4_SG_STR, snprintf__L2MC_DTR_STR),
    PRINTED_BY(PLU_L2M6_SG_STR, snprintf__L2MC_DTR_STR),
    PRINTER(L2MC_OL_ENTRY_STR),
    INDENTED_FIELDS(MVPN_ENCAP_STR, spaced_result_heading, f::local_decap, f::mldp, f::p2mp,
                    f::p2mp_v4_exp_null, f::encap_fgid, f::encap_mgid, f::encap_stat_ptr_v4,
                    f::encap_stat_ptr_v6, f::backup_fgid, f::backup_mgid, f::encap_ole_cnt, f::encap_ole_base,
                    as("local_label.spare", f::local_label_spare), f::local_label),
    INDENTED_FIELDS(MVPN_DECAP_STR, spaced_result_heading, f::tunnel_stat_ptr, f::v4_vrf_tbl_id,
                    f::v6_vrf_tbl_id, f::tunnel_ifh, f::rpf_id, f::tunnel_uidb),
    PRINTER(MVPN_ENCAP_OLE_STR),
    PRINTER(P2MP_MPLS_OLE_STR),
    INDENTED_FIELDS(MOFRR_WD_STR, result_heading, f::activity_mon, f::loss_mon, f::match, f::valid,
                    f::resolve, f::srch_reserved1, f::srch_match_all_bit, f::srch_reserved2,
                    f::srch_default_action, f::vrf_id, f::source_ip, f::destination_ip),
};

}  // namespace

// The span only points at `rows`, which has static storage and so stays valid for the whole run.
// constinit makes the build fail if the span would need setting up at run time.
constinit const printer_list multicast_printers = rows;

}  // namespace fwd
