// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/pbr/logical.h"
#include "tables/pbr/physical.h"

namespace fwd {

inline constexpr table_row pbr_tables[] = {
    DIRECT_TABLE(PBR_STR, HVY_TID_PBR_IPV4_TCAM, TCAM, C_STATIC, 3, NONE, 40, 0, 0, 0),
};

inline constexpr mapping_row pbr_mappings[] = {
    lined<HVY_TID_PBR_IPV4_TCAM, PBR_STR>(40, -1, 174),
    lined<HVY_TID_PBR_MPLS_TCAM, PBR_STR>(20, -1, 174),
    lined<HVY_TID_PBR_IPV6_TCAM, PBR_STR>(80, -1, 174),
    lined_like<HVY_TID_PBR_FMT_0_TCAM, HVY_TID_PBR_IPV4_TCAM, PBR_STR>(40, -1, 174),
    lined_like<HVY_TID_PBR_FMT_4_TCAM, HVY_TID_PBR_IPV4_TCAM, PBR_STR>(80, -1, 174),
};

}  // namespace fwd
