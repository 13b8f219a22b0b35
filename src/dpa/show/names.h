// Names on the command line, which may be given in either case.
#pragma once

#include <algorithm>
#include <string>

#include "tables/catalogue.h"
#include "tables/mapping.h"
#include "tables/names.h"

namespace fwd {

inline std::string upper_case(std::string name) {
    for (char& letter : name) letter = std::toupper(static_cast<unsigned char>(letter));
    return name;
}

// Null if there is none. Any of a table's names will do (tables/names.h).
inline const table_row* find_table(const std::string& name) { return table_named(name); }

// The first that the control plane's table is written into.
inline const table_row* find_table(u32 hvy_tid) {
    for (const table_row& table : catalogue)
        if (hvy_tid < HVY_TID_MAX && table.exists() && hvy_tid_of(table.struct_number) == hvy_tid)
            return &table;
    return nullptr;
}

inline constexpr std::string_view tcam_protocol_names[] = {"IPV4", "IPV6", "MPLS", "L2", "UNKNOWN"};

}  // namespace fwd
