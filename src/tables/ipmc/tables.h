// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/ipmc/logical.h"
#include "tables/ipmc/physical.h"

namespace fwd {

inline constexpr table_row ipmc_tables[] = {
    HASHED_TABLE(IPM4_OLE_STR, HVY_TID_IPM4_OLE, UC_HEAP_HASH, 3, NONE, 131072, 0, 0),
    HASHED_TABLE(IPM6_OLE_STR, HVY_TID_IPM6_OLE, UC_HEAP_HASH, 3, NONE, 131072, 0, 0),
    DIRECT_TABLE(IPM4_NODE_STR, HVY_TID_IPM4_ROUTE, TABLE, UC_HEAP, 1, NONE, 4, 131072, 0x1291f000, 1),
    DIRECT_TABLE(IPM6_NODE_STR, HVY_TID_IPM6_ROUTE, TABLE, UC_HEAP, 1, NONE, 4, 131072, 0x1291f000, 1),
    with_slot(HASHED_TABLE(IPM4_SG_STR, HVY_TID_IPM4_SG, C_HEAP_HASH, 3, NONE, 131072, 0x9000000, 0), 4),
    with_slot(HASHED_TABLE(IPM6_SG_STR, HVY_TID_IPM6_SG, C_HEAP_HASH, 3, NONE, 131072, 0x9000000, 0), 4),
    HASHED_TABLE(IPM4_BIDIR_STR, HVY_TID_IPM4_BIDIR, UC_HEAP_HASH, 3, NONE, 131072, 0, 0),
    HASHED_TABLE(IPM6_BIDIR_STR, HVY_TID_IPM6_BIDIR, UC_HEAP_HASH, 3, NONE, 131072, 0, 0),
    HASHED_TABLE(MOFRR_WD_STR, HVY_TID_MOFRR_WD_CNTR, UC_HEAP_HASH, 3, NONE, 4096, 0, 0),
};

inline constexpr mapping_row ipmc_mappings[] = {
    hashed<HVY_TID_IPM4_OLE, IPM4_OLE_STR>(125, 126, 127),
    hashed<HVY_TID_IPM6_OLE, IPM6_OLE_STR>(128, 129, 130),
    bound<HVY_TID_IPM4_ROUTE, IPM4_NODE_STR>(4, 131, 132),
    bound<HVY_TID_IPM6_ROUTE, IPM6_NODE_STR>(4, 133, 134),
    hashed<HVY_TID_IPM4_SG, IPM4_SG_STR>(135, 136, 137),
    hashed<HVY_TID_IPM6_SG, IPM6_SG_STR>(138, 139, 140),
    hashed<HVY_TID_IPM4_BIDIR, IPM4_BIDIR_STR>(141, 142, 143),
    hashed<HVY_TID_IPM6_BIDIR, IPM6_BIDIR_STR>(141, 144, 145),
    hashed<HVY_TID_MOFRR_WD_CNTR, MOFRR_WD_STR>(190, 191, 192),
};

}  // namespace fwd
