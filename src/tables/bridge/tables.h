// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/bridge/logical.h"
#include "tables/bridge/physical.h"
#include "tables/xid/logical.h"

namespace fwd {

inline constexpr table_row bridge_tables[] = {
    DIRECT_TABLE(XID_LEARN_COUNT_STR, HVY_TID_XID_LEARN_COUNT, TABLE, C_HEAP, 3, ZERO, 4, 393216, 0x8c02000,
                 0),
    DIRECT_TABLE(BD_STR, HVY_TID_BD, TABLE, C_STATIC, 2, ZERO, 4, 65536, 0x4534c20, 1),
    DIRECT_TABLE(BD_EXT_STR, HVY_TID_BD, TABLE, C_STATIC, 2, ZERO, 4, 65536, 0x4734c20, 1),
    DIRECT_TABLE(BD_LEARN_COUNT_STR, HVY_TID_BD, TABLE, C_STATIC, 2, ZERO, 4, 65536, 0x4934c20, 0),
    with_hash(HASHED_TABLE(L2_BRGMEM_STR, HVY_TID_L2_BRGMEM, C_HEAP_HASH, 3, NONE, 393216, 0x9000000, 0), 42,
              HASH_48B_TO_32B, 16, 0x6ac46f8),
};

inline constexpr mapping_row bridge_mappings[] = {
    bound<HVY_TID_BD, BD_STR>(84, 85),
    bound<HVY_TID_BD, BD_EXT_STR>(84, 86),
    bound<HVY_TID_BD, BD_LEARN_COUNT_STR>(84, 87),
    hashed<HVY_TID_L2_BRGMEM, L2_BRGMEM_STR>(91, 92, 93),
};

}  // namespace fwd
