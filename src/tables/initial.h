// What the tables hold before the control plane has written anything.
#pragma once

#include <vector>

#include "tables/policer/convert.h"

namespace fwd {

inline constexpr size_t table_pattern_bytes = 16;

// For a TABLE_INIT_DATA table, the image of the whole table. For a TABLE_INIT_PATTERN table, one entry,
// whose first table_pattern_bytes are to be repeated. Empty for every other table.
std::vector<u8> table_init_data(str_numbers_en number,
                                const policer_context& context = local_policer_context());

}  // namespace fwd
