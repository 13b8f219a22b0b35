// The resource model: table memory as the control plane accounts for it. It has the pools, the prefix
// trees, and for each control-plane table the pool that it draws on.
#pragma once

#include "base/types.h"
#include "tables/resource_records.h"

namespace fwd {

struct resource_model {
    u32 num_regions;
    std::array<dpa_region_t, 256> region;  // the null pool, the trees', the heaps, then the fixed tables
    std::array<dpa_tree_t, 5> tree;
    std::array<dpa_table_t, 256> table;  // by hvy_tid_id_e
};

// Lite mode changes the sizes of two heaps and nothing else.
const resource_model& resources(bool lite);

}  // namespace fwd
