// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/bridge/physical.h"
#include "tables/xid/logical.h"
#include "tables/xid/physical.h"

namespace fwd {

inline constexpr mapping_row xid_mappings[] = {
    bound<HVY_TID_XID, XID_STR>(4, 79, 80),
    bound<HVY_TID_XID, XID_EXT_STR>(4, 79, 81),
    bound<HVY_TID_XID_LEARN_COUNT, XID_LEARN_COUNT_STR>(4, 82, 83),
};

}  // namespace fwd
