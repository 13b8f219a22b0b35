// Where the entries of the agent's hash tables live, and how close that is to running out. A reserved table
// has its own array and a queue of the free slots; dynamic tables share a heap. For the agent's thread only.
#pragma once

#include "lookup/hash/heap.h"
#include "tables/catalogue.h"

namespace fwd {

struct dpa_hash_stats_t {
    u32 count;                       // the agent keeps this as it inserts and removes
    hvy_prm_oor_status_e entry_oor;  // the state of the chained nodes, as last announced
    u64 refused;                     // inserts that found the table full
};
extern std::array<dpa_hash_stats_t, HVX_MAX_STRUCTURES> host_hash_table_stats;

// By an entry's first byte: its length, for stepping through a heap. Free units begin with 0.
inline constexpr auto host_hash_table_id_entry_size = [] {
    std::array<u32, 256> sizes{hash_heap_unit};
    for (const table_row& table : catalogue)
        if (table.struct_type == HASH) sizes[table.hash.id] = table.entry_size;
    return sizes;
}();

// Sets up the index queues and the heaps. The buckets are left as the table memory has them.
void dpa_init_hash();

// The heap of a dynamic table; null for any other.
dpa_dyn_region_info_t* hash_heap_of(const table_row& table);

// A zeroed place for an entry. Refusals are logged.
std::optional<memaddr_t> alloc_hash_entrie(u32 table_number);
// Zeroes the entry. False if it was refused.
bool free_hash_entries(u32 table_number, memaddr_t entry_addr);

struct oor_change {
    hvy_prm_oor_status_e from, to;
};

struct hash_oor_changes {
    std::optional<oor_change> chained_nodes;  // concerns every agent-managed table
    std::optional<oor_change> region;         // of the table's heap
};

// Judges the resources after an insert into the table or a remove from it, and keeps the new states. The
// chained nodes are looked at only with `check_hash_bucket`: when one was taken or released.
hash_oor_changes hash_check_oor(const table_row& table, bool insert, bool check_hash_bucket);

}  // namespace fwd
