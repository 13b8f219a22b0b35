// The books of a hash heap: a region of 16-byte units that tables with entries of different sizes share.
// An entry starts at a multiple of its own size, and a region fills front to back before freed space is
// used again.
#pragma once

#include <optional>
#include <vector>

#include "lookup/oor.h"
#include "tables/regions.h"

namespace fwd {

inline constexpr u32 hash_heap_unit = 16;

// One table's share.
struct dpa_dyn_hash_table_info_t {
    u32 entry_size;  // in units
    u32 allocated_entries, total_allocs, total_frees;
    u32 next_index_hint;  // counted in entries of this table
};

struct dpa_dyn_region_info_t {
    memaddr_t base_mmap = 0;
    u32 size = 0;  // in units
    u32 allocated_entries = 0, allocated_aunits = 0;
    bool immediate_recycle = false;  // the region has been filled to its end once
    hvy_prm_oor_status_e oor_status = HVY_PRM_OOR_MODE_GREEN;
    std::vector<bool> alloc_bitmask = std::vector<bool>(size);

    std::optional<memaddr_t> allocate(dpa_dyn_hash_table_info_t& table);
    // False, with nothing changed, unless all the entry's units are in use.
    bool free(dpa_dyn_hash_table_info_t& table, memaddr_t entry_addr);

    u32 index_of(const dpa_dyn_hash_table_info_t& table, memaddr_t entry_addr) const {
        return (entry_addr - base_mmap) / (hash_heap_unit * table.entry_size);
    }
};

}  // namespace fwd
