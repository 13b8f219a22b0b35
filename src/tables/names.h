// The one name of each table, as commands, logs and fwdcp give it: the catalogue's ("IP_LEAF_STR"). Commands
// also take it in either case, without "_STR", or as the control plane's table that writes it
// ("HVY_TID_IP_LEAF").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "tables/catalogue.h"
#include "tables/mapping.h"

namespace fwd {

// A control-plane table goes by the first physical table that it writes; one that writes none, by its own
// name.
inline std::string_view table_name(u32 hvy_tid) {
    const auto mappings = mappings_of(hvy_tid);
    if (!mappings.empty())
        if (const table_row& table = table_of(mappings.front().attr_info.str_id); table.exists())
            return table.name;
    return hvy_tid_name(hvy_tid);
}

// Null if no table goes by it.
inline const table_row* table_named(std::string_view name) {
    std::string upper(name);
    for (char& letter : upper) letter = std::toupper(static_cast<unsigned char>(letter));
    for (const std::string& wanted : {upper, upper + "_STR"})
        for (const table_row& table : catalogue)
            if (table.exists() && table.name == wanted) return &table;
    for (u32 tid = 0; tid < HVY_TID_MAX; ++tid)
        if (hvy_tid_name(tid) == upper && !mappings_of(tid).empty())
            if (const table_row& table = table_of(mappings_of(tid).front().attr_info.str_id); table.exists())
                return &table;
    return nullptr;
}

// Where the start-up file sizes a table: `lite` gives a table whose region it shares a smaller region.
inline std::optional<std::string> sizing_setting(const table_row& table) {
    if (table_index_bound(table.struct_number, true) >= table_index_bound(table.struct_number, false))
        return std::nullopt;
    return fmt::format("`lite` in `agent` gives {} {} entries, and {} without it", table.name,
                       table_index_bound(table.struct_number, true),
                       table_index_bound(table.struct_number, false));
}

}  // namespace fwd
