// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/tbpg/logical.h"
#include "tables/tbpg/physical.h"

namespace fwd {

inline constexpr table_row tbpg_tables[] = {
    DIRECT_TABLE(TBPG_ANCHOR_STR, HVY_TID_TBPG_ANCHOR, TABLE, C_STATIC, 3, NONE, 4, 128, 0x63aac20, 0),
    DIRECT_TABLE(TBPG_BITMAP_STR, HVY_TID_TBPG_BITMAPS, TABLE, UC_HEAP, 3, NONE, 4, 4096, 0x1291f000, 0),
    DIRECT_TABLE(TBPG_SESSION_CTRL_STR, HVY_TID_TBPG_SESSION, TABLE, UC_HEAP, 3, NONE, 4, 524288, 0x1291f000,
                 0),
};

inline constexpr mapping_row tbpg_mappings[] = {
    bound<HVY_TID_TBPG_ANCHOR, TBPG_ANCHOR_STR>(31, 151),
    bound<HVY_TID_TBPG_BITMAPS, TBPG_BITMAP_STR>(152, 153),
    bound<HVY_TID_TBPG_SESSION, TBPG_SESSION_CTRL_STR>(154, 155),
};

}  // namespace fwd
