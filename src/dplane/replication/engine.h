// The replication engine: one packet in, a copy out for every element of a chain of replication nodes.
//
// The first node is served at once, every copy from the same packet memory. Each further node gets a
// recycled copy of the packet, and is served in the same way when that comes back.
//
// What a copy is, its kind says. A kind is a small struct whose members are all that its copies need to
// know besides the packet; they travel with a recycled copy, as `rep_feature_state`.
//
//     struct p2mp_copies {
//         static constexpr rep_feature_id_e id = REP_P2MP;
//         u32 frr_active;
//
//         bool resume(env_t env) const;                  // readies a recycled copy; false if it is dropped
//         bool admits(env_view env, u8 state) const;     // whether an element in that state makes a copy
//         void forward(env_t env, u32 key, u16 copy) const;  // sends, punts or drops it, tail work and all
//     };
//
// `forward` may rewrite the headers in place and move the packet's start: see inline_state.h. A kind whose
// copies often leave the packet alone answers, from `forward`, whether this one did: true spares the
// restoring of what the copy may have changed.
#pragma once

#include "dplane/family.h"
#include "dplane/replication/inline_state.h"
#include "npu/recycle.h"
#include "npu/tail.h"
#include "tables/memory.h"
#include "tables/replication/physical.h"

namespace fwd {

inline constexpr size_t max_rep_feature_state = 32;

template <class Kind>
concept replication_kind = std::is_trivially_copyable_v<Kind> && sizeof(Kind) <= max_rep_feature_state &&
                           requires(const Kind kind, env_t env) {
                               rep_feature_id_e{Kind::id};
                               { kind.resume(env) } -> std::same_as<bool>;
                               { kind.admits(env, u8{}) } -> std::same_as<bool>;
                               kind.forward(env, u32{}, u16{});
                           };

// From here on whatever is sent is a copy, and a drop ends only the copy in hand. The caller ends the
// packet itself, usually with `drop_packet_no_counter_mcast`.
FWD_INLINE void keep_packet_for_copies(env_t env) {
    env->flags.keep_gpm = true;
    env->next_flowlock_id = flowlock_keep_packet;
}

namespace detail {

template <class Kind>
inline constexpr size_t rep_feature_state_size = std::is_empty_v<Kind> ? 0 : sizeof(Kind);

// The tables of all clients are one area. A node that lies outside it is counted, and null.
FWD_INLINE const repnode_st* read_repnode(env_t env, u32 index) {
    const repnode_st* const node = table_entry<REPNODE_IPM4_STR>(index);
    if (!node) [[unlikely]]
        drop_packet(env, counter::drop_due_to_invalid_table_content);
    return node;
}

// Recycles a copy for the node `next` and for each behind it. False if the chain has no sound end.
bool multi_packet_recycle(env_t env, u32 next, rep_feature_id_e kind, bytes_view rep_feature_state);

template <class Kind>
FWD_INLINE void process_replication_bitmap(env_t env, const Kind& kind, const repnode_st& node) {
    constexpr u32 states_per_word = 16, positions = 80;
    const u32 used = std::min<u32>(node[repnode_st::highwater_mark], positions);
    const u32 key = node[repnode_st::key], base_offset = node[repnode_st::base_offset];

    const inline_replication_state_st saved(env);
    for (u32 first = 0; first < used; first += states_per_word) {
        u32 states = node[repnode_st::bitmask[first / states_per_word]];
        for (u32 position = first; states && position < used; ++position, states >>= 2) {
            const u8 state = states & 3;
            if (!state || !kind.admits(env, state)) continue;
            env->next_flowlock_id = flowlock_keep_packet;
            if constexpr (std::is_same_v<decltype(kind.forward(env, key, u16{})), bool>) {
                if (!kind.forward(env, key, base_offset + position)) saved.restore_inline_state();
            } else {
                kind.forward(env, key, base_offset + position);
                saved.restore_inline_state();
            }
        }
    }
}

}  // namespace detail

// Makes the copies of the chain that starts at `rep_node_ptr`, and leaves the packet as it was, and kept.
// False if the chain is one node without elements.
template <replication_kind Kind>
FWD_INLINE bool multi_packet_replication(env_t env, const Kind kind, u32 rep_node_ptr) {
    keep_packet_for_copies(env);
    const repnode_st* const node = detail::read_repnode(env, rep_node_ptr);
    if (!node) return true;

    if (const u32 next = (*node)[repnode_st::next]) [[unlikely]] {
        const bytes_view state{start_of(kind), detail::rep_feature_state_size<Kind>};
        if (!detail::multi_packet_recycle(env, next, Kind::id, state)) return true;
    } else if ((*node)[repnode_st::highwater_mark] == 0) {
        return false;
    }
    detail::process_replication_bitmap(env, kind, *node);
    return true;
}

// Serves the one node that the recycled copy in hand is for.
template <replication_kind Kind>
void replicate_recycled_copy(env_t env) {
    constexpr size_t state_at = sizeof(recycle_hdr_st) + sizeof(rep_recycle_hdr_st);
    constexpr size_t state_size = detail::rep_feature_state_size<Kind>;
    const auto header = rep_recycle_hdr_st::at(env->pkt_start + sizeof(recycle_hdr_st));
    Kind kind{};
    std::memcpy(start_of(kind), env->pkt_start + state_at, state_size);
    env->pkt_start += state_at + state_size;
    env->curr_pkt_len -= state_at + state_size;

    keep_packet_for_copies(env);
    const repnode_st* const node = detail::read_repnode(env, header[rep_recycle_hdr_st::element]);
    if (node && kind.resume(env)) detail::process_replication_bitmap(env, kind, *node);
}

}  // namespace fwd
