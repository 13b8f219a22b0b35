// IP multicast routes, their outgoing lists, and the watchdogs of multicast fast reroute.
#include "tables/ipmc/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

void snprintf__IPM4_NODE_STR(const lines<ipmc_route_st>& route) {
    using f = ipmc_route_st;
    const auto out = route.indented();
    out(f::drop_flag, f::mvpn_tunnel, f::accept_check, f::bacl_check, f::cond_decap, f::dc_en, f::mofrr_en,
        f::base_stats_ptr, f::mvpn_encap, f::turnaround, f::mvpn_decap, f::local_receivers,
        f::per_lc_receivers, f::punt_if_fwd, f::for_us, f::rpf_sig, f::punt, f::mgid, f::fgid, f::rpf_id,
        f::rep_node_ndx);
    if (out[f::accept_check]) out(f::parent_mli);
    out[f::mvpn_encap] ? out(f::encap_id) : out(f::decap_ptr);
    out(f::mli);
}

void snprintf__IPM4_OLE_STR(const lines<ipmc_ol_entry_st>& copy) {
    using f = ipmc_ol_entry_st;
    using v = f::olist_type;
    const auto out = copy.indented();
    out(f::gre, f::bvi, f::pwhe, f::sub_lag_hash_en, f::base_stats_ptr, f::pwhe_vc11, f::pwhe_cw,
        f::global_xid, f::ic_punt, f::bacl_check, f::vrf_id);
    if (out[f::gre]) {
        out.under("  olist_type.gre.")(v::gre::output_ifh, v::gre::pak_type);
    } else if (out[f::pwhe]) {
        out.under("  olist_type.pwhe.")(v::pwhe::uidb_index, v::pwhe::qos_egr_port_id, v::pwhe::vc_hash);
        out(v::pwhe::vc_label, v::pwhe::internal_label);
    } else {
        out.under("  olist_type.l3.")(v::l3::uidb_index, v::l3::bvi_bd_id);
    }
    out(f::raw_hash);
}

constexpr printer_row rows[] = {
    PRINTER(IPM4_NODE_STR),
    PRINTED_BY(IPM6_NODE_STR, snprintf__IPM4_NODE_STR),
    PRINTED_BY(PLU_IPM4_SG_STR, snprintf__IPM4_NODE_STR),
    PRINTED_BY(PLU_IPM6_SG_STR, snprintf__IPM4_NODE_STR),
    INDENTED_FIELDS(IPM4_SG_STR, result_heading, f::node_addr),
    INDENTED_FIELDS(IPM6_SG_STR, result_heading, f::node_addr),
    PRINTER(IPM4_OLE_STR),
    PRINTED_BY(IPM6_OLE_STR, snprintf__IPM4_OLE_STR),
    INDENTED_FIELDS(MOFRR_WD_STR, result_heading, f::activity_mon, f::loss_mon, f::match, f::valid,
                    f::resolve, f::srch_reserved1, f::srch_match_all_bit, f::srch_reserved2,
                    f::srch_default_action, f::vrf_id, f::source_ip, f::destination_ip),
};

}  // namespace

constinit const printer_list ipmc_printers = rows;

}  // namespace fwd
