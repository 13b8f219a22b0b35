// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/port/logical.h"
#include "tables/port/physical.h"

namespace fwd {

inline constexpr mapping_row port_mappings[] = {
    bound<HVY_TID_GLOBAL_INGRESS_UIDB, ING_PORT_STR>(2, 28, 29),
    bound<HVY_TID_GLOBAL_INGRESS_UIDB, PORT_ING_BIT_STR>(2, 28, 30),
    bound<HVY_TID_GLOBAL_UIDB_DEBUG_REGISTER, GLOBAL_UIDB_DBG_REG_STR>(4, 31, 32),
    bound<HVY_TID_EGR_PORT, EGR_PORT_STR>(2, 28, 36),
    bound<HVY_TID_ICU_SRC_PORT, ICU_SRC_PORT_STR>(4, 199, 200),
};

}  // namespace fwd
