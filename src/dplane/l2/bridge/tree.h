// The point-to-multipoint tree along which a bridge domain may flood, in place of a copy for each pseudowire.
#pragma once

#include "npu/env.h"
#include "tables/global/physical.h"
#include "tables/memory.h"

namespace fwd {

using flood_tree_f = label_leaf_f::vpls;

// Null unless the label is a bridge domain's.
inline const label_ufib_leaf_fields_st* find_flood_tree(u32 label) {
    const label_ufib_leaf_fields_st* const leaf =
        table_entry<MPLS_LEAF_STR>(label_ufib_leaf_index(label, false));
    return leaf && (*leaf)[label_leaf_f::vc_label_vpls] ? leaf : nullptr;
}

// Those of the tree's cards that are under fast reroute.
inline u32 rerouted_cards(const label_ufib_leaf_fields_st& tree) {
    return tree[flood_tree_f::fgid] &
           (*table_entry<GLOBAL_CFG_STR>(GLOBAL_FRR_FGID_INDEX))[global_cfg_entry_st::frr_fgid::fgid];
}

}  // namespace fwd
