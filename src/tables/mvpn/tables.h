// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/mvpn/logical.h"
#include "tables/mvpn/physical.h"

namespace fwd {

inline constexpr mapping_row mvpn_mappings[] = {
    hashed<HVY_TID_MVPN_ENCAP, MVPN_ENCAP_STR>(156, 157, 158),
    bound<HVY_TID_MVPN_DECAP, MVPN_DECAP_STR>(4, 164, 165),
    bound<HVY_TID_MVPN_ENCAP_OLE, MVPN_ENCAP_OLE_STR>(4, 166, 167),
    hashed<HVY_TID_MVPN_MLC_V4, MVPN_MLC_V4_STR>(159, 160, 161),
    hashed<HVY_TID_MVPN_MLC_V6, MVPN_MLC_V6_STR>(159, 162, 163),
};

}  // namespace fwd
