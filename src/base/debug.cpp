#include "base/debug.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "base/clock.h"
#include "base/files.h"
#include "base/log.h"

namespace fwd {

std::atomic<int> detail::debug_flags[std::size(debug_areas)];

namespace {

constexpr std::string_view debug_file = "/root/dpa_debug.conf";

table_debug_selector table_selector;

std::atomic<int>& flag(debug_area area) { return detail::debug_flags[size_t(area)]; }

void write_debug_file() {
    std::ofstream file(rooted_path_for_writing(debug_file));
    file << fmt::format("# DPA debug config written at: {}\n", time_of_day_text(wall_clock_ns()));
    for (const auto& row : debug_areas)
        file << fmt::format("{}_debug\t{}\n", row.name, flag(row.area).load());
}

}  // namespace

void set_dpa_debug(debug_area area, bool on) {
    flag(area) = on;
    write_debug_file();
}

void set_dpa_debug_table(bool on, table_debug_selector selector) {
    table_selector = selector;
    set_dpa_debug(debug_area::table, on);
}

table_debug_selector dpa_table_debug_selector() { return table_selector; }

bool dpa_table_debug(u32 table_id, int entry) {
    if (!debug_on(debug_area::table)) return false;
    if (table_selector.hvy_tid >= table_debug_selector::all_tables) return true;
    return table_id == table_selector.hvy_tid &&
           (table_selector.entry == table_debug_selector::all_entries || table_selector.entry == entry);
}

void dpa_debug_init() {
    std::ifstream file(rooted_path(debug_file));
    if (!file) return log_error("Unable to read debug file: {} error: {:#x}\n", debug_file, errno);

    for (std::string line, word; std::getline(file, line);) {
        int value;
        if (!(std::istringstream(line) >> word >> value)) continue;
        for (const auto& row : debug_areas)
            if (word.starts_with(fmt::format("{}_debug", row.name))) flag(row.area) = value;
    }
}

}  // namespace fwd
