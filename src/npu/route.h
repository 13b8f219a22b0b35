// Prefix lookups that remember. A packet's addresses are looked up for a whole frame of packets at a
// time, before the ingress stage; both stages then find the leaf in the buffer's memo, and walk the tree
// only for another address or VRF.
#pragma once

#include "npu/env_view.h"
#include "npu/family.h"
#include "tables/memory.h"

namespace fwd {

enum class memo_slot { forward, reverse };

template <class Family, memo_slot Slot>
struct lookup_memo {
    using address = typename Family::address;
    static constexpr bool forward = Slot == memo_slot::forward;
    static constexpr u8 flag = forward ? Family::memo_forward : Family::memo_reverse;
    static constexpr auto key = forward ? Family::memo_destination : Family::memo_source;
    static constexpr auto leaf =
        forward ? &vek_vnet_buffer_st::fwd_leaf_index : &vek_vnet_buffer_st::rev_leaf_index;

    FWD_INLINE static bool holds(const vek_vnet_buffer_st& memo, u32 vrf, const address& wanted) {
        return memo.plu_flags & flag && memo.vrf == vrf &&
               std::memcmp(&(memo.*key), &wanted, sizeof wanted) == 0;
    }

    // For a lookup in the memo's VRF.
    FWD_INLINE static void record(vek_vnet_buffer_st& memo, const address& looked_up, u32 leaf_index) {
        note(memo, looked_up);
        found(memo, leaf_index);
    }

    // The same in two halves, for lookups whose leaves come later: the address, which the memo then holds,
    FWD_INLINE static const address& note(vek_vnet_buffer_st& memo, const address& looked_up) {
        memo.*key = looked_up;
        memo.plu_flags |= flag;
        return memo.*key;
    }
    // and its leaf.
    FWD_INLINE static void found(vek_vnet_buffer_st& memo, u32 leaf_index) { memo.*leaf = leaf_index; }
};

// The index of the leaf that the pre-lookup found for a packet's destination, or 0, to ask for what it
// leads to before the packet's turn. It is only a hint: a stage may look up another VRF or address.
FWD_INLINE u32 memo_leaf_index(const vek_vnet_buffer_st& memo) {
    return memo.plu_flags & (PLU_V4_FWD | PLU_V6_FWD) ? memo.fwd_leaf_index : 0;
}
// The same leaf in place; null if there is none.
FWD_INLINE const ip_ufib_leaf_st* memo_leaf(const vek_vnet_buffer_st& memo) {
    const u32 leaf_index = memo_leaf_index(memo);
    return leaf_index ? table_entry<IP_LEAF_STR>(leaf_index) : nullptr;
}

// The leaf index of the longest match, or 0, straight from the tree.
template <class Family>
[[gnu::noinline]] u32 walk_prefix_tree(u32 vrf, const typename Family::address& address) {
    return vekfib_lookup<Family::unicast_table>(vrf, bytes_of(address).data());
}

// The same for a source address, as the reverse-path check needs it.
template <class Family>
FWD_INLINE u32 lookup_source(env_view env, u32 vrf, const typename Family::address& address) {
    const vek_vnet_buffer_st& memo = env.metadata();
    if (lookup_memo<Family, memo_slot::reverse>::holds(memo, vrf, address)) return memo.rev_leaf_index;
    return walk_prefix_tree<Family>(vrf, address);
}

// Keeps the leaf of a destination that the memo did not hold, in place of all that it held.
template <class Family>
FWD_INLINE void remember_destination(vek_vnet_buffer_st& memo, u16 vrf,
                                     const typename Family::address& address, u32 leaf_index) {
    memo.plu_flags = 0;
    memo.vrf = vrf;
    lookup_memo<Family, memo_slot::forward>::record(memo, address, leaf_index);
}

// The leaf of a destination or a next hop, found as that of a source is. The memo keeps it for the egress
// stage.
template <class Family>
FWD_INLINE u32 lookup_destination(env_t env, u16 vrf, const typename Family::address& address) {
    using slot = lookup_memo<Family, memo_slot::forward>;
    vek_vnet_buffer_st& memo = env->metadata();
    if (!slot::holds(memo, vrf, address)) [[unlikely]]
        remember_destination<Family>(memo, vrf, address, lookup_source<Family>(env, vrf, address));
    return memo.fwd_leaf_index;
}

// Keeps a leaf that a stage found for another destination in the slot of the source, whose check is then
// over, so that a later lookup of that destination finds it there. Both slots share the memo's VRF, and
// both families the source's leaf: the other family's source is no longer held.
template <class Family>
FWD_INLINE void remember_in_source_slot(env_t env, u16 vrf, const typename Family::address& address,
                                        u32 leaf_index) {
    vek_vnet_buffer_st& memo = env->metadata();
    if (memo.plu_flags && memo.vrf == vrf) {
        memo.plu_flags &= ~(PLU_V4_REV | PLU_V6_REV);
        lookup_memo<Family, memo_slot::reverse>::record(memo, address, leaf_index);
    }
}

// At ingress. Without a route, the leaf is all zero.
FWD_INLINE void read_dst_leaf(env_t env, u32 leaf_index) {
    env->dst_leaf_addr = leaf_index;
    if (leaf_index) [[likely]]
        read_entry<IP_LEAF_STR>(leaf_index, env->dst_leaf);
    else
        env->dst_leaf.point_to(nullptr);
}

}  // namespace fwd
