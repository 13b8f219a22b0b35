// Longest-prefix lookups, one at a time and in batches. They take no lock and cannot fail: without a match
// the result is the tree's default leaf, or 0.
#pragma once

#include <algorithm>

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

// Whether a walked lookup of a 32-bit key, which read its last entry from `last_entry`, found the leaf of
// every key of its first three bytes: the node of the third byte had no child at its entry, so that the
// last step read the zero page.
FWD_INLINE bool mtrie_leaf_of_the_24(mtrie_mem_pool_st& pool, const mtrie_entry_cell* last_entry) {
    const auto zero_page = reinterpret_cast<uintptr_t>(&pool.mem_page(0).lookup_entry[0]);
    return reinterpret_cast<uintptr_t>(last_entry) - zero_page < sizeof(mtrie_node_st::lookup_entry);
}

// Four loads and no branch, for trees of 32-bit keys without skip links; and whether the leaf is that of
// every key of the first three bytes (mtrie_leaf_of_the_24).
FWD_INLINE mtrie_leaf_index_st mtrie_lookup_in_step_v4(const mtrie_control_st& mtrie, const u8* key,
                                                       bool& of_the_24) {
    mtrie_mem_pool_st& pool = *mtrie.mem_pool;
    mtrie_lookup_context_t lookup{&mtrie, key};
    lookup.start();
    lookup.step_v4(pool, 1);
    lookup.step_v4(pool, 2);
    lookup.step_v4(pool, 3);
    lookup.read_entry();
    of_the_24 = mtrie_leaf_of_the_24(pool, lookup.next_node);
    return lookup.best_so_far;
}

// The leaf alone.
FWD_INLINE mtrie_leaf_index_st mtrie_lookup_in_step_v4(const mtrie_control_st& mtrie, const u8* key) {
    bool of_the_24;
    return mtrie_lookup_in_step_v4(mtrie, key, of_the_24);
}

// What a batch of walks of 32-bit keys does with each leaf that it finds, among its own steps: found(leaf)
// at the step that finds it, which may ask for what the leaf leads to but may change neither the lookups nor
// the trees.
struct mtrie_no_leaf_steps {
    FWD_INLINE void found(mtrie_leaf_index_st) const {}
};

// The same for any number of lookups in trees of one pool, a step of many at a time, so that their cache
// misses overlap. mtrie_lookup_batch uses up each context's key pointer; mtrie_lookup_batch_v4 and _v6 leave
// it.
void mtrie_lookup_batch(std::span<mtrie_lookup_context_t> lookups);
template <class LeafSteps = mtrie_no_leaf_steps>
[[gnu::noinline]] void mtrie_lookup_batch_v4(std::span<mtrie_lookup_context_t> lookups,
                                             const LeafSteps& leaf_steps = {});
// The same as mtrie_lookup_batch, but a lookup in a tree of few nodes, which stays in the cache, goes to
// its end at once rather than level by level.
void mtrie_lookup_batch_v6(std::span<mtrie_lookup_context_t> lookups);

// Up to `most` lookups in trees of 32-bit keys without skip links, as mtrie_lookup_in_step_v4 gives them,
// but a lookup of the same tree and first three key bytes as an earlier one, whose walk found no node below
// them, takes that one's leaf without a walk of its own. With few routes a frame meets the same /24s again
// and again, and walks each once, `at_once` as it meets it, in lines that stay in the cache. A lookup that
// is not known at once waits: one of a /24 whose last byte counts, each one once the frame stops keeping
// new /24s (as a million routes make it), and without `at_once` every one but those of a /24 already
// walked. Those are walked together, a step of many at a time (mtrie_lookup_batch_v4), so that their
// misses overlap, as a frame that may meet a new /24 at nearly every packet needs. The trees must not
// change from the first add to the last leaf read (base/frame_memo.h).
class mtrie_walks_by_24 {
public:
    static constexpr size_t most = 256;

    explicit mtrie_walks_by_24(bool at_once = true) : at_once_(at_once) {}

