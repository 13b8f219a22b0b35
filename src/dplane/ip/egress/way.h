// The way from a leaf to its transmit adjacency: the entries that a packet's walk reads (chain.h), found
// with no effect on the packet, so that the egress node can find them ahead of the packet's turn and the
// walk take them as found. It follows the members of the groups that the packet takes.
//
// No table changes while a frame is forwarded, so a way found for a leaf and a choice of members is the
// one that the walk would find for them, for as long as the frame.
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

// A member of a group; null where it lies beyond the group or beyond its table.
template <str_numbers_en Table>
FWD_INLINE const entry_of<Table>* group_member(u32 group, u8 size, u8 member) {
    return member < size ? table_entry<Table>(group + member) : nullptr;
}

// A next hop, and the adjacency that it names alone. Either is null where the way stops short of it, and
// the walk then takes that step itself: where the next hop lies beyond its group or its table, and, for the
// adjacency, where the next hop chooses another by class, or leads into a tunnel, a protected path or a label
// stack of its own.
struct egr_hop {
    const nrldi_st* nrldi = nullptr;
    const txadj_fields_st* tx_adj = nullptr;
};

// What a leaf leads to, on the same terms: the recursive path is null where it lies beyond its group or its
// table, and the next hop then too, as it is where the recursive path leads to a second level of them. A
// leaf that names its adjacency has no next hop.
struct egr_way {
    const ip_ufib_leaf_st* leaf = nullptr;
    u32 leaf_index = 0;
    egr_members members;
    const rldi_fields_st* rldi = nullptr;  // of a recursive leaf
    egr_hop hop;

    FWD_INLINE bool holds_for(const ip_ufib_leaf_st& from, egr_members taken) const {
        return leaf == &from && members == taken;
    }
};

// From a group of next hops.
FWD_INLINE egr_hop find_next_hop(u32 group, u8 size, egr_members members) {
    const nrldi_st* const hop = group_member<NR_LDI_STR>(group, size, members.of_nrldi(size));
    if (!hop || any_set(*hop, nrldi_f::pbts, nrldi_f::te_ip_frr_adj, nrldi_f::sr_te_lspa_valid)) return {hop};
    return {hop, table_entry<TX_ADJ_STR>((*hop)[nrldi_f::non_te::tx_adj_ptr])};
}

// From a group of recursive paths.
FWD_INLINE void find_recursive_path(egr_way& way, u32 group, u8 size) {
    way.rldi = group_member<R_LDI_STR>(group, size, way.members.of_rldi(size));
    if (way.rldi && (*way.rldi)[rldi_f::nrldi])
        way.hop =
            find_next_hop((*way.rldi)[rldi_f::ldi_ptr], (*way.rldi)[rldi_f::ldi_num_paths], way.members);
}

// From the leaf of `leaf_index`.
FWD_INLINE egr_way find_egr_way(const ip_ufib_leaf_st& leaf, u32 leaf_index, egr_members members) {
    egr_way way{.leaf = &leaf, .leaf_index = leaf_index, .members = members};
    if (leaf[leaf_f::recursive])
        find_recursive_path(way, leaf[leaf_f::r_fwd::rldi_ptr], leaf[leaf_f::ecmp_size]);
    else if (leaf[leaf_f::fast_switch])
        way.hop.tx_adj = table_entry<TX_ADJ_STR>(leaf[leaf_f::fast_switch::tx_adj_ptr]);
    else
        way.hop = find_next_hop(leaf[leaf_f::nr_fwd::nrldi_ptr], leaf[leaf_f::ecmp_size], members);
    return way;
}

}  // namespace fwd
