/*
 * Sends packets into port0 under policy rules or a forwarding access list and checks which port
 * they leave by, how they are marked, or which counter takes the drop. The exit port tells which
 * decision won: port1 is the ordinary route, while ports 2 and 3 are reached by a policy's next
 * hop, VRF or forward class. Each new set of rules replaces the one before, but routes stay, so
 * the steps within a test depend on their order. The last fixture puts port0 on a service chain
 * and checks that a packet ended for another reason does not go along it.
 */
#include "classifying_router.h"
#include "support/service_chain.h"

namespace fwd {
namespace {

using class_f = pbr_rule_result;

class PolicyRouting : public testing::WithParamInterface<test_flow>, public ClassifyingRouter {
protected:
    // Three routes tell the outcomes apart. The next hop is behind port2 in the default table but
    // behind port3 in the VRF, and the flow's network also leads to port3 there, against port1 in
    // the default table.
    PolicyRouting() : ClassifyingRouter(GetParam()) {
        cp.route(flow.next_hop, cp.path(port2, neighbour));
        cp.route(flow.next_hop, cp.path(port3, neighbour), vrf);
        cp.route(flow.network, cp.path(port3, neighbour), vrf);
    }

    // Rewrites group 4 whole, so no earlier rule is left to match.
    void rules(const std::vector<superkey_vmr_t>& lines) {
        cp.write_tcam(TCAM_ID_PBR, 4, lines);
        apply_pbr(port0, 4);
    }
    void only(const class_f& result) { rules({tcam_match().then(result)}); }

    // Adds a next hop to a copy of the line and applies it as a list that matches every packet of
    // the flow's version. IPv6 takes the address as bytes, IPv4 as one 32-bit number, hence the
    // big-endian load.
    void forward_by_acl(acl_rule_result line) {
        const cp_prefix next_hop(flow.next_hop);
        line.set(line.nexthop_enable, 1).set(line.ipv6, flow.v6);
        if (flow.v6)
            line.set(line.ipv6_abf_nh, next_hop.address);
        else
            line.set(line.abf_nexthop_addr, load_be<u32>(next_hop.address.data()));
        cp.write_tcam(either(TCAM_ID_IPV4_ACL, TCAM_ID_IPV6_ACL), 2, {tcam_match().then(line)});
        apply_acl(port0, direction::in, either(TCAM_ID_IPV4_ACL, TCAM_ID_IPV6_ACL), 2);
    }

    auto LeavesBy(const cp_interface& port) const { return Sent(port, leaving(port, hop(packet))); }

