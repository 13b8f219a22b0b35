// Longest-prefix lookups, one at a time and in batches. They take no lock and cannot fail: without a match
// the result is the tree's default leaf, or 0.
#pragma once

#include "base/frame_memo.h"
#include "lookup/mtrie/mtrie.h"

namespace fwd {

// One lookup between two of its steps. The caller gives the tree and the key, and takes best_so_far.
struct mtrie_lookup_context_t {
    const mtrie_control_st* mtrie;
    const u8* key;                      // the next byte to read
    const mtrie_entry_cell* next_node;  // that byte's entry in the next node
    mtrie_leaf_index_st best_so_far;

    FWD_INLINE void start() {
        next_node = &__atomic_load_n(&mtrie->root, __ATOMIC_ACQUIRE)->lookup_entry[*key];
        best_so_far = __atomic_load_n(&mtrie->default_leaf, __ATOMIC_RELAXED);
    }

    FWD_INLINE mtrie_lookup_entry_st read_entry() {
        const auto entry = next_node->load();
        best_so_far = entry.leaf_index ? entry.leaf_index : best_so_far;
        return entry;
    }

    // A step that needs no test: where there is no child it goes on into the zero page. `byte` is the key
    // byte that the child examines; the key pointer stays where it is.
    FWD_INLINE void step_v4(mtrie_mem_pool_st& pool, unsigned byte) {
        next_node = &pool.mem_page(read_entry().next_node).lookup_entry[key[byte]];
    }

    // False when the lookup has ended.
    FWD_INLINE bool step(mtrie_mem_pool_st& pool) {
        const auto entry = read_entry();
        if (!entry.next_node) return false;
        for (unsigned skip = entry.skip_node_size; skip > 0; skip--)
            if (*++key != 0) return false;
        next_node = &pool.mem_page(entry.next_node).lookup_entry[*++key];
        return true;
    }
};

FWD_INLINE mtrie_leaf_index_st mtrie_lookup_in_step(const mtrie_control_st& mtrie, const u8* key) {
    mtrie_mem_pool_st& pool = *mtrie.mem_pool;
    mtrie_lookup_context_t lookup{&mtrie, key};
    lookup.start();
    while (lookup.step(pool)) {
    }
    return lookup.best_so_far;
}

// Four loads and no branch, for trees of 32-bit keys without skip links.
FWD_INLINE mtrie_leaf_index_st mtrie_lookup_in_step_v4(const mtrie_control_st& mtrie, const u8* key) {
    mtrie_mem_pool_st& pool = *mtrie.mem_pool;
    mtrie_lookup_context_t lookup{&mtrie, key};
    lookup.start();
    lookup.step_v4(pool, 1);
    lookup.step_v4(pool, 2);
    lookup.step_v4(pool, 3);
    lookup.read_entry();
    return lookup.best_so_far;
}

// The same for any number of lookups in trees of one pool, a step of many at a time, so that their cache
// misses overlap. mtrie_lookup_batch uses up each context's key pointer; mtrie_lookup_batch_v4 leaves it.
void mtrie_lookup_batch(std::span<mtrie_lookup_context_t> lookups);
void mtrie_lookup_batch_v4(std::span<mtrie_lookup_context_t> lookups);
// The same as mtrie_lookup_batch, but a lookup in a tree of few nodes, which stays in the cache, goes to
// its end at once rather than level by level.
void mtrie_lookup_batch_v6(std::span<mtrie_lookup_context_t> lookups);

// Up to `most` lookups in trees of 32-bit keys without skip links, as mtrie_lookup_batch_v4 takes them, but a
// lookup of the same tree and first three key bytes as an earlier one, whose walk found no node below them,
// takes that one's leaf without a walk of its own. With few routes a frame meets the same /24s again and
// again. The trees must not change from the first add to the last leaf read (base/frame_memo.h).
class mtrie_walks_by_24 {
public:
    static constexpr size_t most = 256;

    // The nth lookup, added in order from the first; `key` must stay where it is until walk.
    FWD_INLINE void add(size_t n, const mtrie_control_st& tree, const u8* key) {
        u32 word;
        __builtin_memcpy(&word, key, sizeof word);
        const walked_24 walked{&tree, word & 0x00ff'ffff};  // the first three bytes, as they lie
        keys_[n] = key;
        if (const u16* const walk = walked_.find(walked)) {
            walk_of_[n] = *walk;
            return;
        }
        if (u16* const walk = walked_.keep(walked)) *walk = static_cast<u16>(walks_count_);
        walk_of_[n] = static_cast<u16>(walks_count_);
        walks_[walks_count_].mtrie = &tree;
        walks_[walks_count_++].key = key;
    }

    // Of the first `count` added.
    void walk(size_t count);

    // The leaf of the nth lookup added, once walked.
    FWD_INLINE mtrie_leaf_index_st leaf(size_t n) const { return walks_[walk_of_[n]].best_so_far; }
    // How many took another's leaf.
    size_t taken() const { return count_ - walks_count_; }
    // Whether the frame met new /24s so often that it stopped keeping them (memo_backoff).
    bool gave_up() const { return walked_.gave_up(); }

    // A /24 that a lookup walks: its tree, null in a place that holds none, and its bits, which the place is
    // found by.
    struct walked_24 {
        const mtrie_control_st* tree;
        u32 bits;
        bool operator==(const walked_24&) const = default;
        friend u32 memo_word(const walked_24& key) { return key.bits; }
    };

private:
    frame_memo<walked_24, u16, 7> walked_;  // each /24's walk
    size_t count_ = 0, walks_count_ = 0;
    const u8* keys_[most];
    u16 walk_of_[most];  // not a byte, which would alias the counts and keep them out of registers
    mtrie_lookup_context_t walks_[most];  // each lookup walks at most once
};

}  // namespace fwd
