// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/intf_hash/logical.h"
#include "tables/intf_hash/physical.h"

namespace fwd {

inline constexpr mapping_row intf_hash_mappings[] = {
    hashed<HVY_TID_QOS_INTF, QOS_INTF_STR>(111, 112, 113),
    hashed<HVY_TID_ACL_INTF, ACL_INTF_STR>(114, 115, 116),
    hashed<HVY_TID_VIDMON_INTF, VIDMON_INTF_STR>(117, 118, 119),
};

}  // namespace fwd
