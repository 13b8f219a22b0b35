// The labels of a recursive route, which both stages find the same way: each R-LDI says which of its
// leaf's labels is its own. A few lie in the leaf, and any more in blocks of the extended table.
#pragma once

#include "npu/label_stack.h"
#include "tables/memory.h"

namespace fwd {

inline void l3_add_ip_leaf_label(env_t env, u8 offset) {
    l3_prep_label_if_present(env, label_slot::vpn, env->dst_leaf->label(offset));
}

inline void l3_add_mpls_leaf_label(env_t env, u8 offset) {
    l3_prep_label_if_present(env, label_slot::vpn, env->label_leaf[label_leaf_f::r_fwd::labels[offset]]);
}

inline void l3_add_ext_label(env_t env, label_slot slot, u32 block, u8 offset) {
    const external_lspa_st* const labels = table_entry<EXT_LSPA_STR>(block);
    if (labels && (*labels)[external_lspa_st::label_valid[offset]])
        l3_prep_wr_label(env, slot, labels->label(offset));
}

// That of `rldi`, from its leaf's blocks.
inline void l3_add_leaf_ext_label(env_t env, u32 ext_lspa_ptr) {
    l3_add_ext_label(env, label_slot::vpn, ext_lspa_ptr + env->rldi[rldi_f::label_block_offset],
                     env->rldi[rldi_f::lbl_or_sid_offset]);
}

// That of an R-LDI of a deeper level, which the one `above` it keeps.
inline void l3_add_bgp_label(env_t env, const rldi_fields_st& above, const rldi_fields_st& path) {
    if (above[rldi_f::ldi_num_paths] == 1) {
        l3_prep_label_if_present(env, label_slot::bgp, above[rldi_f::selected_label]);
    } else if (above[rldi_f::ext_lspa_ptr_valid]) {
        const u32 block = path[rldi_f::ext_lspa_or_srv6a] ? path[rldi_f::label_block_offset] + 1 : 0;
        l3_add_ext_label(env, label_slot::bgp, above[rldi_f::ext_lspa_ptr] + block,
                         path[rldi_f::lbl_or_sid_offset]);
    }
}

}  // namespace fwd
