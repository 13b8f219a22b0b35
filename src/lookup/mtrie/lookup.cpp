#include "lookup/mtrie/lookup.h"

#include <algorithm>

namespace fwd {

// Few enough that the lines fetched for one level are still in the first cache when the next reads them.
static constexpr size_t lookups_in_flight = 64;

void mtrie_lookup_batch(std::span<mtrie_lookup_context_t> lookups) {
    for (size_t first = 0; first < lookups.size(); first += lookups_in_flight) {
        mtrie_mem_pool_st& pool = *lookups[first].mtrie->mem_pool;
        mtrie_lookup_context_t* running[lookups_in_flight];
        size_t count = std::min(lookups_in_flight, lookups.size() - first);
        for (size_t i = 0; i < count; i++) (running[i] = &lookups[first + i])->start();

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
}

void mtrie_lookup_batch_v4(std::span<mtrie_lookup_context_t> lookups) {
    for (size_t first = 0; first < lookups.size(); first += lookups_in_flight) {
        mtrie_mem_pool_st& pool = *lookups[first].mtrie->mem_pool;
        const auto running = lookups.subspan(first, std::min(lookups_in_flight, lookups.size() - first));

        // The roots stay in the cache and the last level is mostly the zero page, so only the two between
        // are fetched ahead. Short loops keep more misses in flight than one loop with staggered stages.
        // Each loop writes back only what the next one reads, and takes the key byte by its place.
        for (auto& lookup : running) {
            auto copy = lookup;
            copy.start();
            copy.step_v4(pool, 1);
            __builtin_prefetch(copy.next_node);
            lookup.next_node = copy.next_node;
            lookup.best_so_far = copy.best_so_far;
        }
        for (auto& lookup : running) {
            auto copy = lookup;
            copy.step_v4(pool, 2);
            __builtin_prefetch(copy.next_node);
            lookup.next_node = copy.next_node;
            lookup.best_so_far = copy.best_so_far;
        }
        for (auto& lookup : running) {
            auto copy = lookup;
            copy.step_v4(pool, 3);
            copy.read_entry();
            lookup.best_so_far = copy.best_so_far;
        }
    }
}

}  // namespace fwd
