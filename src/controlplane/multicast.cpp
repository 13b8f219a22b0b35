/*
 * Writes multicast routes from the far end backwards: the outgoing list, the replication chain,
 * the route, and last the lookup entry that makes packets find it. The list id `mli` ties these
 * together, being the route's index, the key of the chain and half the key of each outgoing entry.
 * The outgoing_entry functions only return an entry with its counters; add_multicast_route inserts
 * it.
 */
#include "controlplane/multicast.h"

namespace fwd {

namespace {

constexpr u32 counters_per_entry = 3, counters_per_route = 5;

template <hvy_tid_id_e Id>
void insert_leaf(control_plane& cp, const cp_channel& channel, const cp_multicast_route& route) {
    using f = logical_key<Id>;
    f key{};
    // The width read is that of the key's S field, so one template serves both address families.
    const auto address = [&](const cp_prefix& host) {
        return load_le<decltype(key[f::S])>(host.address.data());
    };
    // Dereferences the source, so a channel without one must not come here.
    key.set(f::S, address(*channel.source)).set(f::G, address(channel.group)).set(f::vrf_id, channel.vrf);
    cp.insert<Id>(key, ipmc_leaf_res_t{}.set(ipmc_leaf_res_t::route_ptr, route.handle()));
}

}  // namespace

cp_interface& enable_multicast(cp_interface& interface, u16 mtu) {
    interface.ingress.set(uidb_ing_l3_st::ipv4_mcast_bit, 1).set(uidb_ing_l3_st::ipv6_mcast_bit, 1);
    return interface.set(uidb_egr_l3_st::uidb_ipmtu, mtu);
}

ipmc_ole_res_t outgoing_entry(control_plane& cp, const cp_interface& out) {
    return ipmc_ole_res_t{}
        .set(ipmc_ole_res_t::uidb_index, out.uidb_index)
        .set(ipmc_ole_res_t::base_stats_ptr, hvx_lptr_t::of(cp.allocate_counters(counters_per_entry)));
}

ipmc_ole_res_t outgoing_entry(control_plane& cp, const cp_tunnel& tunnel, hvx_pkt_type type) {
    using f = ipmc_ole_res_t;
    add_preroute_entry(cp, tunnel, type);
    // enable_multicast is called with its default, so the tunnel interface's uidb_ipmtu becomes
    // 1500 whatever it was before.
    return outgoing_entry(cp, enable_multicast(tunnel.interface))
        .set(f::ole_type, OLE_TYPE_GRE)
        .set(f::output_ifh, tunnel.interface.handle)
        .set(f::pak_type, type);
}

cp_multicast_route add_multicast_route(control_plane& cp, const cp_channel& channel, const cp_interface& in,
                                       const std::vector<ipmc_ole_res_t>& outgoing, u32 entries_per_node) {
    using f = ipmc_node_res_t;
    const bool v6 = channel.group.is_v6;
    // Both families draw from the one index space, so an IPv4 and an IPv6 route do not get the
    // same list id.
    const u32 mli = cp.allocate(HVY_TID_IPM4_ROUTE);

    for (u32 n = 0; n < outgoing.size(); ++n) {
        const auto key = ipmc_ole_key_t{}.set(ipmc_ole_key_t::mli, mli).set(ipmc_ole_key_t::olist_idx, n);
        v6 ? cp.insert<HVY_TID_IPM6_OLE>(key, outgoing[n]) : cp.insert<HVY_TID_IPM4_OLE>(key, outgoing[n]);
    }
    // State 1 for each outgoing entry. An empty list still yields a chain of one node, so the
    // route has a valid pointer.
    const hvx_lptr_t chain = add_replication_chain(cp, v6 ? REPNODE_IPM6_STR : REPNODE_IPM4_STR, mli,
                                                   std::vector<u8>(outgoing.size(), 1), entries_per_node);
    const cp_multicast_route route = cp.write<HVY_TID_IPM4_ROUTE>(
        mli, f{}.set(f::mli, mli)
                 .set(f::rpf_id, in.handle)
                 .set(f::per_lc_rcv, 1)
                 .set(f::rep_node_ptr, chain)
                 .set(f::base_stats_ptr, hvx_lptr_t::of(cp.allocate_counters(counters_per_route))));

    // A group prefix is stored with the route's index, an (S,G) pair with its handle.
    if (!channel.source)
        cp.insert_prefix(v6 ? DPA_TREE_IPM6 : DPA_TREE_IPM4, channel.vrf, channel.group.key(),
                         channel.group.length, route.index);
    else if (v6)
        insert_leaf<HVY_TID_IPM6_SG>(cp, channel, route);
    else
        insert_leaf<HVY_TID_IPM4_SG>(cp, channel, route);
    return route;
}

}  // namespace fwd
