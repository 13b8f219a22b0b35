// The rows of the catalogue: the families' and those of the tables that belong to none. table_row.h says
// what the columns mean, and catalogue.h reads them. Every value is part of the format of table memory.
#pragma once

#include <span>

#include "tables/families.h"
#include "tables/unbound_tables.h"

namespace fwd::detail {

#define TABLES(family) family##_tables,
inline constexpr std::span<const table_row> table_rows[] = {FWD_TABLE_FAMILIES(TABLES) unbound_tables};
#undef TABLES

}  // namespace fwd::detail
