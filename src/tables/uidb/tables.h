// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/uidb/egress.h"
#include "tables/uidb/ingress.h"
#include "tables/uidb/logical.h"
#include "tables/uidb/physical.h"

namespace fwd {

// The interface tables are fed from the Layer 2 forms of their records.
inline constexpr table_row uidb_tables[] = {
    DIRECT_TABLE(ING_UIDB_STR, HVY_TID_ING_UIDB, TABLE, C_STATIC, 3, NONE, 2, 65536, 0x18dcc20, 0),
    DIRECT_TABLE(ING_UIDB_EXT_STR, HVY_TID_ING_UIDB, TABLE, C_STATIC, 3, NONE, 2, 65536, 0x1b1cc20, 1),
    DIRECT_TABLE(EGR_UIDB_EXT_STR, HVY_TID_EGR_UIDB, TABLE, C_STATIC, 3, NONE, 2, 65536, 0x209cc20, 1),
    DIRECT_TABLE(EGR_UIDB_STR, HVY_TID_EGR_UIDB, TABLE, C_STATIC, 3, NONE, 2, 65536, 0x1e9cc20, 1),
    DIRECT_TABLE(PORT_MARK_BIT_STR, HVY_TID_ING_UIDB, L2BLOCK, UNDEF, 3, NONE, 2, 65536, 0, 0),
    with_hash(HASHED_TABLE(IFH2UIDB_STR, HVY_TID_IFH2UIDB, UC_HEAP_HASH, 3, NONE, 65536, 0, 0), 12,
              HASH_32B_TO_32B, 8, 0x6943398),
    DIRECT_TABLE(ING_UIDB_MARK_BITS_STR, HVY_TID_ING_UIDB, TABLE, C_STATIC, 3, NONE, 2, 65536, 0x1adcc20, 0),
    DIRECT_TABLE(FAST_ING_UIDB_EXT_STR, HVY_TID_ING_UIDB, TABLE, C_STATIC, 3, NONE, 2, 65536, 0x1d1cc20, 0),
    DIRECT_TABLE(BNG_ING_UIDB_EXT_STR, HVY_TID_ING_UIDB, TABLE, C_STATIC, 3, NONE, 2, 65536, 0x1d9cc20, 0),
    DIRECT_TABLE(FAST_EGR_UIDB_EXT_STR, HVY_TID_EGR_UIDB, TABLE, C_STATIC, 3, NONE, 2, 65536, 0x229cc20, 0),
};

inline constexpr mapping_row uidb_mappings[] = {
    bound<HVY_TID_ING_UIDB, ING_UIDB_STR, uidb_ing_l2_st>(6, 13),
    bound<HVY_TID_ING_UIDB, PORT_MARK_BIT_STR, uidb_ing_l2_st>(6, 14),
    bound<HVY_TID_ING_UIDB, ING_UIDB_MARK_BITS_STR, uidb_ing_l2_st>(6, 15),
    bound<HVY_TID_ING_UIDB, ING_UIDB_EXT_STR, uidb_ing_l2_st>(6, 16),
    bound<HVY_TID_ING_UIDB, FAST_ING_UIDB_EXT_STR, uidb_ing_l2_st>(6, 17),
    bound<HVY_TID_ING_UIDB, BNG_ING_UIDB_EXT_STR, uidb_ing_l2_st>(6, 18),
    bound<HVY_TID_EGR_UIDB, EGR_UIDB_STR, uidb_egr_l2_st>(6, 25),
    bound<HVY_TID_EGR_UIDB, EGR_UIDB_EXT_STR, uidb_egr_l2_st>(6, 26),
    bound<HVY_TID_EGR_UIDB, FAST_EGR_UIDB_EXT_STR, uidb_egr_l2_st>(6, 27),
    hashed<HVY_TID_IFH2UIDB, IFH2UIDB_STR>(33, 34, 35),
};

}  // namespace fwd
