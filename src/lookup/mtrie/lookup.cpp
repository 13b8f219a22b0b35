#include "lookup/mtrie/lookup.h"

#include <algorithm>

namespace fwd {

// Few enough that the lines fetched for one level are still in the first cache when the next reads them.
static constexpr size_t lookups_in_flight = 64;

namespace {

// Each of them, started, until it ends, level by level: a level's steps go on together while their misses
// overlap.
void lookup_by_level(mtrie_mem_pool_st& pool, mtrie_lookup_context_t** running, size_t count) {
    while (count > 0) {
        size_t kept = 0;
        for (mtrie_lookup_context_t* lookup : std::span(running, count)) {
            running[kept] = lookup;
            kept += lookup->step(pool);
            __builtin_prefetch(lookup->next_node);
        }
        count = kept;
    }
}

// Below this many nodes a tree's entries stay in the cache, and a lookup goes to its end at once, which
// takes fewer instructions a step than keeping its place between steps.
constexpr u32 nodes_of_a_small_tree = 64;

bool is_small(const mtrie_control_st& mtrie) {
    const mtrie_control_stats_st* stats = __atomic_load_n(&mtrie.stats, __ATOMIC_ACQUIRE);
    return !stats || __atomic_load_n(&stats->total_node_allocated, __ATOMIC_RELAXED) <= nodes_of_a_small_tree;
}

// From the root to the end, with nothing kept in memory between its steps.
mtrie_leaf_index_st lookup_at_once(mtrie_mem_pool_st& pool, const mtrie_control_st& mtrie, const u8* key) {
    const mtrie_entry_cell* cell = &__atomic_load_n(&mtrie.root, __ATOMIC_ACQUIRE)->lookup_entry[*key];
    mtrie_leaf_index_st best = __atomic_load_n(&mtrie.default_leaf, __ATOMIC_RELAXED);
    for (;;) {
        const u64 entry = cell->load_word();
        const auto leaf = static_cast<mtrie_leaf_index_st>(entry);
        best = leaf ? leaf : best;
        const auto next = static_cast<mtrie_node_index_st>(entry >> mtrie_entry_next_node_shift);
        if (!next) return best;
        if (entry & mtrie_entry_skip_mask) [[unlikely]] {
            const unsigned skip = std::bit_cast<mtrie_lookup_entry_st>(entry).skip_node_size;
            for (unsigned n = 1; n <= skip; n++)
                if (key[n] != 0) return best;
            key += skip;
        }
        cell = &pool.mem_page(next).lookup_entry[*++key];
    }
}

}  // namespace

void mtrie_lookup_batch(std::span<mtrie_lookup_context_t> lookups) {
    for (size_t first = 0; first < lookups.size(); first += lookups_in_flight) {
        mtrie_lookup_context_t* running[lookups_in_flight];
        const size_t count = std::min(lookups_in_flight, lookups.size() - first);
        for (size_t i = 0; i < count; i++) (running[i] = &lookups[first + i])->start();
        lookup_by_level(*lookups[first].mtrie->mem_pool, running, count);
    }
}

void mtrie_lookup_batch_v6(std::span<mtrie_lookup_context_t> lookups) {
    for (size_t first = 0; first < lookups.size(); first += lookups_in_flight) {
        mtrie_mem_pool_st& pool = *lookups[first].mtrie->mem_pool;
        mtrie_lookup_context_t* running[lookups_in_flight];
        size_t count = 0;
        // A frame's lookups mostly share a tree, whose size is judged once for them.
        const mtrie_control_st* judged = nullptr;
        bool small = false;
        for (auto& lookup : lookups.subspan(first, std::min(lookups_in_flight, lookups.size() - first))) {
            if (lookup.mtrie != judged) [[unlikely]]
                small = is_small(*(judged = lookup.mtrie));
            if (small)
                lookup.best_so_far = lookup_at_once(pool, *lookup.mtrie, lookup.key);
            else
                (running[count++] = &lookup)->start();
        }
        lookup_by_level(pool, running, count);
    }
}

}  // namespace fwd
