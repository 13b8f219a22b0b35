// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/srv6/logical.h"
#include "tables/srv6/physical.h"

namespace fwd {

inline constexpr mapping_row srv6_mappings[] = {
    bound<HVY_TID_SRV6_SIDA, SRV6_SIDA_STR>(4, 286, 287),
    bound<HVY_TID_SRV6_GLB_ENCAP, SRV6_GLB_ENCAP_STR>(1, 288, 289),
};

}  // namespace fwd
