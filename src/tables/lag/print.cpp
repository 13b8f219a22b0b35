// Bundles, their members and their control protocols.
#include "tables/lag/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

// A row of the bundle's members. The last column is the number of queues over which the member spreads.
void snprintf__LAG_STR(const lines<lag_mem_info_fields_st>& out) {
    using f = lag_mem_info_fields_st;
    constexpr u32 lbe = 1 << 11, lbsz = 1 << 10;
    const u32 encoded = out[f::vqi_voq];
    const u32 vqi = encoded & lbe ? encoded & ~(lbe | lbsz) : encoded;
    const int queues = !(encoded & lbe) ? 0 : encoded & lbsz ? 8 : 4;
    out.text.print("{:4} {:6} {:6} {:6} {:8}\n", out[f::lag_selector], out[f::np_local], vqi,
                   out[f::np_port_id], queues);
}

void snprintf__LAG_INFO_STR(const lines<lag_tbl_info_fields_st>& out) {
    using f = lag_tbl_info_fields_st;
    out.text.print("  0x{:08x}             {:4}        {:1}\n", out[f::global_mem_base_ptr],
                   out[f::num_members_global], out[f::truncate_hash]);
}

constexpr printer_row rows[] = {
    PRINTER(LAG_STR),
    PRINTER(LAG_INFO_STR),
    INDENTED_FIELDS(PROT_LAG_STR, spaced_result_heading, f::c3_header_ver, f::multicast_flag, f::fgid_or_sfp,
                    f::multicast_group, f::app_id),
};

}  // namespace

constinit const printer_list lag_printers = rows;

}  // namespace fwd
