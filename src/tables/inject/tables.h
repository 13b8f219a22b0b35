// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/inject/logical.h"
#include "tables/inject/physical.h"

namespace fwd {

inline constexpr mapping_row inject_mappings[] = {
    bound<HVY_TID_RMI_MCB, RMI_MCB_STR>(1, 171, 172),
    hashed<HVY_TID_PRRT_PIT, PRRT_PIT_STR>(201, 202, 203),
};

}  // namespace fwd
