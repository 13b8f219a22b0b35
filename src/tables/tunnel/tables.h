// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/tunnel/logical.h"
#include "tables/tunnel/physical.h"

namespace fwd {

inline constexpr mapping_row tunnel_mappings[] = {
    hashed<HVY_TID_GRE_QUAL, GRE_QUAL_STR>(207, 208, 209),
    bound<HVY_TID_GRE_ENCAP, GRE_ENCAP_STR>(4, 272, 273),
    hashed<HVY_TID_GRE_IFH2INDEX, GRE_IFH2INDEX_STR>(274, 275, 276),
    hashed<HVY_TID_VNI_INFO, VNI_INFO_STR>(277, 278, 279),
};

}  // namespace fwd
