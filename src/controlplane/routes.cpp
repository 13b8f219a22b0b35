// Paths and unicast routes.
#include "controlplane/control_plane.h"

namespace fwd {
namespace {

using leaf_log_f = ip_leaf_st;

// An adjacency that both IP versions share counts them apart.
constexpr u32 counters_per_path = 2;

dpa_tree_e tree_of(const cp_prefix& prefix) { return prefix.is_v6 ? DPA_TREE_IPV6 : DPA_TREE_IPV4; }

}  // namespace

// Leads straight to one adjacency, without a load-balancing group. The interface handle comes from
// the receive adjacency's record, so the two agree.
ip_leaf_st cp_path::leaf() const {
    return ip_leaf_st{}
        .set(leaf_log_f::fwd, 1)
        .set(leaf_log_f::fast_switch, 1)
        .set(leaf_log_f::fast_switch::tx_adj_index, tx.handle())
        .set(leaf_log_f::fast_switch::if_handle, rx.record[rx_adj_st::ifhandle]);
}

// The same path as a member of a group, for leaf_over; labelled_hop starts from it too and adds
// its labels.
nrldi_entry_st cp_path::load_entry() const {
    return nrldi_entry_st{}
        .set(nrldi_entry_st::adj_ptr::tx_adj_index, tx.handle())
        .set(nrldi_entry_st::adj_ptr::rx_adj_index, rx.handle())
        .copy(rx.record, nrldi_entry_st::ifhandle);
}

cp_path control_plane::path(tx_adj_st tx, const rx_adj_st& rx) {
    const u32 counters = allocate_counters(counters_per_path);
    // `tx` is a copy, so the caller's record stays as it was. Each path gets new counters, and an
    // adj_stats_index set beforehand is replaced.
    tx.set(tx_adj_st::adj_stats_index, hvx_lptr_t::of(counters));
    return {add<HVY_TID_TX_ADJ>(tx), add<HVY_TID_RX_ADJ>(rx), counters};
}

cp_path control_plane::path(const cp_interface& out, const mac_addr_t& neighbour, u16 mtu) {
    return path(tx_adj_st{}
                    .set(tx_adj_st::adj_complete, 1)
                    .set(tx_adj_st::uidb_index, out.uidb_index)
                    .set(tx_adj_st::l3_mtu, mtu)
                    .set(tx_adj_st::dest_mac, neighbour),
                rx_adj_st{}.set(rx_adj_st::ifhandle, out.handle));
}

ip_leaf_st control_plane::leaf_over(const std::vector<nrldi_entry_st>& members) {
    // The entry count must match the block written here, which is why both come from `members`.
    // The leaf is only returned; route() stores it.
    return ip_leaf_st{}
        .set(leaf_log_f::fwd, 1)
        .set(leaf_log_f::num_entry, members.size())
        .set(leaf_log_f::non_recursive_fwd_entry::nr_ldi_index, add_block<HVY_TID_NR_LDI>(members));
}

void control_plane::route(const cp_prefix& prefix, const cp_route& shared, u32 vrf) {
    // Several prefixes may share a leaf, which keeps the prefix_length and default_rte of the
    // route it was added for.
    insert_prefix(tree_of(prefix), vrf, prefix.key(), prefix.length, shared.index);
}

cp_route control_plane::route(const cp_prefix& prefix, ip_leaf_st leaf, u32 vrf) {
    // These two fields depend on the prefix, so they are set on the copy here and callers need not
    // fill them in. A length of 0 marks the default route.
    leaf.set(leaf_log_f::prefix_length, prefix.length);
    if (prefix.length == 0) leaf.set(leaf_log_f::default_rte, 1);
    // The leaf is added before the prefix, so no lookup can reach an index that is not yet
    // written.
    const cp_route added = add<HVY_TID_IP_LEAF>(leaf);
    route(prefix, added, vrf);
    return added;
}

cp_route control_plane::route(const cp_prefix& prefix, const cp_path& path, u32 vrf) {
    return route(prefix, path.leaf(), vrf);
}

cp_route control_plane::route(const cp_prefix& prefix, const std::vector<cp_path>& paths, u32 vrf) {
    std::vector<nrldi_entry_st> members;
    for (const cp_path& path : paths) members.push_back(path.load_entry());
    // Even a single path goes through a group here, unlike in the overload that takes one cp_path.
    return route(prefix, leaf_over(members), vrf);
}

cp_route control_plane::route(const cp_prefix& prefix, std::initializer_list<cp_path> paths, u32 vrf) {
    // The conversion to a vector picks the overload above; passing `paths` on as it is would call
    // this function again.
    return route(prefix, std::vector(paths), vrf);
}

cp_route control_plane::receive(const cp_prefix& prefix, u32 vrf) {
    return route(prefix, ip_leaf_st{}.set(leaf_log_f::receive, 1), vrf);
}

cp_route control_plane::discard(const cp_prefix& prefix, u32 vrf) {
    // The leaf names no adjacency: rx_null0 alone settles what becomes of the packet.
    return route(prefix, ip_leaf_st{}.set(leaf_log_f::fast_switch, 1).set(leaf_log_f::rx_null0, 1), vrf);
}

void control_plane::withdraw(const cp_prefix& prefix, u32 vrf) {
    // Names the prefix and not its leaf, so other prefixes that share the leaf keep their route.
    remove_prefix(tree_of(prefix), vrf, prefix.key(), prefix.length);
}

}  // namespace fwd
