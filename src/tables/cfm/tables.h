// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/cfm/logical.h"
#include "tables/cfm/physical.h"

namespace fwd {

inline constexpr mapping_row cfm_mappings[] = {
    bound<HVY_TID_CFM_HWO_TX, CFM_HWO_TX_SESSION_STR>(4, 43, 44),
    hashed<HVY_TID_CFM_HWO_RX_HASH, CFM_HWO_RX_RSLT_STR>(45, 46, 47),
    bound<HVY_TID_CFM_HWO_RX, CFM_HWO_RX_SESSION_STR>(4, 48, 49),
    bound<HVY_TID_LMM_COUNTER, LMM_COUNTER_STR>(2, 109, 110),
};

}  // namespace fwd
