// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/bridge/physical.h"
#include "tables/xid/logical.h"
#include "tables/xid/physical.h"

namespace fwd {

inline constexpr table_row xid_tables[] = {
    DIRECT_TABLE(XID_STR, HVY_TID_XID, TABLE, C_STATIC, 2, ZERO, 4, 393216, 0x3334c20, 0),
    DIRECT_TABLE(XID_EXT_STR, HVY_TID_XID, TABLE, C_STATIC, 2, ZERO, 4, 393216, 0x3f34c20, 0),
};

inline constexpr mapping_row xid_mappings[] = {
    bound<HVY_TID_XID, XID_STR>(79, 80),
    bound<HVY_TID_XID, XID_EXT_STR>(79, 81),
    bound<HVY_TID_XID_LEARN_COUNT, XID_LEARN_COUNT_STR>(82, 83),
};

}  // namespace fwd