    // Both bytes are in use and differ, so a VRF number cut to eight bits, 2, or with its bytes
    // swapped, 0x201, would not find these routes.
    static constexpr u16 vrf = 0x102;
    const counter denied = either(counter::ipv4_pbr_deny, counter::ipv6_pbr_deny),
                  no_route = either(counter::ipv4_ingress_no_match_on_prefix_lookup,
                                    counter::ipv6_ingress_no_match_on_prefix_lookup);
};
INSTANTIATE_TEST_SUITE_P(, PolicyRouting, testing::Values(ipv4_flow, ipv6_flow),
                         [](const auto& which) { return which.param.v6 ? "IPv6" : "IPv4"; });

// Every field has to match together. The length compared is that of the IP packet, without its
// Ethernet header.
TEST_P(PolicyRouting, MatchesWhereThePacketCameFromAndItsLength) {
    const class_f deny = pbr_class(cp).set(class_f::deny, 1);
    rules({tcam_match()
               .with(superkey_t::smac, neighbour)
               .with(superkey_t::uidb_idx, port0.uidb_index)
               .with(superkey_t::pkt_len, packet.size())
               .dst_port(2000)
               .then(deny)});
    EXPECT_THAT(route(packet), Dropped(denied));
    // The byte count does include the link layer: 14 for the Ethernet header and 4 for the frame
    // check sequence.
    EXPECT_EQ(counted(deny[class_f::stats_main_id]), (cp_count{1, 14 + packet.size() + 4}));
    // Only the sender's address differs from the packet above, which is enough to miss the rule
    // and be routed as usual.
    EXPECT_THAT(send(port0, arriving(port0, packet, {.peer = {2, 0, 0, 0, 0, 9}})),
                AllOf(Routed(packet), Counted(either(counter::ipv4_pbr_tcam_lookup_miss,
                                                     counter::ipv6_pbr_tcam_lookup_miss))));
}

// The order of actions matters. A VRF after a next hop says where to look that next hop up, so it
// leads to port3; a VRF before one does not, and the next hop is found in the default table, by
// port2.
TEST_P(PolicyRouting, SendsThePacketAnotherWay) {
    const pbr_action_st next_hop = pbr_next_hop(flow.next_hop);
    // Holds back while the packet has a route more specific than the default.
    const pbr_action_st if_default =
        pbr_action_st(next_hop).set(pbr_action_st::set_nexthop::default_route_only, 1);
    // A next hop of the other IP version is passed over, and the packet keeps its ordinary route.
    const pbr_action_st other_version = pbr_next_hop(either(ipv6_flow, ipv4_flow).next_hop);
    const struct {
        std::vector<pbr_action_st> actions;
        cp_interface& leaves_by;
    } cases[] = {
        {{next_hop}, port2},      {{next_hop, pbr_vrf(vrf)}, port3},   {{pbr_vrf(vrf)}, port3},
        {{other_version}, port1}, {{if_default, pbr_vrf(vrf)}, port1}, {{pbr_vrf(vrf), next_hop}, port2},
    };
    // The fifth case shows that the VRF belongs to the next hop before it: when that is held back,
    // the VRF is too, or the packet would leave by port3.
    for (const auto& [actions, leaves_by] : cases) {
        only(pbr_class(cp, actions));
        EXPECT_THAT(route(packet), LeavesBy(leaves_by));
    }

    // VRF 7 has no routes here, and the packet is dropped without falling back to the default
    // table.
    only(pbr_class(cp, {pbr_vrf(7)}));
    EXPECT_THAT(route(packet), Dropped(no_route));

    // Now only a default route covers the packet, so the conditional next hop takes effect.
    cp.withdraw(flow.network);
    cp.route(flow.everywhere, out);
    only(pbr_class(cp, {if_default}));
    EXPECT_THAT(route(packet), LeavesBy(port2));
}

TEST_P(PolicyRouting, MarksAndPolicesAndCountsByInterface) {
    // One rule marks, polices and counts. The class 6 set here has to equal the class in the
    // counter key below.
    only(pbr_class(cp, {pbr_set_dscp(46), pbr_police(add_policer(cp, 8, 100, 8, 100))})
             .set(class_f::derive_intf_stats, 1)
             .set(class_f::class_id, 6));
    const frame_bytes large = flow.packet({.payload = counting_bytes(100)});
    EXPECT_THAT(route(large), Routed(with_tos(large, 0xb8)));

    using key_f = vidmon_intf_key_log_st;
    // Installed only after the first packet, so both counters speak for the second alone.
    const auto counters = hvx_lptr_t::of(cp.allocate_counters(2));
    cp.insert<HVY_TID_VIDMON_INTF>(
        key_f{}
            .set(key_f::ctrl_ingress, 1)
            .set(key_f::uidb_index, port0.uidb_index)
            .set(key_f::class_id, 6)
            .set(key_f::np_port, port0.port->index),
        vidmon_intf_log_st{}.set(vidmon_intf_log_st::intf_ace_stats_ptr, counters));
    // The first packet used up the policer, so this one is dropped, under the same counter as a
    // deny.
    EXPECT_THAT(route(large), Dropped(denied));
    EXPECT_EQ(counted(counters, 0).packets, 1);
    EXPECT_EQ(counted(counters, 1).packets, 1);
}

TEST_P(PolicyRouting, AnAccessListForwardsUnlessOnlyADefaultRouteLeadsThere) {
    forward_by_acl(acl_permit(cp));
    EXPECT_THAT(route(packet), LeavesBy(port2));
    // With the default-route check the list gives way, because the packet has a specific route of
    // its own.
    forward_by_acl(acl_permit(cp).set(acl_rule_result::def_rte_chk, 1));
    EXPECT_THAT(route(packet), LeavesBy(port1));
    forward_by_acl(acl_permit(cp).set(acl_rule_result::abf_set_vrf, 1).set(acl_rule_result::vrf_id, vrf));
    EXPECT_THAT(route(packet), LeavesBy(port3));

    cp.withdraw(flow.next_hop);
    // The next hop is now covered by nothing but a discarding default route. Had the list accepted
    // that route, the packet would have been dropped instead of leaving by port1.
    cp.discard(flow.everywhere);
    forward_by_acl(acl_permit(cp));
    EXPECT_THAT(route(packet), LeavesBy(port1));
}

TEST_P(PolicyRouting, TheForwardClassChoosesTheGroupOfPaths) {
    // Only a next-hop index carries the ingress stage's choice to the egress stage, which takes class 0.
    const cp_path fast = cp.path(port2, neighbour);
    using index_f = logical_result<HVY_TID_NHINDEX>;
    // Entry 77 repeats the fields of the path through port2, so that egress can reach it by index.
    cp.write<HVY_TID_NHINDEX>(77, index_f{}.copy(fast.tx.record, index_f::adj_complete, index_f::uidb_index,
                                                 index_f::l3_mtu, index_f::dest_mac));
    const nrldi_entry_st indexed =
        fast.load_entry().set(nrldi_entry_st::nh_id_valid, 1).set(nrldi_entry_st::nhindex, 77);
    // The groups are for classes 0 to 3: class 0 leaves by port1, class 1 is empty, class 2 has
    // three equal paths, and class 3 has one. Equal paths keep the exit port independent of how
    // the group is balanced.
    const nrldi_entry_st selecting =
        by_forward_class(cp, {{out.load_entry()}, {}, {indexed, indexed, indexed}, {indexed}});
    cp.route(flow.network, cp.leaf_over({selecting}));
    const auto in_class = [&](u8 forward_class) {
        only(pbr_class(cp).set(class_f::pbts, 1).set(class_f::fwd_class_id, forward_class));
        return route(packet);
    };
    EXPECT_THAT(route(packet), LeavesBy(port1));

    // A recursive route may have a class of its own, over which a policy's holds.
    using recursive_f = ip_leaf_st::recursive_fwd_entry;
    // Builds the chain by hand: the leaf points to this entry, which points to a block holding the
    // selecting entry, which picks the group by class.
    const auto path = r_ldi_entry_st{}
                          .set(r_ldi_entry_st::is_nrldi, 1)
                          .set(r_ldi_entry_st::num_paths, 1)
                          .set(r_ldi_entry_st::next_ptr, cp.add_block<HVY_TID_NR_LDI>({selecting}));
    cp.route(flow.network, ip_leaf_st{}
                               .set(ip_leaf_st::fwd, 1)
                               .set(ip_leaf_st::recursive, 1)
                               .set(ip_leaf_st::num_entry, 1)
                               .set(recursive_f::rldi_index, cp.add_block<HVY_TID_R_LDI>({path}))
                               .set(ip_leaf_st::kwd, 1)
                               .set(ip_leaf_st::fc_id, 2));
    // No policy is applied yet, so class 2 comes from the leaf. This has to run before in_class(),
    // whose rule stays in place.
    EXPECT_THAT(route(packet), LeavesBy(port2));
    // An explicit class 0 also overrides the leaf's 2; it is not taken to mean that no class was
    // set.
    EXPECT_THAT(in_class(0), LeavesBy(port1));
    EXPECT_THAT(in_class(3), LeavesBy(port2));
    EXPECT_THAT(in_class(1), Dropped(either(counter::ipv4_pbts_nrldi_drop, counter::ipv6_pbts_nrldi_drop)));

    using row_f = nrldi_entry_st::pbts_ldi;
    // Base + 1 is the row of class 1. Once it holds a base of its own, the drop moves from the
    // empty-group counter to the one for an invalid size.
    cp.write<HVY_TID_NR_LDI>(selecting[row_f::pbts_ldi_base][hvx_lptr_t::index] + 1,
                             nrldi_entry_st(selecting).set(row_f::nrldi_base, hvx_lptr_t::of(1)));
    EXPECT_THAT(in_class(1), Dropped(counter::pbts_entry_has_invalid_ecmp_size));
}

class ServiceChain : public ClassifyingRouter {
protected:
    ServiceChain() {
        cp.route("198.51.100.0/24", cp.path(port3, neighbour));
        add_service_function(cp, here, peer);
        put_on_service_chain(cp, port0, 1);
    }

