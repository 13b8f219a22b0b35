// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/subscriber/logical.h"
#include "tables/subscriber/physical.h"

namespace fwd {

inline constexpr mapping_row subscriber_mappings[] = {
    hashed<HVY_TID_PPOE, PPPOE_STR>(50, 51, 52),
    hashed<HVY_TID_L2TP, L2TP_STR>(53, 54, 55),
    hashed<HVY_TID_IPOE, IPOE_STR>(280, 281, 282),
};

}  // namespace fwd
