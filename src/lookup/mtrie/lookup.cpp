#include "lookup/mtrie/lookup.h"

#include <algorithm>
#include <bit>

#include "base/endian.h"

namespace fwd {
namespace {

// Lookups in flight at once in a walk level by level: few enough that the lines fetched for one level are
// still in the first cache when the next reads them.
constexpr size_t lookups_in_flight = 64;

// Below this many nodes a tree's entries stay in the cache, and a lookup goes to its end at once, which
// takes fewer instructions a step than keeping its place between steps.
constexpr u32 nodes_of_a_small_tree = 64;

bool is_small(const mtrie_control_st& mtrie) {
    const mtrie_control_stats_st* stats = __atomic_load_n(&mtrie.stats, __ATOMIC_ACQUIRE);
    return !stats || __atomic_load_n(&stats->total_node_allocated, __ATOMIC_RELAXED) <= nodes_of_a_small_tree;
}

// From `cell`, the entry of the node that reads `*key`, to the end, with nothing kept in memory between its
// steps; `best` the leaf of the steps before.
FWD_INLINE mtrie_leaf_index_st walk_at_once(mtrie_mem_pool_st& pool, const mtrie_entry_cell* cell,
                                            const u8* key, mtrie_leaf_index_st best) {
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

// Lookups that go to their end at once in one tree, most of whose keys begin as the first one's: a small
// tree's routes mostly lie under a few bytes that they all share. The first walks from the root and keeps
// each node that it passes by the place of the key byte that the node reads, among the first eight; a
// later one starts at the deepest of them that its key reaches by the same bytes, with the leaf found above
// it. Bytes that a skip link passed were zero in the first key, and so in a key that shares them.
class walks_at_once {
public:
    mtrie_leaf_index_st look_up(mtrie_mem_pool_st& pool, const mtrie_control_st& mtrie, const u8* key) {
        if (&mtrie != tree_) [[unlikely]]
            return first(pool, mtrie, key);
        const unsigned shared = std::countl_zero(load_be<u64>(key) ^ first_bytes_) / 8;  // 8 if all
        const unsigned at = std::bit_width(kept_ & ((2u << shared) - 1)) - 1;
        return walk_at_once(pool, &nodes_[at]->lookup_entry[key[at]], key + at, best_[at]);
    }

private:
    mtrie_leaf_index_st first(mtrie_mem_pool_st& pool, const mtrie_control_st& mtrie, const u8* key) {
        tree_ = &mtrie;
        first_bytes_ = load_be<u64>(key);
        kept_ = 0;
        const mtrie_node_st* node = __atomic_load_n(&mtrie.root, __ATOMIC_ACQUIRE);
        mtrie_leaf_index_st best = __atomic_load_n(&mtrie.default_leaf, __ATOMIC_RELAXED);
        unsigned at = 0;
        for (; at < std::size(nodes_); at++) {
            nodes_[at] = node;
            best_[at] = best;
            kept_ |= 1u << at;
            const u64 entry = node->lookup_entry[key[at]].load_word();
            const auto leaf = static_cast<mtrie_leaf_index_st>(entry);
            best = leaf ? leaf : best;
            const auto next = static_cast<mtrie_node_index_st>(entry >> mtrie_entry_next_node_shift);
            if (!next) return best;
            if (entry & mtrie_entry_skip_mask) {
                const unsigned skip = std::bit_cast<mtrie_lookup_entry_st>(entry).skip_node_size;
                for (unsigned n = 1; n <= skip; n++)
                    if (key[at + n] != 0) return best;
                at += skip;
            }
            node = &pool.mem_page(next);
        }
        return walk_at_once(pool, &node->lookup_entry[key[at]], key + at, best);
    }

    const mtrie_control_st* tree_ = nullptr;
    u64 first_bytes_ = 0;  // the first key's first eight bytes, the first of them highest
    // The node that reads the first key's byte at n, and the leaf found above it, where bit n of kept_ is
    // set; bit 0, the root, always is.
    const mtrie_node_st* nodes_[8];
    mtrie_leaf_index_st best_[8];
    u32 kept_ = 0;
};

// A lookup's key as its walk reads it past skip links: `bytes[at]` the byte of its step at `at`, so that a
// step reads the key at the same place whether its lookup has skipped or not; each byte past the key's end
// zero.
struct skipped_key {
    u8 bytes[16];
    const u8* key;  // where the lookup's own lies
};

// The child of a skip link read at `at` of `key`, or 0 where a byte that it skips is not zero; if a child,
// `key` then reads its bytes from `room`, shifted by the bytes skipped.
FWD_COLD mtrie_node_index_st past_skip(u64 entry, const u8*& key, unsigned at, skipped_key& room) {
    const unsigned skip = std::bit_cast<mtrie_lookup_entry_st>(entry).skip_node_size;
    for (unsigned n = 0; n < skip; n++)
        if (key[at + n] != 0) return 0;
    u8 shifted[sizeof room.bytes] = {};
    for (unsigned n = at; n + skip < sizeof shifted; n++) shifted[n] = key[n + skip];
    if (key != room.bytes) room.key = key;
    std::copy_n(shifted, sizeof shifted, room.bytes);
    key = room.bytes;
    return static_cast<mtrie_node_index_st>(entry >> mtrie_entry_next_node_shift);
}

// The lookups of a group, each started or sent to the zero page, level by level, every lookup a step at
// each level, so that a level's misses overlap, until none has a child to go on to. A lookup that has ended
// goes on in the zero page, whose entries hold nothing, so that a step needs no test of it; its key byte is
// then any of the key's 16. A lookup that passes a skip link reads its key from a copy shifted by the bytes
// skipped, and is given its own back once its group is walked. Out of line, so that the pass that starts
// the group keeps its registers.
[[gnu::noinline]] void walk_by_level(mtrie_mem_pool_st& pool, std::span<mtrie_lookup_context_t> group) {
    constexpr unsigned key_bytes = sizeof skipped_key::bytes;
    bool going = true;
    skipped_key skipped[lookups_in_flight];
    bool any_skipped = false;
    for (unsigned at = 1; going; ++at) {
        const unsigned byte = at % key_bytes;
        mtrie_node_index_st children = 0;
        for (mtrie_lookup_context_t& lookup : group) {
            const u64 entry = lookup.next_node->load_word();
            const auto leaf = static_cast<mtrie_leaf_index_st>(entry);
            const mtrie_leaf_index_st best = lookup.best_so_far;
            lookup.best_so_far = leaf ? leaf : best;
            auto next = static_cast<mtrie_node_index_st>(entry >> mtrie_entry_next_node_shift);
            if (entry & mtrie_entry_skip_mask) [[unlikely]] {
                next = past_skip(entry, lookup.key, at, skipped[&lookup - group.data()]);
                any_skipped = true;
            }
            children |= next;
            lookup.next_node = &pool.mem_page(next).lookup_entry[lookup.key[byte]];
            __builtin_prefetch(lookup.next_node);
        }
        going = children != 0;
    }
    if (any_skipped) [[unlikely]]
        for (size_t i = 0; i < group.size(); i++)
            if (group[i].key == skipped[i].bytes) group[i].key = skipped[i].key;
}

}  // namespace

// Each group of lookups is walked level by level (walk_by_level), but for lookups in a small tree, which go
// to their end at once.
void mtrie_lookup_batch_v6(std::span<mtrie_lookup_context_t> lookups) {
    for (size_t first = 0; first < lookups.size(); first += lookups_in_flight) {
        const std::span group = lookups.subspan(first, std::min(lookups_in_flight, lookups.size() - first));
        mtrie_mem_pool_st& pool = *group[0].mtrie->mem_pool;
        const mtrie_entry_cell* const zero_page = &pool.mem_page(0).lookup_entry[0];
        // A frame's lookups mostly share a tree, whose size is judged once for them.
        const mtrie_control_st* judged = nullptr;
        bool small = false;
        walks_at_once at_once;
        size_t small_ones = 0;
        for (size_t i = 0; i < group.size(); i++) {
            mtrie_lookup_context_t& lookup = group[i];
            if (lookup.mtrie != judged) [[unlikely]]
                small = is_small(*(judged = lookup.mtrie));
            if (small) {
                lookup.best_so_far = at_once.look_up(pool, *lookup.mtrie, lookup.key);
                lookup.next_node = zero_page;
                small_ones++;
            } else {
                lookup.start();
            }
        }
        if (small_ones != group.size()) walk_by_level(pool, group);
    }
}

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
    for (size_t first = 0; first < lookups.size(); first += lookups_in_flight) {
        mtrie_lookup_context_t* running[lookups_in_flight];
        const size_t count = std::min(lookups_in_flight, lookups.size() - first);
        for (size_t i = 0; i < count; i++) (running[i] = &lookups[first + i])->start();
        lookup_by_level(*lookups[first].mtrie->mem_pool, running, count);
    }
}

}  // namespace fwd
