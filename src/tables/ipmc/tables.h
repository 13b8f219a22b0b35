// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/ipmc/logical.h"
#include "tables/ipmc/physical.h"

namespace fwd {

inline constexpr table_row ipmc_tables[] = {
    with_hash(HASHED_TABLE(IPM4_OLE_STR, HVY_TID_IPM4_OLE, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 39,
              HASH_48B_TO_32B, 16, 0x6f44738),
    with_hash(HASHED_TABLE(IPM6_OLE_STR, HVY_TID_IPM6_OLE, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 40,
              HASH_48B_TO_32B, 16, 0x6fc4738),
    DIRECT_TABLE(IPM4_NODE_STR, HVY_TID_IPM4_ROUTE, TABLE, UC_HEAP, 1, NONE, 4, 131072, 0x1291f000, 1),
    DIRECT_TABLE(IPM6_NODE_STR, HVY_TID_IPM6_ROUTE, TABLE, UC_HEAP, 1, NONE, 4, 131072, 0x1291f000, 1),
    with_slot(
        with_hash(HASHED_TABLE(IPM4_SG_STR, HVY_TID_IPM4_SG, C_HEAP_HASH, 3, NONE, 131072, 0x9000000, 0), 6,
                  HASH_80B_TO_32B, 12, 0x7044738),
        4),
    with_slot(
        with_hash(HASHED_TABLE(IPM6_SG_STR, HVY_TID_IPM6_SG, C_HEAP_HASH, 3, NONE, 131072, 0x9000000, 0), 8,
                  HASH_272B_TO_32B, 44, 0x70c4738),
        4),
    with_hash(HASHED_TABLE(IPM4_BIDIR_STR, HVY_TID_IPM4_BIDIR, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 45,
              HASH_48B_TO_32B, 16, 0x7144738),
    with_hash(HASHED_TABLE(IPM6_BIDIR_STR, HVY_TID_IPM6_BIDIR, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 46,
              HASH_48B_TO_32B, 16, 0x71c4738),
    with_hash(HASHED_TABLE(MOFRR_WD_STR, HVY_TID_MOFRR_WD_CNTR, UC_HEAP_HASH, 3, NONE, 4096, 0, 0), 20,
              HASH_64B_TO_32B, 16, 0x74c8738),
    not_in_use(TABLE_ROW(PLU_IPM4_SG_STR, PLU, PLU_L3, 1, NONE, 12, 0, 84, 32, 32, 0, 0, 0)),
    not_in_use(TABLE_ROW(PLU_IPM6_SG_STR, PLU, PLU_L3, 1, NONE, 34, 0, 84, 32, 32, 0, 0, 0)),
};

inline constexpr mapping_row ipmc_mappings[] = {
    hashed<HVY_TID_IPM4_OLE, IPM4_OLE_STR>(125, 126, 127),
    hashed<HVY_TID_IPM6_OLE, IPM6_OLE_STR>(128, 129, 130),
    bound<HVY_TID_IPM4_ROUTE, IPM4_NODE_STR>(131, 132),
    bound<HVY_TID_IPM6_ROUTE, IPM6_NODE_STR>(133, 134),
    hashed<HVY_TID_IPM4_SG, IPM4_SG_STR>(135, 136, 137),
    hashed<HVY_TID_IPM6_SG, IPM6_SG_STR>(138, 139, 140),
    hashed<HVY_TID_IPM4_BIDIR, IPM4_BIDIR_STR>(141, 142, 143),
    hashed<HVY_TID_IPM6_BIDIR, IPM6_BIDIR_STR>(141, 144, 145),
    hashed<HVY_TID_MOFRR_WD_CNTR, MOFRR_WD_STR>(190, 191, 192),
    unbound<HVY_TID_PLU_IPM4_SG, PLU_IPM4_SG_STR>(264, 265),
    unbound<HVY_TID_PLU_IPM6_SG, PLU_IPM6_SG_STR>(266, 267),
};

}  // namespace fwd
