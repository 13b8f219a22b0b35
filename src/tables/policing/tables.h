// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/policing/logical.h"
#include "tables/policing/physical.h"

namespace fwd {

inline constexpr table_row policing_tables[] = {
    DIRECT_TABLE(WRED_STR, HVY_TID_WRED, TABLE, C_STATIC, 3, PATTERN, 3, 524280, 0x10ccca0, 0),
    DIRECT_TABLE(STATIC_POLICER_STR, HVY_TID_STATIC_POLICER, TABLE, C_STATIC, 3, DATA, 3, 512, 0x18ccc20, 0),
    DIRECT_TABLE(EFD_CONFIG_STR, HVY_TID_EARLY_FAST_DISCARD_CFG, TABLE, UC_STATIC, 3, NONE, 4, 1, 0x1191e460,
                 0),
    DIRECT_TABLE(DYN_POLICER_STR, HVY_TID_DYN_POLICER, TABLE, UC_HEAP, 3, NONE, 4, 262144, 0x1291f000, 0),
    DIRECT_TABLE(WRED_PROFILE_STR, HVY_TID_WRED_PROFILE, TABLE, C_HEAP, 3, NONE, 4, 2048, 0x8c02000, 0),
    DIRECT_TABLE(WRED_OFFSET_STR, HVY_TID_WRED_OFFSET, TABLE, C_HEAP, 3, NONE, 4, 2048, 0x8c02000, 0),
    DIRECT_TABLE(WRED_CURVE_STR, HVY_TID_WRED_CURVE, TABLE, C_STATIC, 3, DATA, 4, 1520, 0x6411b50, 0),
    DIRECT_TABLE(LUT_POLICER_STR, HVY_TID_LUT_POLICER, TABLE, C_STATIC, 3, NONE, 4, 262144, 0x6413310, 0),
    not_in_use(
        with_hash(HASHED_TABLE(FLOW_QOS_HASH_STR, HVY_TID_FLOW_QOS, C_STATIC, 3, ZERO, 0, 0x6543350, 0), 52,
                  HASH_192B_TO_32B, 24, 0x78b9f38)),
    not_in_use(DIRECT_TABLE(QOS_EXT_STR, HVY_TID_QOS_EXT_STR, TABLE, C_STATIC, 2, NONE, 2, 0, 0x6543350, 0)),
    not_in_use(TABLE_ROW(FLOW_QOS_HASH_COLLISION_BUCKET_STR, TABLE, UC_STATIC, 3, ZERO, 4, 4, 16, 16, 16, 0,
                         0xa7ff9c0, 0)),
    not_in_use(with_hash(
        TABLE_ROW(FLOW_QOS_OVERFLOW_BUCKET_STR, HASH, UC_STATIC, 3, ZERO, 4, 4, 16, 16, 16, 0, 0x1191e48c, 0),
        251, HASH_INVALID_FUNC, 0, 0x6543350, true, 0, 0)),
    not_in_use(TABLE_ROW(FLOW_INDEX_Q_ARRAY_STR, TABLE, C_HEAP, 3, ZERO, 4, 4, 4, 4, 4, 0, 0x8c02000, 0)),
};

inline constexpr mapping_row policing_mappings[] = {
    bound_by_word<HVY_TID_WRED, WRED_STR>(0, 1),
    bound_by_word<HVY_TID_STATIC_POLICER, STATIC_POLICER_STR>(2, 3),
    bound<HVY_TID_DYN_POLICER, DYN_POLICER_STR>(177, 178),
    bound<HVY_TID_WRED_PROFILE, WRED_PROFILE_STR>(179, 180),
    bound<HVY_TID_WRED_OFFSET, WRED_OFFSET_STR>(181, 182),
    bound<HVY_TID_WRED_CURVE, WRED_CURVE_STR>(183, 184),
    bound<HVY_TID_LUT_POLICER, LUT_POLICER_STR>(185, 186),
    bound<HVY_TID_EARLY_FAST_DISCARD_CFG, EFD_CONFIG_STR>(31, 236),
    hashed<HVY_TID_FLOW_QOS, FLOW_QOS_HASH_STR>(290, 291, 292),
    bound<HVY_TID_QOS_EXT_STR, QOS_EXT_STR>(293, 294),
    unbound<HVY_TID_FLOW_INDEX_Q_ARRAY, FLOW_INDEX_Q_ARRAY_STR>(31, 298),
};

}  // namespace fwd
