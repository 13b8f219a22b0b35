// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/replication/logical.h"
#include "tables/replication/physical.h"

namespace fwd {

inline constexpr mapping_row replication_mappings[] = {
    bound<HVY_TID_REPNODE_IPM4, REPNODE_IPM4_STR>(4, 94, 95),
    bound<HVY_TID_REPNODE_IPM6, REPNODE_IPM6_STR>(4, 96, 97),
    bound<HVY_TID_REPNODE_P2MP, REPNODE_P2MP_STR>(4, 98, 99),
    bound<HVY_TID_REPNODE_L2MC, REPNODE_L2MC_STR>(4, 100, 101),
    bound<HVY_TID_REPNODE_L2FL, REPNODE_L2FL_STR>(4, 102, 103),
    hashed<HVY_TID_P2MP_MPLS_LPBCK, P2MP_MPLS_OLE_STR>(193, 194, 195),
};

}  // namespace fwd
