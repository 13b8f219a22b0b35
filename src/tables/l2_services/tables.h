// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/l2_services/logical.h"
#include "tables/l2_services/physical.h"

namespace fwd {

inline constexpr mapping_row l2_services_mappings[] = {
    // Binds no logical records.
    {HVY_TID_ISID, ISID_STR, 8, 6, 104, 56, 32, 105, 106},
    hashed<HVY_TID_VRRP_MAC, VRRP_MAC_STR>(196, 197, 198),
    hashed<HVY_TID_MSTI, MSTI_STR>(245, 246, 247),
    hashed<HVY_TID_EVPN_MH_PEER, EVPN_MH_PEER_STR>(283, 284, 285),
    hashed<HVY_TID_MAC_ACC, MAC_ACC_STR>(295, 296, 297),
};

}  // namespace fwd
