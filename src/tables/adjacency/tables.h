// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/adjacency/logical.h"
#include "tables/adjacency/physical.h"
#include "tables/binding.h"

namespace fwd {

inline constexpr table_row adjacency_tables[] = {
    DIRECT_TABLE(NHINDEX_STR, HVY_TID_NHINDEX, TABLE, UC_STATIC, 2, PATTERN, 4, 524288, 0x10b327a0, 1),
    DIRECT_TABLE(RX_ADJ_STR, HVY_TID_RX_ADJ, TABLE, 24BIT, 1, NONE, 4, 131072, 0, 0),
    DIRECT_TABLE(TX_ADJ_STR, HVY_TID_TX_ADJ, TABLE, 24BIT, 2, NONE, 4, 131072, 0, 1),
    DIRECT_TABLE(TE_NH_ADJ_STR, HVY_TID_TE_NH, TABLE, 24BIT, 1, NONE, 4, 65536, 0, 1),
};

inline constexpr mapping_row adjacency_mappings[] = {
    bound<HVY_TID_NHINDEX, NHINDEX_STR>(58, 59),
    bound<HVY_TID_RX_ADJ, RX_ADJ_STR>(62, 63),
    bound<HVY_TID_TX_ADJ, TX_ADJ_STR>(64, 65),
    bound<HVY_TID_TE_NH, TE_NH_ADJ_STR>(72, 73),
};

}  // namespace fwd
