// What the egress node asks for ahead of a unicast packet's turn: the transmit adjacency that its memo's
// leaf leads to over at most one recursive level. The packet's own step walks the chain itself.
#pragma once

#include "npu/fabric.h"
#include "npu/hash_bits.h"
#include "npu/route.h"

namespace fwd {

namespace lookahead {

template <str_numbers_en Table>
FWD_INLINE const entry_of<Table>* member_of(u32 group, u8 size, u8 chosen) {
    const u8 member = carried_member(chosen, size);
    if (member >= size) [[unlikely]]
        return nullptr;
    return table_entry<Table>(group + member);
}

FWD_INLINE const txadj_fields_st* adjacency(const ip_ufib_leaf_st& leaf, const fabric_hdr_st& fab) {
    if (leaf.has_exception()) [[unlikely]]
        return nullptr;
    u32 group = leaf[leaf_f::nr_fwd::nrldi_ptr];
    u8 size = leaf[leaf_f::ecmp_size];
    if (leaf[leaf_f::recursive]) {
        const auto* const path =
            member_of<R_LDI_STR>(leaf[leaf_f::r_fwd::rldi_ptr], size, fab[fab_f::uni::rldim]);
        if (!path || !(*path)[rldi_f::nrldi]) [[unlikely]]
            return nullptr;
        group = (*path)[rldi_f::ldi_ptr];
        size = (*path)[rldi_f::ldi_num_paths];
    } else if (leaf[leaf_f::fast_switch]) {
        return table_entry<TX_ADJ_STR>(leaf[leaf_f::fast_switch::tx_adj_ptr]);
    }
    const nrldi_st* const hop = member_of<NR_LDI_STR>(group, size, fab[fab_f::uni::nrldim]);
    return hop ? table_entry<TX_ADJ_STR>((*hop)[nrldi_f::non_te::tx_adj_ptr]) : nullptr;
}

}  // namespace lookahead

// Asks for the adjacency of a buffer of a unicast header, by the route that the ingress stage has left in
// its memo.
inline void prefetch_egress_adjacency(const vlib_buffer_t& buffer) {
    if (vek_buffer(buffer).dst_format != DST_FORMAT_FABRIC) return;
    const fabric_hdr_st& fab = fabric_hdr_st::at(buffer.current());
    if (fab[fab_f::nph_type] != NPH_IPV4_UNICAST && fab[fab_f::nph_type] != NPH_IPV6_UNICAST) return;
    const ip_ufib_leaf_st* const leaf = memo_leaf(vek_buffer(buffer));
    if (const txadj_fields_st* const found = leaf ? lookahead::adjacency(*leaf, fab) : nullptr)
        __builtin_prefetch(found);
}

}  // namespace fwd
