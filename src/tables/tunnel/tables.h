// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/tunnel/logical.h"
#include "tables/tunnel/physical.h"

namespace fwd {

inline constexpr table_row tunnel_tables[] = {
    with_hash(HASHED_TABLE(VNI_INFO_STR, HVY_TID_VNI_INFO, UC_HEAP_HASH, 3, NONE, 65536, 0, 0), 49,
              HASH_32B_TO_32B, 16, 0x77b9f38),
    with_slot(with_hash(HASHED_TABLE(GRE_QUAL_STR, HVY_TID_GRE_QUAL, UC_HEAP_HASH, 3, NONE, 4096, 0, 0), 4,
                        HASH_320B_TO_32B, 44, 0x75b0738),
              20),
    DIRECT_TABLE(GRE_ENCAP_STR, HVY_TID_GRE_ENCAP, TABLE, UC_HEAP, 1, NONE, 4, 1024, 0x1291f000, 0),
    with_slot(
        with_hash(HASHED_TABLE(GRE_IFH2INDEX_STR, HVY_TID_GRE_IFH2INDEX, UC_HEAP_HASH, 3, NONE, 1024, 0, 0),
                  47, HASH_64B_TO_32B, 16, 0x77b8f38),
        16),
};

inline constexpr mapping_row tunnel_mappings[] = {
    hashed<HVY_TID_GRE_QUAL, GRE_QUAL_STR>(207, 208, 209),
    bound<HVY_TID_GRE_ENCAP, GRE_ENCAP_STR>(272, 273),
    hashed<HVY_TID_GRE_IFH2INDEX, GRE_IFH2INDEX_STR>(274, 275, 276),
    hashed<HVY_TID_VNI_INFO, VNI_INFO_STR>(277, 278, 279),
};

}  // namespace fwd
