// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/punt/logical.h"
#include "tables/punt/lpts.h"
#include "tables/punt/physical.h"

namespace fwd {

inline constexpr table_row punt_tables[] = {
    DIRECT_TABLE(LPTS_KEY_SEL_STR, HVY_TID_LPTS_KEY_SEL, TABLE, UC_STATIC, 3, NONE, 4, 20480, 0x114ce460, 0),
    // The hash reads the first 34 bytes of the key.
    with_slot(with_hashed_key(with_hash(HASHED_TABLE(LPTS_HASH_STR, HVY_TID_LPTS_HASH, UC_HEAP_HASH, 3, NONE,
                                                     1048576, 0, 0),
                                        33, HASH_272B_TO_32B, 44, 0x6543398),
                              34),
              36),
    DIRECT_TABLE(PUNT_REASON_STR, HVY_TID_PUNT_REASON, TABLE, C_STATIC, 3, NONE, 4, 256, 0x6374c20, 0),
};

inline constexpr mapping_row punt_mappings[] = {
    hashed<HVY_TID_LPTS_HASH, LPTS_HASH_STR>(19, 20, 21),
    bound<HVY_TID_PUNT_REASON, PUNT_REASON_STR>(107, 108),
    bound<HVY_TID_LPTS_KEY_SEL, LPTS_KEY_SEL_STR>(31, 210),
};

}  // namespace fwd
