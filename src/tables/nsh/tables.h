// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/nsh/logical.h"
#include "tables/nsh/physical.h"

namespace fwd {

inline constexpr mapping_row nsh_mappings[] = {
    hashed<HVY_TID_NSH_SPISI_HASH, NSH_SC_STR>(238, 239, 240),
    bound<HVY_TID_NSH_SF_LBL, NSH_SF_LB_STR>(4, 241, 242),
    bound<HVY_TID_NSH_SF, NSH_SF_STR>(4, 243, 244),
    bound<HVY_TID_NSH_TERM_DEF_ACTION, NSH_DEF_TERM_STR>(4, 248, 249),
    hashed<HVY_TID_NSH_MDATA_HASH, NSH_MDATA_TERM_STR>(250, 251, 252),
};

}  // namespace fwd
