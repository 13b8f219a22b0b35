// Reverse-path checks: the interfaces that a strict check allows, and the sets of label paths.
#include "tables/print/printers.h"
#include "tables/rpf/physical.h"

namespace fwd {

namespace {

void snprintf__RPF_STRICT_STR(const lines<strict_rpf_uidb_list_st>& out) {
    using f = strict_rpf_uidb_list_st;
    out(f::loose_mode_fallback, f::coherency_always_1);
    out.text.write("Allowed Interfaces:\n");
    for (unsigned i = 0; i < f::max_interfaces; ++i)
        out.text.print("  uidb_idx: 0x{:04x}\n", out[f::uidb_index[i]]);
}

constexpr printer_row rows[] = {
    PRINTER(RPF_STRICT_STR),
    INDENTED_FIELDS(MPLS_RPF_STR, spaced_result_heading, f::rpf_bitmap),
};

}  // namespace

constinit const printer_list rpf_printers = rows;

}  // namespace fwd
