// Layer 2 multicast routes and their outgoing lists.
#include "tables/l2mc/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

// Prints routes and outgoing-list entries from their physical form; leaves need only their `mli`,
// so a field list in `rows` serves instead of a function. `l2mc_printers` publishes the rows.
void snprintf__L2MC_DTR_STR(const lines<l2mc_route_st>& out) {
    using f = l2mc_route_st;
    out(f::use_route_hash, f::single_shg0_lc, f::per_lc_receivers, f::base_stats_ptr, f::fgid_shg2,
        f::route_hash, f::mgid, f::rep_ptr, f::fgid_shg1, f::single_shg0_xid, f::fgid_shg0);
}

void snprintf__L2MC_OL_ENTRY_STR(const lines<l2mc_ol_entry_st>& out) {
    using f = l2mc_ol_entry_st;
    out(f::global_xid, f::base_stats_ptr);
    out.heading("l2_olist:\n")(as("xid.raw", f::xid));
}

// Both `PLU_` rows borrow the route printer, so a change to it shows in three tables.
constexpr printer_row rows[] = {
    FIELDS(L2M4_SG_STR, f::mli),
    FIELDS(L2M6_SG_STR, f::mli),
    PRINTER(L2MC_DTR_STR),
    PRINTED_BY(PLU_L2M4_SG_STR, snprintf__L2MC_DTR_STR),
    PRINTED_BY(PLU_L2M6_SG_STR, snprintf__L2MC_DTR_STR),
    PRINTER(L2MC_OL_ENTRY_STR),
};

}  // namespace

constinit const printer_list l2mc_printers = rows;

}  // namespace fwd
