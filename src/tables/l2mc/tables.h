// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/l2mc/logical.h"
#include "tables/l2mc/physical.h"

namespace fwd {

inline constexpr mapping_row l2mc_mappings[] = {
    hashed<HVY_TID_L2MC_OL_ENTRY, L2MC_OL_ENTRY_STR>(211, 212, 213),
    bound<HVY_TID_L2MC_DTR, L2MC_DTR_STR>(4, 214, 215),
    hashed<HVY_TID_L2M4_SG, L2M4_SG_STR>(216, 217, 218),
    hashed<HVY_TID_L2M6_SG, L2M6_SG_STR>(219, 220, 221),
};

}  // namespace fwd
