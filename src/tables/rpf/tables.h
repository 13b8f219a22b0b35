// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/rpf/logical.h"
#include "tables/rpf/physical.h"

namespace fwd {

inline constexpr table_row rpf_tables[] = {
    DIRECT_TABLE(RPF_STRICT_STR, HVY_TID_RPF_STRICT, TABLE, C_STATIC, 1, NONE, 4, 262144, 0x2b34c20, 1),
    with_hash(HASHED_TABLE(MPLS_RPF_STR, HVY_TID_LABEL_RPF, C_HEAP_HASH, 3, NONE, 65536, 0x9000000, 1), 31,
              HASH_32B_TO_32B, 8, 0x6a846f8),
    with_hash(HASHED_TABLE(IPM4_NRPF_STR, HVY_TID_IPM4_NRPF, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 55,
              HASH_48B_TO_32B, 16, 0x7244738),
    with_hash(HASHED_TABLE(IPM6_NRPF_STR, HVY_TID_IPM6_NRPF, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 56,
              HASH_48B_TO_32B, 16, 0x72c4738),
};

inline constexpr mapping_row rpf_mappings[] = {
    bound<HVY_TID_RPF_STRICT, RPF_STRICT_STR>(74, 75),
    hashed<HVY_TID_LABEL_RPF, MPLS_RPF_STR>(76, 77, 78),
    hashed<HVY_TID_IPM4_NRPF, IPM4_NRPF_STR>(146, 147, 148),
    hashed<HVY_TID_IPM6_NRPF, IPM6_NRPF_STR>(146, 149, 150),
};

}  // namespace fwd
