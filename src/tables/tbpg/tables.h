// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/tbpg/logical.h"
#include "tables/tbpg/physical.h"

namespace fwd {

inline constexpr mapping_row tbpg_mappings[] = {
    bound<HVY_TID_TBPG_ANCHOR, TBPG_ANCHOR_STR>(4, 31, 151),
    bound<HVY_TID_TBPG_BITMAPS, TBPG_BITMAP_STR>(4, 152, 153),
    bound<HVY_TID_TBPG_SESSION, TBPG_SESSION_CTRL_STR>(4, 154, 155),
};

}  // namespace fwd
