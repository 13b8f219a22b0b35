// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/srv6/logical.h"
#include "tables/srv6/physical.h"

namespace fwd {

inline constexpr table_row srv6_tables[] = {
    DIRECT_TABLE(SRV6_SIDA_STR, HVY_TID_SRV6_SIDA, TABLE, 24BIT, 1, NONE, 4, 2097152, 0, 1),
    DIRECT_TABLE(SRV6_GLB_ENCAP_STR, HVY_TID_SRV6_GLB_ENCAP, TABLE, C_STATIC, 1, NONE, 1, 2, 0x6543310, 1),
};

inline constexpr mapping_row srv6_mappings[] = {
    bound<HVY_TID_SRV6_SIDA, SRV6_SIDA_STR>(286, 287),
    bound<HVY_TID_SRV6_GLB_ENCAP, SRV6_GLB_ENCAP_STR>(288, 289),
};

}  // namespace fwd
