// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/global/logical.h"
#include "tables/global/physical.h"

namespace fwd {

inline constexpr table_row global_tables[] = {
    DIRECT_TABLE(GLOBAL_CFG_COP_REG_STR, HVY_TID_GLOBAL_REGISTER, TABLE, C_STATIC, 3, NONE, 4, 1, 0x6543350,
                 0),
    DIRECT_TABLE(GLOBAL_CFG_STR, HVY_TID_GLOBAL_CFG, TABLE, UC_STATIC, 3, ZERO, 4, 13, 0xcb32600, 1),
};

inline constexpr mapping_row global_mappings[] = {
    bound<HVY_TID_GLOBAL_REGISTER, GLOBAL_CFG_COP_REG_STR>(31, 299),
    bound<HVY_TID_GLOBAL_CFG, GLOBAL_CFG_STR>(37, 38),
};

}  // namespace fwd
