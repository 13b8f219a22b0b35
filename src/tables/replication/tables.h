// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/replication/logical.h"
#include "tables/replication/physical.h"

namespace fwd {

inline constexpr table_row replication_tables[] = {
    DIRECT_TABLE(REPNODE_IPM4_STR, HVY_TID_REPNODE_IPM4, TABLE, UC_HEAP, 2, NONE, 4, 524288, 0x1291f000, 0),
    DIRECT_TABLE(REPNODE_IPM6_STR, HVY_TID_REPNODE_IPM6, TABLE, UC_HEAP, 2, NONE, 4, 524288, 0x1291f000, 0),
    DIRECT_TABLE(REPNODE_P2MP_STR, HVY_TID_REPNODE_P2MP, TABLE, UC_HEAP, 2, NONE, 4, 524288, 0x1291f000, 0),
    DIRECT_TABLE(REPNODE_L2MC_STR, HVY_TID_REPNODE_L2MC, TABLE, UC_HEAP, 2, NONE, 4, 524288, 0x1291f000, 0),
    DIRECT_TABLE(REPNODE_L2FL_STR, HVY_TID_REPNODE_L2FL, TABLE, UC_HEAP, 2, NONE, 4, 524288, 0x1291f000, 0),
    with_hash(HASHED_TABLE(P2MP_MPLS_OLE_STR, HVY_TID_P2MP_MPLS_LPBCK, UC_HEAP_HASH, 3, NONE, 32768, 0, 0),
              44, HASH_48B_TO_32B, 16, 0x74cc738),
};

inline constexpr mapping_row replication_mappings[] = {
    bound<HVY_TID_REPNODE_IPM4, REPNODE_IPM4_STR>(94, 95),
    bound<HVY_TID_REPNODE_IPM6, REPNODE_IPM6_STR>(96, 97),
    bound<HVY_TID_REPNODE_P2MP, REPNODE_P2MP_STR>(98, 99),
    bound<HVY_TID_REPNODE_L2MC, REPNODE_L2MC_STR>(100, 101),
    bound<HVY_TID_REPNODE_L2FL, REPNODE_L2FL_STR>(102, 103),
    hashed<HVY_TID_P2MP_MPLS_LPBCK, P2MP_MPLS_OLE_STR>(193, 194, 195),
};

}  // namespace fwd
