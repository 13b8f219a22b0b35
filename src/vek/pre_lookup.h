// The prefix pre-lookup of a frame: the trees walked for all its packets at once, so that the walks wait for
// memory together, and each leaf index left in the packet's memo. The pre-lookup nodes run it for the frames
// that they are given, and the input node for the plain frames that it forwards itself (vek/input/pass.h).
#pragma once

#include <cstdint>
#include <span>

#include "base/frame_memo.h"
#include "npu/route.h"
#include "tables/memory.h"
#include "vek/node_support.h"

namespace fwd {

// What a caller of look_up keeps beside the leaf of each packet looked up: `of(leaf)` gives a byte for a
// leaf, asked once for each /24 that the frame walks at once, and `note(i, byte)` takes the byte of the ith
// packet, 0 for one whose leaf came another way. These note nothing.
struct no_leaf_notes {
    static constexpr bool any = false;
    FWD_INLINE u8 of(mtrie_leaf_index_st) const { return 0; }
    FWD_INLINE void note(size_t, u8) const {}
};

namespace detail {

template <class Family, memo_slot Slot>
FWD_INLINE const typename Family::address& address_of(const vlib_buffer_t& buffer) {
    const auto& ip = header_at<typename Family::header>(buffer.current() + vek_buffer(buffer).ip_hdr_offset);
    return Slot == memo_slot::forward ? ip.dst : ip.src;
}

// With few routes most packets of a frame go to a /24 that an earlier one walked, and with a million routes
// nearly every packet meets a new one: the thread's frames of one tree family and slot that mostly walked
// for themselves leave the next ones to walk every lookup.
template <class Family, memo_slot Slot>
struct walks_by_24_kind {};

// Every lookup of the frame walked in full, in one batch.
template <class Family>
class walks_in_full {
public:
    FWD_INLINE void add(size_t n, const mtrie_control_st& tree, const u8* key) {
        lookups_[n].mtrie = &tree;
        lookups_[n].key = key;
    }
    void walk(size_t count, const auto& leaf_steps) {
        vekfib_lookup_batch<Family::unicast_table>({lookups_, count}, leaf_steps);
    }
    FWD_INLINE mtrie_leaf_index_st leaf(size_t n) const { return lookups_[n].best_so_far; }

private:
    mtrie_lookup_context_t lookups_[FRAME_SIZE];
};

static_assert(FRAME_SIZE <= mtrie_walks_by_24::most);

// Asks for a leaf's line by its place alone: a prefetch cannot fault, so an index beyond the table needs no
// test, and the table's place is found once for the frame.
class leaf_lines {
public:
    leaf_lines() : first_(reinterpret_cast<uintptr_t>(table_memory.of(leaves.map).data()) + leaves.vbase) {}
    FWD_INLINE void ask(u32 leaf_index) const {
        __builtin_prefetch(reinterpret_cast<const void*>(first_ + uintptr_t{leaf_index} * leaves.entry_size));
    }
    // As the leaf steps of a walk of 32-bit keys (mtrie_lookup_batch_v4): a leaf's line asked for as the walk
    // finds it, so that it comes while the walk waits for its later lookups.
    FWD_INLINE void found(u32 leaf_index) const { ask(leaf_index); }
    // Whether the walks ask for the leaves of a family's trees themselves.
    template <class Family>
    static constexpr bool asked_by_walks = !plu_table_has_skip_nodes(Family::unicast_table);

private:
    static constexpr table_row leaves = catalogue[IP_LEAF_STR];
    const uintptr_t first_;
};

// The tree of each of `count` packets in turn, with the address that its memo then holds, where a walk
// reads it: `each(i, memo, tree, key)`. A frame's packets are mostly of one VRF, whose tree is found once
// for them.
template <class Family, memo_slot Slot>
FWD_INLINE void note_addresses(size_t count, auto buffer_of, auto each) {
    using memo_of = lookup_memo<Family, Slot>;
    u32 vrf = 0;
    const mtrie_control_st* tree = &vekfib_tree<Family::unicast_table>(vrf);
    for (size_t i = 0; i < count; i++) {
        vlib_buffer_t& buffer = buffer_of(i);
        vek_vnet_buffer_st& memo = vek_buffer(buffer);
        if (memo.vrf != vrf) [[unlikely]]
            tree = &vekfib_tree<Family::unicast_table>(vrf = memo.vrf);
        each(i, memo, *tree, start_of(memo_of::note(memo, address_of<Family, Slot>(buffer))));
    }
}

// `buffer_of(i)` is the ith of `count` packets. Every lookup walked in full, in one batch, once the first
// loop has kept each packet's address in its memo; the second takes the memo from the first, not from its
// buffer again.
template <class Family, memo_slot Slot>
FWD_INLINE void look_up_in_full(size_t count, auto buffer_of, auto& notes) {
    using memo_of = lookup_memo<Family, Slot>;
    walks_in_full<Family> walks;
    vek_vnet_buffer_st* memos[FRAME_SIZE];
    note_addresses<Family, Slot>(
        count, buffer_of,
        [&](size_t i, vek_vnet_buffer_st & memo, const mtrie_control_st& tree, const u8* key)
            __attribute__((always_inline)) {
                memos[i] = &memo;
                walks.add(i, tree, key);
            });
    const leaf_lines lines;
    walks.walk(count, lines);
    for (size_t i = 0; i < count; i++) {
        const u32 leaf_index = walks.leaf(i);
        memo_of::found(*memos[i], leaf_index);
        notes.note(i, 0);
        if constexpr (!leaf_lines::asked_by_walks<Family>) lines.ask(leaf_index);
    }
}

// The same by /24s: a packet whose leaf the walks know at once takes it in the first loop, and only those
// that wait for the batch are taken again once it is walked. A leaf taken from an earlier lookup's walk of
// its /24 was asked for by that lookup.
template <class Family, memo_slot Slot>
FWD_INLINE void look_up_by_24(size_t count, auto buffer_of, mtrie_walks_by_24& walks, auto& notes) {
    using memo_of = lookup_memo<Family, Slot>;
    vek_vnet_buffer_st* waiting[FRAME_SIZE];
    size_t waited = 0;
    const leaf_lines lines;
    note_addresses<Family, Slot>(
        count, buffer_of,
        [&](size_t i, vek_vnet_buffer_st & memo, const mtrie_control_st& tree, const u8* key)
            __attribute__((always_inline)) {
                mtrie_leaf_index_st leaf_index;
                bool walked_now;
                u8 note;
                const bool known = walks.add(
                    i, tree, key, leaf_index, walked_now,
                    note, [&](mtrie_leaf_index_st leaf) __attribute__((always_inline)) {
                        return notes.of(leaf);
                    });
                notes.note(i, note);
                if (known) [[likely]] {
                    memo_of::found(memo, leaf_index);
                    if (walked_now) [[unlikely]]
                        lines.ask(leaf_index);
                } else {
                    waiting[waited++] = &memo;
                }
            });
    walks.walk(count, lines);
    for (size_t m = 0; m < waited; m++) memo_of::found(*waiting[m], walks.waited_leaf(m));
}

}  // namespace detail

// Looks up the destination (Slot forward) or the source (reverse) of each of up to FRAME_SIZE packets of a
// family, in their memos' VRFs, and leaves the leaf in each memo. A tree without skip links, whose walk has
// four steps, is walked once for each /24 of the packets where that gives each packet the leaf of its own
// walk.
// `buffer_of(i)` is the ith of `count` packets.
// `notes` as no_leaf_notes says.
template <class Family, memo_slot Slot, class Notes = no_leaf_notes>
FWD_INLINE void look_up(size_t count, auto buffer_of, Notes&& notes = {}) {
    if constexpr (!plu_table_has_skip_nodes(Family::unicast_table)) {
        using kind = detail::walks_by_24_kind<Family, Slot>;
        memo_backoff& backoff = memo_backoff_of<kind>();
        if (backoff.keeps()) {
            // A /24 walked as it is met, but in a frame that probes, which after frames that walked every
            // lookup mostly gives up again: its /24s wait for the batch.
            mtrie_walks_by_24 walks(!backoff.probes());
            detail::look_up_by_24<Family, Slot>(count, buffer_of, walks, notes);
            backoff.fared(walks);
            return;
        }
    }
    detail::look_up_in_full<Family, Slot>(count, buffer_of, notes);
}

// The same for packets by their buffers.
template <class Family, memo_slot Slot, class Notes = no_leaf_notes>
FWD_INLINE void look_up(std::span<vlib_buffer_t* const> buffers, Notes&& notes = {}) {
    look_up<Family, Slot>(
        buffers.size(), [buffers](size_t i) -> vlib_buffer_t& { return *buffers[i]; }, notes);
}

// The pre-lookup node of a family and slot on the thread, under which a lookup is counted.
template <class Family, memo_slot Slot>
vlib_node_runtime_t& pre_lookup_node(vlib_main_t& vm);

// Its count of the packets that it looked up: "packets received".
inline constexpr u32 pre_lookup_received = 0;

}  // namespace fwd