    // What the service function gets over VXLAN-GPE, if that alone left.
    frame_bytes chained(const outcome& result) const {
        const auto frames = result.sent_on(port3);
        if (frames.size() != 1 || !result.punts.empty()) return {};
        return {frames[0].begin() + sizeof(ether_hdr) + sizeof(ipv4_hdr_st) + sizeof(udp_hdr_st),
                frames[0].end()};
    }
    // The packet is expected on the chain after its hop, so with its TTL already lowered.
    frame_bytes chain_of(const frame_bytes& what) const {
        return on_service_chain(arriving(port0, hop(what)));
    }

    // The peer lies in the /24 routed to port3, which is how the encapsulated packet gets there.
    static constexpr u32 here = 0xc0000201, peer = 0xc6336401;
};

// A packet that a policy puts on a service chain goes along it only if nothing else has ended it.
TEST_F(ServiceChain, TakesOnlyAPacketThatWouldHaveBeenForwarded) {
    EXPECT_EQ(chained(route(packet)), chain_of(packet));

    cp.enable_punt(PUNT_TTL_EXCEEDED);
    const frame_bytes expiring = flow.packet({.ttl = 1});
    // A TTL of 1 expires before the chain is taken, and the frame is punted as it arrived.
    EXPECT_THAT(route(expiring), Punted(PUNT_TTL_EXCEEDED, arriving(port0, expiring)));

    // The fixtures add no route back to the flow's source, so the reverse-path check fails and the
    // drop comes before the chain.
    port0.set(uidb_ing_l3_st::ipv4_rpf_check_bit, 1);
    EXPECT_THAT(route(packet), Dropped(counter::ipv4_unicast_reverse_path_forwarding));
}

}  // namespace
}  // namespace fwd
