// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/rpf/logical.h"
#include "tables/rpf/physical.h"

namespace fwd {

inline constexpr mapping_row rpf_mappings[] = {
    bound<HVY_TID_RPF_STRICT, RPF_STRICT_STR>(4, 74, 75),
    hashed<HVY_TID_LABEL_RPF, MPLS_RPF_STR>(76, 77, 78),
    hashed<HVY_TID_IPM4_NRPF, IPM4_NRPF_STR>(146, 147, 148),
    hashed<HVY_TID_IPM6_NRPF, IPM6_NRPF_STR>(146, 149, 150),
};

}  // namespace fwd
