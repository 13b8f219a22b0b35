// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/global/logical.h"
#include "tables/global/physical.h"

namespace fwd {

inline constexpr mapping_row global_mappings[] = {
    bound<HVY_TID_GLOBAL_REGISTER, GLOBAL_CFG_COP_REG_STR>(4, 31, 299),
    bound<HVY_TID_GLOBAL_CFG, GLOBAL_CFG_STR>(4, 37, 38),
};

}  // namespace fwd
