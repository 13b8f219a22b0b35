// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/leaf/logical.h"
#include "tables/leaf/physical.h"

namespace fwd {

inline constexpr mapping_row leaf_mappings[] = {
    bound<HVY_TID_IP_LEAF, IP_LEAF_STR>(4, 39, 40),
    bound<HVY_TID_LABEL_UFIB, MPLS_LEAF_STR>(4, 41, 42),
    bound<HVY_TID_L2VPN_LDI, L2VPN_LDI_STR>(4, 60, 61),
    hashed<HVY_TID_IPV6_LINK_LOCAL, IPV6_LL_STR>(233, 234, 235),
};

}  // namespace fwd
