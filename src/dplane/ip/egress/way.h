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

// What a leaf leads to. An entry is null where the way stops short of it, and the walk then takes that
// step itself: where an entry lies beyond its group or its table, where a recursive path leads to a
// second level of them, and, for the adjacency, where the next hop does not name it alone (it chooses
// another next hop by class, or leads into a tunnel, a protected path or a label stack of its own).
struct egr_way {
    const ip_ufib_leaf_st* leaf = nullptr;
    u32 leaf_index = 0;
    egr_members members;
    const rldi_fields_st* rldi = nullptr;  // of a recursive leaf
    const nrldi_st* nrldi = nullptr;
    const txadj_fields_st* tx_adj = nullptr;

    FWD_INLINE bool holds_for(const ip_ufib_leaf_st& from, egr_members taken) const {
        return leaf == &from && members == taken;
    }
};

// From a group of next hops.
FWD_INLINE void find_next_hop(egr_way& way, u32 group, u8 size) {
    way.nrldi = group_member<NR_LDI_STR>(group, size, way.members.of_nrldi(size));
    if (way.nrldi && !any_set(*way.nrldi, nrldi_f::pbts, nrldi_f::te_ip_frr_adj, nrldi_f::sr_te_lspa_valid))
        way.tx_adj = table_entry<TX_ADJ_STR>((*way.nrldi)[nrldi_f::non_te::tx_adj_ptr]);
}

// From a group of recursive paths.
FWD_INLINE void find_recursive_path(egr_way& way, u32 group, u8 size) {
    way.rldi = group_member<R_LDI_STR>(group, size, way.members.of_rldi(size));
    if (way.rldi && (*way.rldi)[rldi_f::nrldi])
        find_next_hop(way, (*way.rldi)[rldi_f::ldi_ptr], (*way.rldi)[rldi_f::ldi_num_paths]);
}

// From the leaf of `leaf_index`.
FWD_INLINE egr_way find_egr_way(const ip_ufib_leaf_st& leaf, u32 leaf_index, egr_members members) {
    egr_way way{.leaf = &leaf, .leaf_index = leaf_index, .members = members};
    if (leaf[leaf_f::recursive])
        find_recursive_path(way, leaf[leaf_f::r_fwd::rldi_ptr], leaf[leaf_f::ecmp_size]);
    else if (leaf[leaf_f::fast_switch])
        way.tx_adj = table_entry<TX_ADJ_STR>(leaf[leaf_f::fast_switch::tx_adj_ptr]);
    else
        find_next_hop(way, leaf[leaf_f::nr_fwd::nrldi_ptr], leaf[leaf_f::ecmp_size]);
    return way;
}

}  // namespace fwd
