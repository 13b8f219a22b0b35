// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/adjacency/logical.h"
#include "tables/adjacency/physical.h"
#include "tables/binding.h"

namespace fwd {

inline constexpr mapping_row adjacency_mappings[] = {
    bound<HVY_TID_NHINDEX, NHINDEX_STR>(4, 58, 59),
    bound<HVY_TID_RX_ADJ, RX_ADJ_STR>(4, 62, 63),
    bound<HVY_TID_TX_ADJ, TX_ADJ_STR>(4, 64, 65),
    bound<HVY_TID_TE_NH, TE_NH_ADJ_STR>(4, 72, 73),
};

}  // namespace fwd
