// The rows of the catalogue: the families' and those of the tables that belong to none. table_row.h says
// what the columns mean, and catalogue.h reads them. Every value is part of the format of table memory.
#pragma once

#include <array>
#include <span>

#include "tables/families.h"
#include "tables/unbound_tables.h"

namespace fwd::detail {

#define TABLES(family) family##_tables,
inline constexpr std::span<const table_row> table_rows[] = {FWD_TABLE_FAMILIES(TABLES) unbound_tables};
#undef TABLES

// Whether no table number has rows in two lists, or twice in one: the catalogue would keep only the last.
constexpr bool each_number_has_one_row(std::span<const std::span<const table_row>> lists) {
    std::array<u8, HVX_MAX_STRUCTURES> rows{};
    for (const auto list : lists)
        for (const table_row& row : list)
            if (row.struct_number >= HVX_MAX_STRUCTURES || rows[row.struct_number]++ != 0) return false;
    return true;
}

}  // namespace fwd::detail
