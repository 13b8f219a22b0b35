// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/uidb/egress.h"
#include "tables/uidb/ingress.h"
#include "tables/uidb/logical.h"
#include "tables/uidb/physical.h"

namespace fwd {

// The interface tables are fed from the Layer 2 forms of their records.
inline constexpr mapping_row uidb_mappings[] = {
    bound<HVY_TID_ING_UIDB, ING_UIDB_STR, uidb_ing_l2_st>(2, 6, 13),
    bound<HVY_TID_ING_UIDB, PORT_MARK_BIT_STR, uidb_ing_l2_st>(2, 6, 14),
    bound<HVY_TID_ING_UIDB, ING_UIDB_MARK_BITS_STR, uidb_ing_l2_st>(2, 6, 15),
    bound<HVY_TID_ING_UIDB, ING_UIDB_EXT_STR, uidb_ing_l2_st>(2, 6, 16),
    bound<HVY_TID_ING_UIDB, FAST_ING_UIDB_EXT_STR, uidb_ing_l2_st>(2, 6, 17),
    bound<HVY_TID_ING_UIDB, BNG_ING_UIDB_EXT_STR, uidb_ing_l2_st>(2, 6, 18),
    bound<HVY_TID_EGR_UIDB, EGR_UIDB_STR, uidb_egr_l2_st>(2, 6, 25),
    bound<HVY_TID_EGR_UIDB, EGR_UIDB_EXT_STR, uidb_egr_l2_st>(2, 6, 26),
    bound<HVY_TID_EGR_UIDB, FAST_EGR_UIDB_EXT_STR, uidb_egr_l2_st>(2, 6, 27),
    hashed<HVY_TID_IFH2UIDB, IFH2UIDB_STR>(33, 34, 35),
};

}  // namespace fwd
