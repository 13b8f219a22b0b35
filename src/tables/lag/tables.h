// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/lag/logical.h"
#include "tables/lag/physical.h"

namespace fwd {

inline constexpr table_row lag_tables[] = {
    DIRECT_TABLE(LAG_STR, HVY_TID_LAG, TABLE, UC_HEAP, 2, NONE, 4, 262144, 0x1291f000, 0),
    DIRECT_TABLE(LAG_INFO_STR, HVY_TID_LAG_INFO, TABLE, C_STATIC, 1, ZERO, 4, 4096, 0x6396c20, 0),
    DIRECT_TABLE(REMOTE_RACK_STR, HVY_TID_RACK_TABLE, TABLE, C_STATIC, 3, NONE, 2, 512, 0x63a6c20, 0),
    with_hash(HASHED_TABLE(PROT_LAG_STR, HVY_TID_PROT_LAG, UC_HEAP_HASH, 3, NONE, 4096, 0, 0), 53,
              HASH_32B_TO_32B, 8, 0x75ac738),
};

inline constexpr mapping_row lag_mappings[] = {
    bound<HVY_TID_LAG, LAG_STR>(120, 121),
    bound<HVY_TID_LAG_INFO, LAG_INFO_STR>(31, 122),
    bound<HVY_TID_RACK_TABLE, REMOTE_RACK_STR>(123, 124),
    hashed<HVY_TID_PROT_LAG, PROT_LAG_STR>(204, 205, 206),
};

}  // namespace fwd
