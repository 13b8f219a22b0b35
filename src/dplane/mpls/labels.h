// The view of a packet's labels that both stages share. Nothing here reads past the packet's end.
#pragma once

#include "npu/env_view.h"
#include "tables/global/physical.h"
#include "tables/memory.h"

namespace fwd {

inline constexpr u32 label_length = sizeof(mpls_hdr_st);
inline constexpr u32 control_word_length = 4;
inline constexpr u8 pw_label_ttl = 254;

// Null where the packet ends first.
FWD_INLINE const mpls_hdr_st* label_at(env_view env, const u8* place) {
    return header_in<mpls_hdr_st>(env->bytes_from(place));
}
// The same, to write.
FWD_INLINE mpls_hdr_st* label_at(env_t env, const u8* place) {
    return header_in<mpls_hdr_st>(env->bytes_from(place));
}
FWD_INLINE u8* behind(mpls_hdr_st& label) { return start_of(label) + label_length; }
FWD_INLINE mpls_hdr_st* label_below(env_t env, mpls_hdr_st& label) { return label_at(env, behind(label)); }

// What a bottom label carries: 4, 6, or anything else for what is not IP.
FWD_INLINE u8 ip_version_below(env_t env, mpls_hdr_st& label) {
    return ip_version_of(env->bytes_from(behind(label)));
}

FWD_INLINE void read_label_leaf(env_t env, mpls_hdr_st label) {
    read_entry<MPLS_LEAF_STR>(label_ufib_leaf_index(label.label(), label.eos()), env->label_leaf);
}

// ---- Point-to-multipoint trees

// Whether a tree that these cards serve is under fast reroute.
inline bool is_rerouted(p2mp_fab_info_st group) {
    const global_cfg_entry_st& rerouted = *table_entry<GLOBAL_CFG_STR>(GLOBAL_FRR_FGID_INDEX);
    return group[p2mp_fab_info_st::slotmask] & rerouted[global_cfg_entry_st::frr_fgid::fgid];
}

// A tree's label has at most a null label below it, which names the family.
struct tree_payload {
    u32 offset = 0;  // from the tree's label; 0 if the packet has been dropped
    u8 ip_version = 0;
};
tree_payload find_tree_payload(env_t env, mpls_hdr_st& label, counter if_cut);

}  // namespace fwd
