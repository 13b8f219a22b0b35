// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/port/logical.h"
#include "tables/port/physical.h"

namespace fwd {

inline constexpr table_row port_tables[] = {
    DIRECT_TABLE(GLOBAL_UIDB_DBG_REG_STR, HVY_TID_GLOBAL_UIDB_DEBUG_REGISTER, REGISTER, UNDEF, 3, NONE, 4, 1,
                 0, 0),
    DIRECT_TABLE(PORT_ING_BIT_STR, HVY_TID_GLOBAL_INGRESS_UIDB, L2BLOCK, UNDEF, 3, NONE, 2, 2048, 0, 0),
    DIRECT_TABLE(EGR_PORT_STR, HVY_TID_EGR_PORT, TABLE, C_STATIC, 3, NONE, 2, 2048, 0x2324c20, 1),
    DIRECT_TABLE(ING_PORT_STR, HVY_TID_GLOBAL_INGRESS_UIDB, TABLE, C_STATIC, 3, NONE, 2, 2048, 0x231cc20, 0),
    DIRECT_TABLE(ICU_SRC_PORT_STR, HVY_TID_ICU_SRC_PORT, TABLE, UC_STATIC, 3, NONE, 4, 128, 0x114cc060, 0),
};

inline constexpr mapping_row port_mappings[] = {
    bound<HVY_TID_GLOBAL_INGRESS_UIDB, ING_PORT_STR>(28, 29),
    bound<HVY_TID_GLOBAL_INGRESS_UIDB, PORT_ING_BIT_STR>(28, 30),
    bound<HVY_TID_GLOBAL_UIDB_DEBUG_REGISTER, GLOBAL_UIDB_DBG_REG_STR>(31, 32),
    bound<HVY_TID_EGR_PORT, EGR_PORT_STR>(28, 36),
    bound<HVY_TID_ICU_SRC_PORT, ICU_SRC_PORT_STR>(199, 200),
};

}  // namespace fwd
