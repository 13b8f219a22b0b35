// Tunnels, protected paths and collapsed chains at ingress.
#include "ingress_stage.h"

namespace fwd {
namespace {

using hop_f = nrldi_entry_st;
using te_f = te_nh_adj_st;

class IngressTe : public IngressStage {
protected:
    IngressTe() {
        primary.next_hop.set(te_f::bu_te_nh_adj_ptr, backup.next_hop.handle())
            .set(te_f::TE_merge_point_label, mpls_label_type::of(600));
        route_over(into_tunnel);
    }

    // Writes the route again from the hop as it is now. Changing `into_tunnel` alone does not
    // touch the route, so the tests pass the result of `set` back in here; those changes add up
    // within a test.
    void route_over(const hop_f& hop) { cp.route("10.1.0.0/16", cp.leaf_over({hop})); }
    // Only the receive adjacency goes down. The next hop entry, its labels and its link to the
    // backup stay as they are.
    void fail_primary() { primary.path.rx.set(rx_adj_st::adj_down, 1); }

    // `into_tunnel` takes the handle of `primary.next_hop` in its initialiser, so the tunnels must
    // be declared before it.
    tunnel primary = add_tunnel(port1, 700), backup = add_tunnel(port2, 701);
    hop_f into_tunnel = hop_f{}
                            .set(hop_f::te_lfa_adj, 1)
                            .set(hop_f::te_lfa_adj_ptr::te_nh_adj_ptr, primary.next_hop.handle())
                            .set(hop_f::label_stats_index, hvx_lptr_t::of(cp.allocate_counters()));
};

TEST_F(IngressTe, ReroutesATunnelToItsMergePoint) {
    // 500 is the label of the route itself, carried inside the tunnel. It has to survive the
    // reroute at the bottom of the stack.
    route_over(into_tunnel.set(hop_f::label_1_valid, 1).set(hop_f::output_label[0], 500));
    EXPECT_EQ(cross(v4).payload, imposed({700, 500}, v4));
    // Two labels of 4 bytes each make the 8 bytes on top of the packet.
    EXPECT_EQ(counted(primary.pair), (cp_count{1, v4.size() + 8}));

    fail_primary();
    const crossing crossed = cross(v4);
    EXPECT_EQ(crossed.type(), NPH_MPLS);
    EXPECT_EQ(crossed.payload, imposed({701, 600, 500}, v4));
    // The primary goes on counting after it has failed, and at the length the packet would have
    // had in it: two labels, not the three that are really sent. The backup counts all three,
    // hence 12 bytes.
    EXPECT_EQ(counted(primary.pair), (cp_count{2, 2 * (v4.size() + 8)}));
    EXPECT_EQ(counted(backup.pair), (cp_count{1, v4.size() + 12}));
}

TEST_F(IngressTe, ReroutesAPlainPathUnderItsRepairLabels) {
    into_tunnel = with_local_label(into_tunnel, 200).set(hop_f::te_lfa_adj_ptr::isIPLDP, 1);
    primary.next_hop.set(te_f::TE_tunnel_label, mpls_label_type{});  // the primary is no tunnel
    route_over(into_tunnel);
    EXPECT_EQ(cross(v4).payload, hop(v4)) << "the next hop wants no label";
    // With `label_1_valid` set but no output label given, the local label 200 is what gets
    // imposed.
    route_over(into_tunnel.set(hop_f::label_1_valid, 1));
    EXPECT_EQ(cross(v4).payload, imposed({200}, v4));

    fail_primary();
    // On the backup, 610 and 510 take the place of the merge point's label 600 and of 200. The
    // repair label goes above the PQ label, and both lie under the backup tunnel's 701.
    into_tunnel.set(hop_f::backup_label_valid, 1).set(hop_f::backup_label, 610);
    route_over(into_tunnel.set(hop_f::pq_label_valid, 1).set(hop_f::pq_label, 510));
    EXPECT_EQ(cross(v4).payload, imposed({701, 610, 510}, v4));
}

TEST_F(IngressTe, LeavesThePacketUnlabelledInATunnelOfOneHop) {
    // Implicit null means that no label is to be put on, so the packet crosses as plain IPv4 and
    // not as MPLS, although the tunnel label of 800 is still set.
    primary.next_hop.set(te_f::TE_local_label, mpls_label_type::of(MPLS_IMPLICIT_NULL));
    const crossing crossed = cross(v4);
    EXPECT_EQ(crossed.type(), NPH_IPV4_UNICAST);
    EXPECT_EQ(crossed.payload, hop(v4));
}

TEST_F(IngressTe, LetsThePathStateOverruleTheAdjacency) {
    // An empty record has `adj_down` clear, so the path state starts as up while the adjacency is
    // made to fail. The packet stays in the primary until the state itself goes down.
    auto state = cp.add<HVY_TID_RX_ADJ>({});
    primary.next_hop.set(te_f::mpls_tp_path_ss, 1).set(te_f::path_ss_ptr, state.handle());
    fail_primary();
    EXPECT_EQ(cross(v4).payload, imposed({700}, v4));
    state.set(rx_adj_st::adj_down, 1);
    EXPECT_EQ(cross(v4).payload, imposed({701, 600}, v4));
}

TEST_F(IngressTe, DropsOnAUturnOrAnIncompleteNextHop) {
    route_over(into_tunnel.set(hop_f::te_lfa_adj_ptr::uturn_check, 1));
    fail_primary();
    // The backup leaves by port2 and the packet came in on port0, so the check finds no U-turn.
    // Once the backup's adjacency names port0, the packet would go back where it came from.
    EXPECT_TRUE(cross(v4).sent);
    backup.path.rx.set(rx_adj_st::ifhandle, port0.handle);
    expect_drop(v4, counter::frr_uturn);

    // The U-turn is still set up at this point, yet the drop must be counted for the incomplete
    // next hop.
    primary.next_hop.set(te_f::te_nh_incomplete, 1);
    expect_drop(v4, counter::te_next_hop_adjacency_incomplete);
}

TEST_F(IngressTe, SpreadsASegmentRoutedTunnelOverItsOwnGroup) {
    const std::vector hops(3, out.load_entry().set(hop_f::sr_te_ldi, 1));
    primary.next_hop.record.set(te_f::sr_te_head, 1).set(te_f::num_entry, hops.size());
    primary.next_hop.set(te_f::nr_ldi_ptr, cp.add_block<HVY_TID_NR_LDI>(hops));
    for (unsigned host = 1; host < 10; ++host) {
        const frame_bytes packet = ip_udp("10.0.0." + std::to_string(host), "10.1.0.2");
        const crossing crossed = cross(packet);
        // The top byte of the hash picks one of the three hops: a hash that begins with 0x05 gives
        // 5 % 3 = 2. Several source addresses are tried so that more than one hash is put to the
        // test.
        EXPECT_EQ(crossed.header[fab_f::uni::nrldim], (crossed.hash >> 24) % 3);
        EXPECT_EQ(crossed.payload, imposed({700}, packet));
    }
}

TEST_F(IngressTe, ReroutesACollapsedChainOnlyWhileRerouteIsActive) {
    using spare_f = struct tx_adj_st::collapsed_bkup;
    const u32 spare_pair = cp.allocate_counters();
    auto spare = cp.add<HVY_TID_TX_ADJ>(tx_adj_st{}
                                            .set(tx_adj_st::collapsed_bkup, 1)
                                            .set(tx_adj_st::adj_stats_index, hvx_lptr_t::of(spare_pair))
                                            .set(spare_f::local_label, mpls_label_type::of(701)));
    // One record holds both ways: local label 200 for normal forwarding, and for the reroute the
    // second output label 600, which goes under the 701 of the spare adjacency.
    hop_f collapsed = with_local_label({}, 200)
                          .set(hop_f::collapsed, 1)
                          .set(hop_f::collapsed::rx_adj_index, primary.path.rx.handle())
                          .set(hop_f::collapsed::tx_adj_index, spare.handle())
                          .set(hop_f::label_2_valid, 1)
                          .set(hop_f::output_label[1], 600);
    route_over(collapsed);
    cp.route("2001:db8:1::/48", cp.leaf_over({collapsed}));
    // The primary's adjacency is down from here on, but that alone must not cause a reroute;
    // `frr_active` has to be set too.
    fail_primary();
    EXPECT_EQ(cross(v4).payload, imposed({200}, v4));
    // The IPv6 packet gets an explicit null label below 200, which the IPv4 packet does not.
    EXPECT_EQ(cross(v6).payload, imposed({200, MPLS_IPV6_EXPLICIT_NULL}, v6));
    route_over(collapsed.set(hop_f::drop, 1));
    expect_drop(v4, counter::ipv4_collapsed_nrldi_drop);

    // The IPv4 route still has its drop bit, and the packet is sent all the same: the bit stops
    // the normal way, not the reroute. To stop the reroute, the spare adjacency needs a drop bit
    // of its own, as the IPv6 packet shows.
    global_settings().frr_active = true;
    EXPECT_EQ(cross(v4).payload, imposed({701, 600}, v4));
    EXPECT_EQ(counted(spare_pair), (cp_count{1, v4.size() + 8}));
    spare.set(spare_f::drop, 1);
    expect_drop(v6, counter::ipv6_collapsed_transmit_adjacency_drop);
}

}  // namespace
}  // namespace fwd
