// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/ipmc/logical.h"
#include "tables/ipmc/physical.h"

namespace fwd {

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
