// Service chains: their paths, functions and terminations.
#include "tables/nsh/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

void snprintf__NSH_SC_STR(const lines<nsh_sc_rslt_st>& result) {
    using f = nsh_sc_rslt_st;
    const auto out = result.heading(result_heading);
    out(f::sn_type, f::mdata_lookup);
    if (out[f::sn_type]) {
        if (out[f::mdata_lookup]) out(f::mdata_loc, f::term::mdata_mask, f::term::disposition_id);
        out(f::term::def_action_ptr);
    } else {
        out(f::trans::num_entries, f::trans::lbl_ptr);
    }
    out(f::sc_stats_ptr);
}

void snprintf__NSH_SF_STR(const lines<nsh_sf_st>& out) {
    using f = nsh_sf_st;
    out.indented()(f::drop, f::encap_type, f::sf_stats_ptr);
    if (out[f::encap_type] == NSH_ENCAP_VXLAN_GPE_HDR)
        out.indented()(f::vni, dotted{f::src_ip}, dotted{f::dest_ip});
    else
        out.text.write("  Service node encapsulation type invalid\n");
}

void snprintf__NSH_DEF_TERM_STR(const lines<nsh_terminate_st>& out) {
    using f = nsh_terminate_st;
    out(f::use_vrf, f::use_nexthop, f::vrf_id, dotted{f::nexthop});
}

constexpr printer_row rows[] = {
    PRINTER(NSH_SC_STR),
    PRINTER(NSH_SF_STR),
    INDENTED_FIELDS(NSH_SF_LB_STR, no_heading, f::sf_encap_ptr),
    PRINTER(NSH_DEF_TERM_STR),
    PRINTED_BY(NSH_MDATA_TERM_STR, snprintf__NSH_DEF_TERM_STR),
};

}  // namespace

constinit const printer_list nsh_printers = rows;

}  // namespace fwd
