// The debug flags, which switch each area's lines of the agent log, and the file that keeps them
// across restarts. The main thread sets them; any thread may read them.
#pragma once

#include <atomic>
#include <string_view>

#include "base/types.h"

namespace fwd {

enum class debug_area : u8 { table, hash, tcam, msg, intf, stats, qos, punt, inject };

struct debug_area_row {
    debug_area area;
    std::string_view name;  // in commands; with "_debug", in the flag file and the start-up section
    std::string_view title;
    std::string_view log_prefix;
};

inline constexpr debug_area_row debug_areas[] = {
    {debug_area::table, "table", "Table", "DPA_TBL: "},
    {debug_area::hash, "hash", "Hash", "DPA_HASH: "},
    {debug_area::tcam, "tcam", "TCAM", "DPA_TCAM: "},
    {debug_area::msg, "msg", "Message", "DPA_MSG: "},
    {debug_area::intf, "intf", "Interface", "DPA_INTF: "},
    {debug_area::stats, "stats", "Stats", "DPA_STATS :"},
    {debug_area::qos, "qos", "QoS", "DPA_QOS: "},
    {debug_area::punt, "punt", "Punt", "DPA_PUNT: "},
    {debug_area::inject, "inject", "Inject", "DPA_INJECT: "},
};

constexpr const debug_area_row& debug_area_info(debug_area area) { return debug_areas[size_t(area)]; }

namespace detail {
extern std::atomic<int> debug_flags[std::size(debug_areas)];
}

FWD_INLINE bool debug_on(debug_area area) {
    return detail::debug_flags[size_t(area)].load(std::memory_order_relaxed) != 0;
}

// Sets a flag and rewrites the flag file.
void set_dpa_debug(debug_area area, bool on);

// The table flag can be narrowed to one control-plane table, and to one entry of it.
struct table_debug_selector {
    static constexpr u32 all_tables = 165;  // or any id above
    static constexpr int all_entries = -1;

    u32 hvy_tid = all_tables;
    int entry = all_entries;
};

void set_dpa_debug_table(bool on, table_debug_selector selector = {});
table_debug_selector dpa_table_debug_selector();
bool dpa_table_debug(u32 table_id, int entry);

// Takes the flags from the flag file.
void dpa_debug_init();

}  // namespace fwd
