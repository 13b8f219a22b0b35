// Punt reasons, and the flows of local packet transport.
#include "tables/print/printers.h"
#include "tables/punt/lpts.h"
#include "tables/punt_reasons.h"

namespace fwd {

namespace {

void print_punt_entry(const lines<punt_reason_entry_st>& out) {
    using f = punt_reason_entry_st;
    using d = punt_dest_info_st;
    out(f::npu_id, f::dmac_lsb, f::stream_id, f::dest_count, f::is_dynamic_stats, f::is_dynamic_policer,
        f::is_vital, f::check_ttl, f::min_ttl_allowed, f::lpts_action, f::lpts_listener_tag, f::flow_type,
        f::ip_tos, f::zero_policer, f::stats_index, f::policer_index);
    for (unsigned i = 0; i < f::dest_nodes.count; ++i) {
        out.text.print("  dest_nodes[{}]\n", i);
        const auto node = out.of(out[f::dest_nodes[i]]).under("    ");
        node(d::to_fabric, d::node_type);
        if (node[d::to_fabric])
            node(d::fabric::is_multicast, d::fabric::fgid_or_sfp);
        else
            node(d::ce::rack, d::ce::slot, d::ce::instance, d::ce::vlan_id);
    }
}

void snprintf__PUNT_REASON_STR(const lines<punt_reason_entry_st>& out, u32 reason) {
    out.text.print("Entry for {}\n", reason < MAX_PUNT_REASON ? punt_reasons[reason].name : "Out of Range");
    print_punt_entry(out.indented());
}

void snprintf__LPTS_HASH_STR(const lines<lpts_hash_result_t>& out) {
    print_punt_entry(out.heading(result_heading));
}

constexpr printer_row rows[] = {
    PRINTER(PUNT_REASON_STR),
    PRINTER(LPTS_HASH_STR),
    INDENTED_FIELDS(LPTS_KEY_SEL_STR, no_heading, f::next_sel_node, f::fields_mask, f::app_count),
};

}  // namespace

constinit const printer_list punt_printers = rows;

}  // namespace fwd
