// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/l2mc/logical.h"
#include "tables/l2mc/physical.h"

namespace fwd {

inline constexpr table_row l2mc_tables[] = {
    with_hash(HASHED_TABLE(L2MC_OL_ENTRY_STR, HVY_TID_L2MC_OL_ENTRY, C_STATIC, 3, NONE, 131072, 0x6513310, 0),
              41, HASH_48B_TO_32B, 16, 0x75b4738),
    DIRECT_TABLE(L2MC_DTR_STR, HVY_TID_L2MC_DTR, TABLE, UC_STATIC, 3, NONE, 4, 131072, 0x1151e460, 1),
    with_slot(with_hash(HASHED_TABLE(L2M4_SG_STR, HVY_TID_L2M4_SG, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 10,
                        HASH_80B_TO_32B, 16, 0x7634738),
              16),
    with_slot(with_hash(HASHED_TABLE(L2M6_SG_STR, HVY_TID_L2M6_SG, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 11,
                        HASH_272B_TO_32B, 44, 0x76b4738),
              4),
    not_in_use(TABLE_ROW(PLU_L2M4_SG_STR, PLU, PLU_L3, 1, NONE, 40, 0, 92, 32, 32, 0, 0, 0)),
    not_in_use(TABLE_ROW(PLU_L2M6_SG_STR, PLU, PLU_L3, 1, NONE, 40, 0, 92, 32, 32, 0, 0, 0)),
};

inline constexpr mapping_row l2mc_mappings[] = {
    hashed<HVY_TID_L2MC_OL_ENTRY, L2MC_OL_ENTRY_STR>(211, 212, 213),
    bound<HVY_TID_L2MC_DTR, L2MC_DTR_STR>(214, 215),
    hashed<HVY_TID_L2M4_SG, L2M4_SG_STR>(216, 217, 218),
    hashed<HVY_TID_L2M6_SG, L2M6_SG_STR>(219, 220, 221),
    unbound<HVY_TID_PLU_L2M4_SG, PLU_L2M4_SG_STR>(268, 269),
    unbound<HVY_TID_PLU_L2M6_SG, PLU_L2M6_SG_STR>(270, 271),
};

}  // namespace fwd
