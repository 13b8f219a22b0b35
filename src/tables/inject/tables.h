// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/inject/logical.h"
#include "tables/inject/physical.h"

namespace fwd {

inline constexpr table_row inject_tables[] = {
    DIRECT_TABLE(RMI_MCB_STR, HVY_TID_RMI_MCB, TABLE, C_STATIC, 3, ZERO, 1, 16, 0x6411a50, 0),
    with_hash(HASHED_TABLE(PRRT_PIT_STR, HVY_TID_PRRT_PIT, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 18,
              HASH_64B_TO_32B, 16, 0x752c738),
};

inline constexpr mapping_row inject_mappings[] = {
    bound<HVY_TID_RMI_MCB, RMI_MCB_STR>(171, 172),
    hashed<HVY_TID_PRRT_PIT, PRRT_PIT_STR>(201, 202, 203),
};

}  // namespace fwd
