// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/subscriber/logical.h"
#include "tables/subscriber/physical.h"

namespace fwd {

inline constexpr table_row subscriber_tables[] = {
    with_slot(with_hash(HASHED_TABLE(PPPOE_STR, HVY_TID_PPOE, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 24,
                        HASH_32B_TO_32B, 8, 0x69846f8),
              8),
    with_slot(with_hash(HASHED_TABLE(L2TP_STR, HVY_TID_L2TP, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 25,
                        HASH_32B_TO_32B, 8, 0x6a046f8),
              40),
    with_slot(with_hash(HASHED_TABLE(IPOE_STR, HVY_TID_IPOE, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 50,
                        HASH_120B_TO_32B, 16, 0x77f9f38),
              16),
};

inline constexpr mapping_row subscriber_mappings[] = {
    hashed<HVY_TID_PPOE, PPPOE_STR>(50, 51, 52),
    hashed<HVY_TID_L2TP, L2TP_STR>(53, 54, 55),
    hashed<HVY_TID_IPOE, IPOE_STR>(280, 281, 282),
};

}  // namespace fwd
