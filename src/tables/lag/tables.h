// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/lag/logical.h"
#include "tables/lag/physical.h"

namespace fwd {

inline constexpr mapping_row lag_mappings[] = {
    bound<HVY_TID_LAG, LAG_STR>(4, 120, 121),
    bound<HVY_TID_LAG_INFO, LAG_INFO_STR>(4, 31, 122),
    bound<HVY_TID_RACK_TABLE, REMOTE_RACK_STR>(2, 123, 124),
    hashed<HVY_TID_PROT_LAG, PROT_LAG_STR>(204, 205, 206),
};

}  // namespace fwd
