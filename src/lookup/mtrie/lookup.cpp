#include "lookup/mtrie/lookup.h"

#include <algorithm>

namespace fwd {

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

}  // namespace

void mtrie_lookup_batch(std::span<mtrie_lookup_context_t> lookups) {
    using mtrie_detail::lookups_in_flight;
    for (size_t first = 0; first < lookups.size(); first += lookups_in_flight) {
        mtrie_lookup_context_t* running[lookups_in_flight];
        const size_t count = std::min(lookups_in_flight, lookups.size() - first);
        for (size_t i = 0; i < count; i++) (running[i] = &lookups[first + i])->start();
        lookup_by_level(*lookups[first].mtrie->mem_pool, running, count);
    }
}

}  // namespace fwd
