// Names on the command line, which may be given in either case.
#pragma once

#include <algorithm>
#include <string>

#include "tables/catalogue.h"
#include "tables/mapping.h"

namespace fwd {

inline std::string upper_case(std::string name) {
    for (char& letter : name) letter = std::toupper(static_cast<unsigned char>(letter));
    return name;
}

// Null if there is none.
inline const table_row* find_table(const std::string& name) {
    const auto table = std::ranges::find(catalogue, upper_case(name), &table_row::name);
    return table == catalogue.end() ? nullptr : &*table;
}

// The first that the control plane's table is written into.
inline const table_row* find_table(u32 hvy_tid) {
    for (const table_row& table : catalogue)
        if (hvy_tid < HVY_TID_MAX && table.exists() && hvy_tid_of(table.struct_number) == hvy_tid)
            return &table;
    return nullptr;
}

inline constexpr std::string_view tcam_protocol_names[] = {"IPV4", "IPV6", "MPLS", "L2", "UNKNOWN"};

}  // namespace fwd
