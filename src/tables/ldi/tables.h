// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/ldi/logical.h"
#include "tables/ldi/physical.h"

namespace fwd {

inline constexpr table_row ldi_tables[] = {
    DIRECT_TABLE(EXT_LSPA_STR, HVY_TID_EXT_LSPA, TABLE, C_STATIC, 1, NONE, 4, 524288, 0x2334c20, 0),
    DIRECT_TABLE(R_LDI_STR, HVY_TID_R_LDI, TABLE, 24BIT, 1, NONE, 4, 131072, 0, 0),
    DIRECT_TABLE(NR_LDI_STR, HVY_TID_NR_LDI, TABLE, 24BIT, 1, NONE, 4, 2097152, 0, 1),
    DIRECT_TABLE(SR_TE_LSPA_STR, HVY_TID_SR_TE_LSPA, TABLE, 24BIT, 1, NONE, 4, 524288, 0, 1),
};

inline constexpr mapping_row ldi_mappings[] = {
    bound<HVY_TID_EXT_LSPA, EXT_LSPA_STR>(56, 57),
    bound<HVY_TID_R_LDI, R_LDI_STR>(66, 67),
    bound<HVY_TID_NR_LDI, NR_LDI_STR>(68, 69),
    bound<HVY_TID_SR_TE_LSPA, SR_TE_LSPA_STR>(70, 71),
};

}  // namespace fwd
