// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/bridge/logical.h"
#include "tables/bridge/physical.h"

namespace fwd {

inline constexpr mapping_row bridge_mappings[] = {
    bound<HVY_TID_BD, BD_STR>(4, 84, 85),
    bound<HVY_TID_BD, BD_EXT_STR>(4, 84, 86),
    bound<HVY_TID_BD, BD_LEARN_COUNT_STR>(4, 84, 87),
    hashed<HVY_TID_L2_BRGMEM, L2_BRGMEM_STR>(91, 92, 93),
};

}  // namespace fwd
