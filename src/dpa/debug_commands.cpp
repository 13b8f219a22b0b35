// The commands that switch the log's areas on and off.
#include <algorithm>
#include <tuple>

#include "base/log.h"
#include "dpa/show/names.h"
#include "host/cli.h"
#include "tables/catalogue.h"
#include "tables/mapping.h"

namespace fwd {

namespace {

// Reads "on" or "off" and hands it to `set`.
maybe_error on_or_off(unformat_input_t& in, auto set) {
    const bool on = in.match("on");
    if (!on && !in.match("off")) return in.unknown();
    if (const auto error = in.expect_end()) return error;
    set(on);
    return {};
}

template <debug_area Area>
cli_command area_command() {
    const std::string path = fmt::format("debug dpa {}", debug_area_info(Area).name);
    return {path, path + " (on | off)",
            [](auto& in, auto&) { return on_or_off(in, [](bool on) { set_dpa_debug(Area, on); }); }};
}

maybe_error debug_dpa_all(unformat_input_t& in, cli_output&) {
    return on_or_off(in, [](bool on) {
        set_dpa_debug_table(on);
        for (const debug_area_row& row : debug_areas) set_dpa_debug(row.area, on);
    });
}

maybe_error debug_dpa_table(unformat_input_t& in, cli_output&) {
    std::string name;
    if (unformat_input_t(in).match("on entry"))
        return failure("entry picks an entry of one table: give name TABLE before it");
    if (!in.match("on name", name)) return on_or_off(in, [](bool on) { set_dpa_debug_table(on); });

    const table_row* const table = find_table(name);
    if (!table) return failure("unknown table name {}", upper_case(name));

    table_debug_selector selector{.hvy_tid = hvy_tid_of(table->struct_number)};
    std::ignore = in.match("entry", selector.entry);
    if (const auto error = in.expect_end()) return error;
    set_dpa_debug_table(true, selector);
    return {};
}

maybe_error debug_dpa_log_console(unformat_input_t& in, cli_output&) {
    return on_or_off(in, [](bool on) { dpa_log_console = on; });
}

std::string selected_table_text() {
    const auto [hvy_tid, entry] = dpa_table_debug_selector();
    for (const table_row& table : catalogue) {
        if (hvy_tid >= HVY_TID_MAX || hvy_tid_of(table.struct_number) != hvy_tid) continue;
        return entry < 0 ? fmt::format(" {}", table.name) : fmt::format(" {} on entry {}", table.name, entry);
    }
    return {};
}

maybe_error show_dpa_debug(unformat_input_t&, cli_output& out) {
    out.line("DPA debug settings:");
    for (const debug_area_row& row : debug_areas)
        out.line("{:<17}{}{}", fmt::format("{} debug:", row.title), debug_on(row.area) ? "on" : "off",
                 row.area == debug_area::table ? selected_table_text() : "");
    return {};
}

const cli_command commands[] = {
    area_command<debug_area::hash>(),
    area_command<debug_area::tcam>(),
    area_command<debug_area::msg>(),
    area_command<debug_area::intf>(),
    area_command<debug_area::stats>(),
    area_command<debug_area::qos>(),
    area_command<debug_area::punt>(),
    area_command<debug_area::inject>(),
    {"debug dpa table", "debug dpa table (on | off) [name <table-name>] [entry <index>]", debug_dpa_table},
    {"debug dpa all", "debug dpa all (on | off)", debug_dpa_all},
    {"debug dpa log console", "debug dpa log console (on | off)", debug_dpa_log_console},
    {"show dpa debug", "show dpa debug", show_dpa_debug},
};

}  // namespace

}  // namespace fwd
