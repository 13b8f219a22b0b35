// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/punt/logical.h"
#include "tables/punt/lpts.h"
#include "tables/punt/physical.h"

namespace fwd {

inline constexpr mapping_row punt_mappings[] = {
    hashed<HVY_TID_LPTS_HASH, LPTS_HASH_STR>(19, 20, 21),
    bound<HVY_TID_PUNT_REASON, PUNT_REASON_STR>(4, 107, 108),
    bound<HVY_TID_LPTS_KEY_SEL, LPTS_KEY_SEL_STR>(4, 31, 210),
};

}  // namespace fwd
