// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/cfm/logical.h"
#include "tables/cfm/physical.h"

namespace fwd {

inline constexpr table_row cfm_tables[] = {
    with_host_entry(DIRECT_TABLE(CFM_HWO_TX_SESSION_STR, HVY_TID_CFM_HWO_TX, TABLE, UC_HEAP, 3, NONE, 4, 1240,
                                 0x1291f000, 1),
                    144),
    with_slot(with_hash(HASHED_TABLE(CFM_HWO_RX_RSLT_STR, HVY_TID_CFM_HWO_RX_HASH, UC_HEAP_HASH, 3, NONE,
                                     1240, 0, 0),
                        32, HASH_32B_TO_32B, 16, 0x6983398),
              16),
    with_host_entry(DIRECT_TABLE(CFM_HWO_RX_SESSION_STR, HVY_TID_CFM_HWO_RX, TABLE, UC_HEAP, 3, NONE, 4, 1240,
                                 0x1291f000, 1),
                    32),
    DIRECT_TABLE(LMM_COUNTER_STR, HVY_TID_LMM_COUNTER, TABLE, C_STATIC, 3, ZERO, 2, 32768, 0x6376c20, 0),
};

inline constexpr mapping_row cfm_mappings[] = {
    bound<HVY_TID_CFM_HWO_TX, CFM_HWO_TX_SESSION_STR>(43, 44),
    hashed<HVY_TID_CFM_HWO_RX_HASH, CFM_HWO_RX_RSLT_STR>(45, 46, 47),
    bound<HVY_TID_CFM_HWO_RX, CFM_HWO_RX_SESSION_STR>(48, 49),
    bound<HVY_TID_LMM_COUNTER, LMM_COUNTER_STR>(109, 110),
};

}  // namespace fwd
