// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/intf_hash/logical.h"
#include "tables/intf_hash/physical.h"

namespace fwd {

inline constexpr table_row intf_hash_tables[] = {
    with_hash(HASHED_TABLE(QOS_INTF_STR, HVY_TID_QOS_INTF, C_HEAP_HASH, 3, NONE, 262144, 0x9000000, 0), 3,
              HASH_64B_TO_32B, 16, 0x6c44738),
    with_hash(HASHED_TABLE(ACL_INTF_STR, HVY_TID_ACL_INTF, C_HEAP_HASH, 3, NONE, 262144, 0x9000000, 0), 2,
              HASH_64B_TO_32B, 16, 0x6d44738),
    with_hash(HASHED_TABLE(VIDMON_INTF_STR, HVY_TID_VIDMON_INTF, UC_HEAP_HASH, 3, NONE, 262144, 0, 0), 22,
              HASH_64B_TO_32B, 16, 0x6e44738),
};

inline constexpr mapping_row intf_hash_mappings[] = {
    hashed<HVY_TID_QOS_INTF, QOS_INTF_STR>(111, 112, 113),
    hashed<HVY_TID_ACL_INTF, ACL_INTF_STR>(114, 115, 116),
    hashed<HVY_TID_VIDMON_INTF, VIDMON_INTF_STR>(117, 118, 119),
};

}  // namespace fwd
