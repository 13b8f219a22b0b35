// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/leaf/logical.h"
#include "tables/leaf/physical.h"

namespace fwd {

inline constexpr table_row leaf_tables[] = {
    DIRECT_TABLE(IP_LEAF_STR, HVY_TID_IP_LEAF, TABLE, 24BIT, 1, NONE, 4, 6291968, 0, 1),
    DIRECT_TABLE(MPLS_LEAF_STR, HVY_TID_LABEL_UFIB, TABLE, UC_STATIC, 1, PATTERN, 4, 2097152, 0xcb327a0, 0),
    DIRECT_TABLE(L2VPN_LDI_STR, HVY_TID_L2VPN_LDI, TABLE, 24BIT, 1, NONE, 4, 32768, 0, 1),
    with_hash(HASHED_TABLE(IPV6_LL_STR, HVY_TID_IPV6_LINK_LOCAL, UC_HEAP_HASH, 1, NONE, 512, 0, 0), 35,
              HASH_160B_TO_32B, 24, 0x7736738),
    not_in_use(TABLE_ROW(PLU_IPV4_LEAF_STR, PLU, PLU_L3, 1, NONE, 8, 0, 124, 32, 32, 0, 0, 0)),
    not_in_use(TABLE_ROW(PLU_IPV6_LEAF_STR, PLU, PLU_L3, 1, NONE, 20, 0, 124, 32, 32, 0, 0, 0)),
    not_in_use(TABLE_ROW(PLU_IPV6_LL_LEAF_STR, PLU, PLU_L3, 1, NONE, 20, 0, 124, 32, 32, 0, 0, 0)),
};

inline constexpr mapping_row leaf_mappings[] = {
    bound<HVY_TID_IP_LEAF, IP_LEAF_STR>(39, 40),
    bound<HVY_TID_LABEL_UFIB, MPLS_LEAF_STR>(41, 42),
    bound<HVY_TID_L2VPN_LDI, L2VPN_LDI_STR>(60, 61),
    hashed<HVY_TID_IPV6_LINK_LOCAL, IPV6_LL_STR>(233, 234, 235),
    unbound<HVY_TID_PLU_IPV4_LEAF, PLU_IPV4_LEAF_STR>(258, 259),
    unbound<HVY_TID_PLU_IPV6_LEAF, PLU_IPV6_LEAF_STR>(260, 261),
    unbound<HVY_TID_PLU_IPV6_LL_LEAF, PLU_IPV6_LL_LEAF_STR>(262, 263),
};

}  // namespace fwd
