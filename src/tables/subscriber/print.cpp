// Subscriber sessions: L2TP, IPoE and PPPoE.
#include "tables/print/printers.h"
#include "tables/subscriber/physical.h"

namespace fwd {

namespace {

void snprintf__L2TP_STR(const lines<l2tp_sid_leaf_type>& session) {
    using f = l2tp_sid_leaf_type;
    const auto out = session.heading(result_heading);
    out(f::link_bundle, f::match, f::valid, f::set_tos, f::reflect_tos, f::reflect_df, f::set_df,
        f::rx_lag_hash_en, f::tcp_mss_adjust, f::remote_rack, f::ttl, f::output_uidb);
    out[f::link_bundle] ? out.heading("lag_id:\n")(f::lag_id) : out.heading("sfp:\n")(f::sfp);
    out(f::stats_ptr, f::tos, f::ip_checksum, f::lag_raw_hash, unswapped{f::lac_ip}, unswapped{f::lns_ip},
        f::src_port, f::table_id, f::lns_tunnel_id, f::lns_session_id);
}

void snprintf__IPOE_STR(const lines<ipoe_sub_phy_leaf_type>& out) {
    out.text.write(result_heading);
    out.text.print("  uidb_idx: 0x{:04x}\n", out[ipoe_sub_phy_leaf_type::uidb_index]);
}

constexpr printer_row rows[] = {
    PRINTER(L2TP_STR),
    PRINTER(IPOE_STR),
    INDENTED_FIELDS(PPPOE_STR, result_heading, f::sub_uidb),
};

}  // namespace

constinit const printer_list subscriber_printers = rows;

}  // namespace fwd