    // The nth lookup, n counting from 0 those added. True with its leaf in `leaf` if that is known now; else
    // the lookup waits for walk, and its leaf is then waited_leaf(m) where m lookups waited before it. `key`
    // must stay where it is until walk.
    FWD_INLINE bool add(size_t n, const mtrie_control_st& tree, const u8* key, mtrie_leaf_index_st& leaf) {
        bool walked_now;
        return add(n, tree, key, leaf, walked_now);
    }
    // The same, and with a leaf known now, whether it was walked now, for the first lookup of its /24, rather
    // than taken from an earlier lookup's walk.
    FWD_INLINE bool add(size_t n, const mtrie_control_st& tree, const u8* key, mtrie_leaf_index_st& leaf,
                        bool& walked_now) {
        u8 note;
        return add(n, tree, key, leaf, walked_now, note, [](mtrie_leaf_index_st) -> u8 { return 0; });
    }
    // The same, and with a leaf known now, the byte that the caller keeps beside it for the frame, in
    // `note`: `note_of(leaf)` as the first lookup of its /24 found it, walked at once. A lookup that waits
    // has none.
    template <class NoteOf>
    FWD_INLINE bool add(size_t n, const mtrie_control_st& tree, const u8* key, mtrie_leaf_index_st& leaf,
                        bool& walked_now, u8& note, const NoteOf& note_of) {
        walked_now = false;
        note = 0;
        u32 word;
        __builtin_memcpy(&word, key, sizeof word);
        const walked_24 walked{&tree, word & 0x00ff'ffff};  // the first three bytes, as they lie
        if (const walk_of_24* const walk = walked_.find_at(walked, u32(n))) [[likely]] {
            if (walk->of_the_24) [[likely]] {
                leaf = walk->leaf;
                note = walk->note;
                return true;
            }
        } else if (walk_of_24* const walk = walked_.keep(walked)) {
            if (at_once_) [[likely]] {
                ++walked_now_;
                walked_now = true;
                leaf = walk->leaf = mtrie_lookup_in_step_v4(tree, key, walk->of_the_24);
                note = walk->note = note_of(leaf);
                return true;
            }
            walk->of_the_24 = false;  // each of its lookups walks, with the others that wait
        }
        waiting_[waiting_count_].mtrie = &tree;
        waiting_[waiting_count_++].key = key;
        return false;
    }

    // Walks the lookups that waited, of the first `count` added, taking `leaf_steps` with each leaf found.
    template <class LeafSteps = mtrie_no_leaf_steps>
    void walk(size_t count, const LeafSteps& leaf_steps = {}) {
        count_ = count;
        mtrie_lookup_batch_v4({waiting_, waiting_count_}, leaf_steps);
    }

    // The leaf of the mth lookup that waited, once walked.
    FWD_INLINE mtrie_leaf_index_st waited_leaf(size_t m) const { return waiting_[m].best_so_far; }
    // How many took another's leaf.
    size_t taken() const { return count_ - walked_now_ - waiting_count_; }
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
    // The walk of a /24's first lookup: its leaf, whether that is the leaf of every key of the /24, and the
    // caller's note beside the leaf.
    struct walk_of_24 {
        mtrie_leaf_index_st leaf;
        bool of_the_24;
        u8 note;
    };

    frame_memo<walked_24, walk_of_24, 7> walked_;  // each /24's walk
    const bool at_once_;
    size_t count_ = 0, walked_now_ = 0, waiting_count_ = 0;
    mtrie_lookup_context_t waiting_[most];
};

template <class LeafSteps>
void mtrie_lookup_batch_v4(std::span<mtrie_lookup_context_t> lookups, const LeafSteps& leaf_steps) {
    if (lookups.empty()) return;
    mtrie_mem_pool_st& pool = *lookups[0].mtrie->mem_pool;
    const size_t count = lookups.size();

    // The roots stay in the cache and the last level is mostly the zero page, so only the two between are
    // fetched ahead. One loop takes the lookups a step at a time: it fetches the entry below the root for one
    // lookup, the second level's entry for the lookup `ahead` places before it, and ends the lookup `ahead`
    // places before that, giving its leaf to leaf_steps. With far fewer between, the last step waits for
    // memory; a loop for each level asks for that level's entries in one burst, which stalls on the core's
    // full miss buffers with nothing else to do. Each step writes back only what the next one reads, and
    // takes the key byte by its place.
    constexpr size_t ahead = 32;
    const auto step_and_fetch = [&](mtrie_lookup_context_t & lookup, unsigned byte)
        __attribute__((always_inline)) {
        auto copy = lookup;
        if (byte == 1) copy.start();
        copy.step_v4(pool, byte);
        __builtin_prefetch(copy.next_node);
        lookup.next_node = copy.next_node;
        lookup.best_so_far = copy.best_so_far;
    };
    const auto first_level = [&](mtrie_lookup_context_t & lookup) __attribute__((always_inline)) {
        step_and_fetch(lookup, 1);
    };
    const auto second_level = [&](mtrie_lookup_context_t & lookup) __attribute__((always_inline)) {
        step_and_fetch(lookup, 2);
    };
    const auto last_levels = [&](mtrie_lookup_context_t & lookup) __attribute__((always_inline)) {
        auto copy = lookup;
        copy.step_v4(pool, 3);
        copy.read_entry();
        lookup.best_so_far = copy.best_so_far;
        leaf_steps.found(copy.best_so_far);
    };
    // The frame's first and last lookups are fewer steps at a time, in loops of their own, so that no loop
    // tests more than its end.
    const size_t second_from = std::min(count, ahead), last_from = std::min(count, 2 * ahead);
    size_t first = 0, second = 0, last = 0;
    while (first < second_from) first_level(lookups[first++]);
    while (first < last_from) {
        first_level(lookups[first++]);
        second_level(lookups[second++]);
    }
    while (first < count) {
        first_level(lookups[first++]);
        second_level(lookups[second++]);
        last_levels(lookups[last++]);
    }
    while (second < count) {
        second_level(lookups[second++]);
        last_levels(lookups[last++]);
    }
    while (last < count) last_levels(lookups[last++]);
}

}  // namespace fwd
