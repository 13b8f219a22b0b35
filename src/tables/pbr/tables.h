// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/pbr/logical.h"
#include "tables/pbr/physical.h"

namespace fwd {

inline constexpr mapping_row pbr_mappings[] = {
    bound<HVY_TID_PBR_IPV4_TCAM, PBR_STR>(40, -1, 174),
    bound<HVY_TID_PBR_MPLS_TCAM, PBR_STR>(20, -1, 174),
    bound<HVY_TID_PBR_IPV6_TCAM, PBR_STR>(80, -1, 174),
    bound_like<HVY_TID_PBR_FMT_0_TCAM, HVY_TID_PBR_IPV4_TCAM, PBR_STR>(40, -1, 174),
    bound_like<HVY_TID_PBR_FMT_4_TCAM, HVY_TID_PBR_IPV4_TCAM, PBR_STR>(80, -1, 174),
};

}  // namespace fwd
