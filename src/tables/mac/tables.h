// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/mac/logical.h"
#include "tables/mac/physical.h"

namespace fwd {

inline constexpr mapping_row mac_mappings[] = {
    hashed<HVY_TID_L2_SMAC, L2_SMAC_STR>(88, 89, 90),
    bound<HVY_TID_L2_MBX_NP_TO_HOST, L2_MBX_NP_TO_HOST_STR>(4, 31, 257),
    bound<HVY_TID_L2_MBX_HOST_TO_NP, L2_MBX_HOST_TO_NP_STR>(4, 31, 256),
};

}  // namespace fwd
