/*
 * Builds the entries that push, swap, route or replicate on MPLS labels. labelled_hop turns a path
 * into a next hop; lists of such hops go to switching_leaf or tree_leaf, which write what the leaf
 * points at and return the leaf by value. A label leads to a leaf once bind_label has written it,
 * so that call comes last.
 */
#include "controlplane/mpls.h"

#include <fmt/format.h>

#include "controlplane/sockets.h"

namespace fwd {

nrldi_entry_st labelled_hop(control_plane& cp, const cp_path& path, u32 local_label,
                            const std::vector<u32>& output_labels) {
    using f = nrldi_entry_st;
    const size_t count = output_labels.size();
    // This check stands before the counters are allocated, so a list that is too long throws with
    // nothing used up.
    if (count > 3) throw control_error(fmt::format("a next hop pushes at most 3 labels, not {}", count));
    nrldi_entry_st hop = path.load_entry();
    for (size_t i = 0; i < count; ++i) hop.set(f::output_label[i], output_labels[i]);
    // The valid flags add up: for {200, 300} label_1_valid, label_2_valid and igp_multi_label_push
    // are 1 and label_3_valid is 0.
    return hop.set(f::local_label_valid, 1)
        .set(f::igp_local_label, local_label)
        .set(f::label_1_valid, count > 0)
        .set(f::label_2_valid, count > 1)
        .set(f::label_3_valid, count > 2)
        .set(f::igp_multi_label_push, count > 1)
        .set(f::label_stats_index, hvx_lptr_t::of(cp.allocate_counters()));
}

mpls_leaf_st switching_leaf(control_plane& cp, const std::vector<nrldi_entry_st>& hops) {
    return mpls_leaf_st{}
        .set(mpls_leaf_st::non_recursive, 1)
        .set(mpls_leaf_st::num_entry, hops.size())
        .set(mpls_leaf_st::eos_info[0],
             eos_info_st{}.set(eos_info_st::ldi_ptr, cp.add_block<HVY_TID_NR_LDI>(hops)));
}

mpls_leaf_st vrf_leaf(u16 vrf) {
    return mpls_leaf_st{}.set(mpls_leaf_st::vpn_special, 1).set(mpls_leaf_st::vpn_key, vrf);
}

mpls_leaf_st tree_leaf(control_plane& cp, u32 label, const std::vector<nrldi_entry_st>& hops,
                       std::vector<u8> states, u32 branches_per_node) {
    using key_f = p2mp_mpls_ole_key_t;
    // Position in `hops` is the copy number, and the same position in `states` gives that copy's
    // state in the chain.
    for (size_t copy = 0; copy < hops.size(); ++copy)
        cp.insert<HVY_TID_P2MP_MPLS_LPBCK>(
            key_f{}.set(key_f::mpls_lbl, label).set(key_f::olist_index, copy),
            p2mp_mpls_ole_res_t{}.set(p2mp_mpls_ole_res_t::nrldi_ptr,
                                      cp.add<HVY_TID_NR_LDI>(hops[copy]).handle()));
    if (states.empty()) states.assign(hops.size(), 1);

    auto leaf = mpls_leaf_st{}.set(mpls_leaf_st::p2mp, 1);
    // Without hops and states there is nothing to copy to, and no chain is written.
    if (states.empty()) return leaf;
    return leaf.set(mpls_leaf_st::per_lc_rcv, 1)
        .set(mpls_leaf_st::p2mp_te_entry::rep_node_ptr,
             add_replication_chain(cp, REPNODE_P2MP_STR, label, states, branches_per_node));
}

void bind_label(control_plane& cp, u32 label, const mpls_leaf_st& leaf) {
    for (const bool eos : {false, true})
        cp.write<HVY_TID_LABEL_UFIB>(label_ufib_leaf_index(label, eos), leaf);
}

}  // namespace fwd
