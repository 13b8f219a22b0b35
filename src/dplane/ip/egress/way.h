// The way from a leaf to its transmit adjacency: the entries that a packet's walk reads (chain.h), found
// with no effect on the packet, so that the egress node can find them ahead of the packet's turn and the
// walk take them as found. It follows the members of the groups that the packet takes.
//
// A way found for a leaf and a choice of members is the one that the walk would find for them, for as long as
// the frame (base/frame_memo.h).
#pragma once

#include "npu/fabric.h"
#include "npu/hash_bits.h"
#include "tables/memory.h"

namespace fwd {

// The members that a packet takes of its groups: those that the ingress stage chose, which the fabric
// header carries, or, `by_hash`, those that bits of a hash give by the ingress stage's rule.
struct egr_members {
    bool by_hash = false;
    u8 rldi = 0, nrldi = 0;  // the members carried, or the bits

    FWD_INLINE u8 of_rldi(u8 size) const { return of(rldi, size); }
    FWD_INLINE u8 of_nrldi(u8 size) const { return of(nrldi, size); }
    bool operator==(const egr_members&) const = default;

private:
    FWD_INLINE u8 of(u8 chosen, u8 size) const {
        return by_hash ? ecmp_member(chosen, size) : carried_member(chosen, size);
    }
};

FWD_INLINE egr_members carried_members(const fabric_hdr_st& fab) {
    return {.rldi = fab[fab_f::uni::rldim], .nrldi = fab[fab_f::uni::nrldim]};
}

// Those that bits of `hash` choose, by the ingress stage's rule.
FWD_INLINE egr_members hashed_members(u32 hash) {
    return {.by_hash = true, .rldi = hash_get_1st_rldi_bits(hash), .nrldi = hash_get_base_nrldi_bits(hash)};
}

// A member of a group; null where it lies beyond the group or beyond its table.
template <str_numbers_en Table>
FWD_INLINE const entry_of<Table>* group_member(u32 group, u8 size, u8 member) {
    return member < size ? table_entry<Table>(group + member) : nullptr;
}

// The member that `members` chooses of a group of next hops.
FWD_INLINE const nrldi_st* find_group_hop(u32 group, u8 size, egr_members members) {
    return group_member<NR_LDI_STR>(group, size, members.of_nrldi(size));
}

// A next hop, and the adjacency that it names. Either is null where it lies beyond its group or its table,
// and the walk then takes that step itself. The adjacency is only the next hop's own: the walk takes it
// while `nrldi` holds that next hop, and not where a step has put another in its place.
struct egr_hop {
    const nrldi_st* nrldi = nullptr;
    const txadj_fields_st* tx_adj = nullptr;
};

// From a group of next hops.
FWD_INLINE egr_hop find_next_hop(u32 group, u8 size, egr_members members) {
    const nrldi_st* const hop = find_group_hop(group, size, members);
    if (!hop) return {};
    return {hop, table_entry<TX_ADJ_STR>((*hop)[nrldi_f::non_te::tx_adj_ptr])};
}

// A recursive path and the next hop that it leads to, on the same terms: the path is null where it lies
// beyond its group or its table, and the next hop then too, as it is where the path leads to a second
// level of them.
struct egr_path {
    const rldi_fields_st* rldi = nullptr;
    egr_hop hop;
};

// From a group of recursive paths.
FWD_INLINE egr_path find_recursive_path(u32 group, u8 size, egr_members members) {
    const rldi_fields_st* const path = group_member<R_LDI_STR>(group, size, members.of_rldi(size));
    if (!path || !(*path)[rldi_f::nrldi]) return {path};
    return {path, find_next_hop((*path)[rldi_f::ldi_ptr], (*path)[rldi_f::ldi_num_paths], members)};
}

// What a leaf leads to: a recursive leaf's path and its next hop, another leaf's next hop, or the adjacency
// alone of a leaf that names it.
struct egr_way {
    const ip_ufib_leaf_st* leaf = nullptr;
    u32 leaf_index = 0;
    egr_members members;
    egr_path path;

    FWD_INLINE bool holds_for(const ip_ufib_leaf_st& from, egr_members taken) const {
        return leaf == &from && members == taken;
    }
};

// From the leaf of `leaf_index`.
FWD_INLINE egr_way find_egr_way(const ip_ufib_leaf_st& leaf, u32 leaf_index, egr_members members) {
    egr_way way{.leaf = &leaf, .leaf_index = leaf_index, .members = members};
    if (leaf[leaf_f::recursive])
        way.path = find_recursive_path(leaf[leaf_f::r_fwd::rldi_ptr], leaf[leaf_f::ecmp_size], members);
    else if (leaf[leaf_f::fast_switch])
        way.path.hop.tx_adj = table_entry<TX_ADJ_STR>(leaf[leaf_f::fast_switch::tx_adj_ptr]);
    else
        way.path.hop = find_next_hop(leaf[leaf_f::nr_fwd::nrldi_ptr], leaf[leaf_f::ecmp_size], members);
    return way;
}

}  // namespace fwd
