// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/policing/logical.h"
#include "tables/policing/physical.h"

namespace fwd {

inline constexpr mapping_row policing_mappings[] = {
    bound<HVY_TID_WRED, WRED_STR>(4, 0, 1),
    bound<HVY_TID_STATIC_POLICER, STATIC_POLICER_STR>(4, 2, 3),
    bound<HVY_TID_DYN_POLICER, DYN_POLICER_STR>(4, 177, 178),
    bound<HVY_TID_WRED_PROFILE, WRED_PROFILE_STR>(4, 179, 180),
    bound<HVY_TID_WRED_OFFSET, WRED_OFFSET_STR>(4, 181, 182),
    bound<HVY_TID_WRED_CURVE, WRED_CURVE_STR>(4, 183, 184),
    bound<HVY_TID_LUT_POLICER, LUT_POLICER_STR>(4, 185, 186),
    bound<HVY_TID_EARLY_FAST_DISCARD_CFG, EFD_CONFIG_STR>(4, 31, 236),
    hashed<HVY_TID_FLOW_QOS, FLOW_QOS_HASH_STR>(290, 291, 292),
    bound<HVY_TID_QOS_EXT_STR, QOS_EXT_STR>(2, 293, 294),
};

}  // namespace fwd
