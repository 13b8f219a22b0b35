// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/mvpn/logical.h"
#include "tables/mvpn/physical.h"

namespace fwd {

inline constexpr table_row mvpn_tables[] = {
    with_hash(HASHED_TABLE(MVPN_ENCAP_STR, HVY_TID_MVPN_ENCAP, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 26,
              HASH_32B_TO_32B, 16, 0x7344738),
    DIRECT_TABLE(MVPN_DECAP_STR, HVY_TID_MVPN_DECAP, TABLE, UC_HEAP, 1, NONE, 4, 131072, 0x1291f000, 0),
    DIRECT_TABLE(MVPN_ENCAP_OLE_STR, HVY_TID_MVPN_ENCAP_OLE, TABLE, UC_HEAP, 3, NONE, 4, 131072, 0x1291f000,
                 0),
    with_hash(HASHED_TABLE(MVPN_MLC_V4_STR, HVY_TID_MVPN_MLC_V4, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 27,
              HASH_32B_TO_32B, 16, 0x73c4738),
    with_hash(HASHED_TABLE(MVPN_MLC_V6_STR, HVY_TID_MVPN_MLC_V6, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 43,
              HASH_32B_TO_32B, 16, 0x7444738),
};

inline constexpr mapping_row mvpn_mappings[] = {
    hashed<HVY_TID_MVPN_ENCAP, MVPN_ENCAP_STR>(156, 157, 158),
    bound<HVY_TID_MVPN_DECAP, MVPN_DECAP_STR>(164, 165),
    bound<HVY_TID_MVPN_ENCAP_OLE, MVPN_ENCAP_OLE_STR>(166, 167),
    hashed<HVY_TID_MVPN_MLC_V4, MVPN_MLC_V4_STR>(159, 160, 161),
    hashed<HVY_TID_MVPN_MLC_V6, MVPN_MLC_V6_STR>(159, 162, 163),
};

}  // namespace fwd
