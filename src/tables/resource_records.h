// The records of the resource model. This header is also C.
#pragma once

#include "tables/c_compat.h"

FWD_C_BEGIN

// A pool that the control plane accounts entries against.
typedef struct dpa_region_t {
    char name[128];
    uint32_t max_entries;
    uint32_t size;  // bytes of a heap, entries of a fixed table
    uint32_t accounting_only;
} dpa_region_t;

// What a control-plane table, or a prefix tree, takes from its pool.
typedef struct dpa_table_t {
    uint32_t table_id;   // set for trees only
    uint32_t region_id;  // an index into the pools, not an hvx_region_id_en
    uint32_t max_entries;
    uint32_t entry_size;  // 1 in a fixed table, which is counted in entries
} dpa_table_t;

typedef dpa_table_t dpa_tree_t;

FWD_C_END
