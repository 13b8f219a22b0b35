// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/mac/logical.h"
#include "tables/mac/physical.h"

namespace fwd {

inline constexpr table_row mac_tables[] = {
    with_hash(HASHED_TABLE(L2_SMAC_STR, HVY_TID_L2_SMAC, C_STATIC, 2, ZERO, 524288, 0x4974c20, 0), 1,
              HASH_72B_TO_32B, 16, 0x6174c20, true, 0, 1000),
    DIRECT_TABLE(L2_MBX_HOST_TO_NP_STR, HVY_TID_L2_MBX_HOST_TO_NP, TABLE, C_STATIC, 2, ZERO, 4, 1024,
                 0x6533310, 0),
    DIRECT_TABLE(L2_MBX_NP_TO_HOST_STR, HVY_TID_L2_MBX_NP_TO_HOST, TABLE, C_STATIC, 3, ZERO, 4, 1024,
                 0x653b310, 0),
};

inline constexpr mapping_row mac_mappings[] = {
    hashed<HVY_TID_L2_SMAC, L2_SMAC_STR>(88, 89, 90),
    bound<HVY_TID_L2_MBX_NP_TO_HOST, L2_MBX_NP_TO_HOST_STR>(31, 257),
    bound<HVY_TID_L2_MBX_HOST_TO_NP, L2_MBX_HOST_TO_NP_STR>(31, 256),
};

}  // namespace fwd
