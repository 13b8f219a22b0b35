// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/nsh/logical.h"
#include "tables/nsh/physical.h"

namespace fwd {

inline constexpr table_row nsh_tables[] = {
    with_hash(HASHED_TABLE(NSH_SC_STR, HVY_TID_NSH_SPISI_HASH, C_HEAP_HASH, 3, NONE, 1024, 0x9000000, 0), 36,
              HASH_32B_TO_32B, 16, 0x7736f38),
    with_slot(with_hash(HASHED_TABLE(NSH_MDATA_TERM_STR, HVY_TID_NSH_MDATA_HASH, C_HEAP_HASH, 3, NONE, 1024,
                                     0x9000000, 0),
                        38, HASH_64B_TO_32B, 16, 0x77b7f38),
              16),
    DIRECT_TABLE(NSH_SF_LB_STR, HVY_TID_NSH_SF_LBL, TABLE, UC_HEAP, 3, NONE, 4, 1024, 0x1291f000, 0),
    DIRECT_TABLE(NSH_DEF_TERM_STR, HVY_TID_NSH_TERM_DEF_ACTION, TABLE, UC_HEAP, 3, NONE, 4, 1024, 0x1291f000,
                 0),
    DIRECT_TABLE(NSH_SF_STR, HVY_TID_NSH_SF, TABLE, UC_HEAP, 3, NONE, 4, 1024, 0x1291f000, 0),
};

inline constexpr mapping_row nsh_mappings[] = {
    hashed<HVY_TID_NSH_SPISI_HASH, NSH_SC_STR>(238, 239, 240),
    bound<HVY_TID_NSH_SF_LBL, NSH_SF_LB_STR>(241, 242),
    bound<HVY_TID_NSH_SF, NSH_SF_STR>(243, 244),
    bound<HVY_TID_NSH_TERM_DEF_ACTION, NSH_DEF_TERM_STR>(248, 249),
    hashed<HVY_TID_NSH_MDATA_HASH, NSH_MDATA_TERM_STR>(250, 251, 252),
};

}  // namespace fwd
