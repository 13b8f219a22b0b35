// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/ldi/logical.h"
#include "tables/ldi/physical.h"

namespace fwd {

inline constexpr mapping_row ldi_mappings[] = {
    bound<HVY_TID_EXT_LSPA, EXT_LSPA_STR>(4, 56, 57),
    bound<HVY_TID_R_LDI, R_LDI_STR>(4, 66, 67),
    bound<HVY_TID_NR_LDI, NR_LDI_STR>(4, 68, 69),
    bound<HVY_TID_SR_TE_LSPA, SR_TE_LSPA_STR>(4, 70, 71),
};

}  // namespace fwd
