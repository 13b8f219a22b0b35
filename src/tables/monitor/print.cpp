// Lawful intercept and port mirroring.
#include "tables/monitor/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

void snprintf__LI_MD_STR(const lines<li_md_st>& out) {
    using f = li_md_st;
    out(f::ccc_id, f::partial_checksum, f::tos, unswapped{f::src_ip}, unswapped{f::dest_ip}, f::dest_port);
    out.under("ipv6_dest_addr")(f::ipv6_dest_addr);
    out.under("ipv6_src_addr")(f::ipv6_src_addr);
}

constexpr printer_row rows[] = {
    PRINTER(LI_MD_STR),
    FIELDS(LI_STR, f::tb_stats_id, f::flags_valid, f::flags_match, f::is_v6_encap, f::li_md_index,
           f::stats_ace_id),
    INDENTED_FIELDS(SPAN_FWD_STR, result_heading, f::span_dxid, f::stats_ptr, f::span_dst_type,
                    f::partial_pkt_size),
};

}  // namespace

constinit const printer_list monitor_printers = rows;

}  // namespace fwd
