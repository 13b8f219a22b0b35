// Which packets to a group are forwarded, and which are dropped or left to the control plane.
#include "controlplane/lpts.h"
#include "dplane/entries.h"
#include "multicast_router.h"
#include "npu/statistics.h"
#include "support/packet_in_hand.h"

namespace fwd {
namespace {

using enum counter;

// Sends one frame at a time into a router that starts with a single route for the channel, from
// port0 to port1, and checks whether the frame leaves, is dropped under a named counter or is
// punted. GoogleTest builds a new fixture for each test and family, so the route starts out plain
// each time. Within a test, flags set on the route or on port0 stay in force for later sends, and
// the totals read at the end cover the sends before them, so steps can't be reordered freely. The
// test of other passes calls the ingress function itself instead of using send.
struct MulticastIngress : MulticastRouter {
    cp_multicast_route route = route_to({to(port1)});
    const sent_frame forwarded = copy_on(port1, channel, hop(packet));
    const counter rpf_drop = either(ipv4_multicast_fail_rpf_drop, ipv6_multicast_fail_rpf_drop);
};
FOR_BOTH_FAMILIES(MulticastIngress);

TEST_P(MulticastIngress, PrefersTheSourcesOwnRouteToTheGroupsAndKeepsVrfsApart) {
    const auto other = ip_udp(channel.other_source, channel.group);
    const counter no_route = either(ipv4_multicast_ingress_no_route, ipv6_multicast_ingress_no_route);
    EXPECT_THAT(send(port0, to_group(channel, other)), Dropped(no_route));

    // The empty source makes this a route for the whole prefix. The other source now leaves by
    // port2, while the channel's own frame still takes its more specific route to port1.
    add_multicast_route(cp, {{}, channel.groups}, port0, {to(port2)});
    EXPECT_THAT(send(port0, to_group(channel, other)), Sent({copy_on(port2, channel, hop(other))}));
    EXPECT_THAT(send(port0, frame), Sent({forwarded}));

    // Port0 now looks up in VRF 5, where neither route of VRF 0 can match, so the same frame has
    // no route until one is added there.
    port0.set(uidb_ing_l3_st::table_id, 5);
    EXPECT_THAT(send(port0, frame), Dropped(no_route));
    add_multicast_route(cp, channel.in_vrf(5), port0, {to(port3)});
    EXPECT_THAT(send(port0, frame), Sent({copy_on(port3, channel, hop(packet))}));

    // All five sends count as input, including the two that found no route. The layer 2 counter
    // takes whole frames and the protocol counter just the IP packets, so their byte totals
    // differ.
    EXPECT_EQ(counted(port0.ingress_counters + STATS_IF_LAYER2_MCAST_INPUT_CNT),
              (cp_count{5, 5 * frame.size()}));
    EXPECT_EQ(counted(port0.ingress_counters +
                      either(STATS_IF_PROTO_IPV4_MCST_INPUT_CNT, STATS_IF_PROTO_IPV6_MCST_INPUT_CNT)),
              (cp_count{5, 5 * packet.size()}));
    EXPECT_EQ(counted(port0.ingress_counters + STATS_IF_DROP_INPUT_CNT).packets, 2U);
}

TEST_P(MulticastIngress, DropsWhatTheInterfaceOrTheRouteRefuses) {
    route.set(route_log_f::drop_flag, 1).set(route_log_f::bacl_check, 1);
    EXPECT_THAT(send(port0, frame), Dropped(ip_multicast_route_drop_flag_enabled));
    // The interface is checked before the route: the drop flag is still set, yet the reason is now
    // that multicast is not enabled.
    port0.set(uidb_ing_l3_st::ipv4_mcast_bit, 0).set(uidb_ing_l3_st::ipv6_mcast_bit, 0);
    EXPECT_THAT(send(port0, frame), Dropped(either(ipv4_multicast_not_enabled, ipv6_multicast_not_enabled)));
    // The first four counters hold the packets that matched, were forwarded, were punted and were
    // dropped. The frame refused by the interface never got as far as the route, so one send shows
    // here and two on port0's own drop counter.
    EXPECT_THAT(packets_on(route.record, 5), ElementsAre(1, 0, 0, 1, 0));
    EXPECT_EQ(counted(port0.ingress_counters + STATS_IF_DROP_INPUT_CNT).packets, 2U);
}

TEST_P(MulticastIngress, PuntsAsItArrivedWhatOnlyTheControlPlaneCanForward) {
    // A hop would take the TTL from 1 to 0, so the packet is punted, and with the TTL still at 1.
    const auto expiring = to_group(channel, channel.packet({.ttl = 1}));
    EXPECT_THAT(send(port0, expiring), Punted(do_all, expiring));
    const auto with_options = to_group(
        channel, channel.v6
                     ? ip_raw(channel.source, channel.group, 0, {.payload = from_hex("3b00 0104 0000 0000")})
                     : channel.packet({.router_alert = true}));
    EXPECT_THAT(send(port0, with_options), Punted(do_all, with_options));

    route.set(route_log_f::punt, 1);
    EXPECT_THAT(send(port0, frame), Punted(do_all, frame));

    // A boundary needs both the route's word and the interface's.
    route.set(route_log_f::punt, 0).set(route_log_f::bacl_check, 1);
    EXPECT_THAT(send(port0, frame), Sent({forwarded}));
    port0.set(uidb_ing_l3_st::ipv4_mcast_acl_bit, 1).set(uidb_ing_l3_st::ipv6_mcast_acl_bit, 1);
    EXPECT_THAT(send(port0, frame), Punted(do_all, frame));

    // bacl_check has to be cleared first, because port0's bit stays set and the boundary would
    // punt by itself. dc_check needs a second mark too: dc_rte on the unicast route back to the
    // source.
    route.set(route_log_f::bacl_check, 0).set(route_log_f::dc_check, 1);
    auto source_route = cp.route(channel.source, cp.path(port0, neighbour));
    EXPECT_THAT(send(port0, frame), Sent({forwarded}));
    source_route.set(ip_leaf_st::dc_rte, 1);
    EXPECT_THAT(send(port0, frame), Punted(do_all, frame));
    // Of seven matches two were forwarded, and five punted: for the TTL, the options, the punt
    // flag, the boundary and dc_rte.
    EXPECT_THAT(packets_on(route.record, 5), ElementsAre(7, 2, 5, 0, 0));
}

TEST_P(MulticastIngress, ForwardsAndPuntsForAWatchedRoute) {
    route.set(route_log_f::for_us, 1);
    // for_us adds a punt to the forwarding and doesn't replace it, so the one packet is counted
    // below as both forwarded and punted.
    EXPECT_THAT(send(port0, frame), SentAndPunted({forwarded}, do_all_but_fwd));
    EXPECT_THAT(packets_on(route.record, 5), ElementsAre(1, 1, 1, 0, 0));
}

TEST_P(MulticastIngress, SignalsAPacketAgainstTheReversePathOnlyWhereAsked) {
    EXPECT_THAT(send(port2, frame), Dropped(rpf_drop));
    // The route expects port0, so port2 fails the reverse path check. The punt depends on this
    // set, kept under the route's index, holding the interface the frame came in on.
    set_only(either(HVY_TID_IPM4_NRPF, HVY_TID_IPM6_NRPF), route.index, port2.uidb_index);
    EXPECT_THAT(send(port2, frame),
                AllOf(Punted(do_all_but_fwd),
                      Counted(either(ipv4_multicast_fail_rpf_punt, ipv6_multicast_fail_rpf_punt))));
    EXPECT_THAT(send(port3, frame), Dropped(rpf_drop));
    EXPECT_THAT(packets_on(route.record, 5), ElementsAre(3, 0, 1, 2, 0));
}

TEST_P(MulticastIngress, AcceptsFromTheSetOfABidirectionalRoute) {
    // The route still names port0, but with the bitmap in use port2 is accepted as well. The VLANs
    // below are looked up in set 77, which parent_mli names, and not under the route's own index.
    route.set(route_log_f::use_accept_bitmap, 1).set(route_log_f::parent_mli, 77);
    EXPECT_THAT(send(port2, frame), Sent({forwarded}));

    // A set is stored in blocks of 128 interfaces. If indices are handed out in order, using up
    // 195 first puts both VLANs beyond the first block, so the block in the key has to be right
    // too.
    cp.allocate(HVY_TID_ING_UIDB, 195);
    const cp_interface &member = vlan(port2, 10), &stranger = vlan(port2, 11);
    const auto tagged = [&](u16 id) {
        return ethernet(channel.mac, neighbour, either(ETHERTYPE_IPV4, ETHERTYPE_IPV6), packet, {{id}});
    };
    EXPECT_THAT(send(member, tagged(10)), Dropped(rpf_drop));
    set_only(either(HVY_TID_IPM4_BIDIR, HVY_TID_IPM6_BIDIR), 77, member.uidb_index);
    EXPECT_THAT(send(member, tagged(10)), Sent({forwarded}));
    EXPECT_THAT(send(stranger, tagged(11)), Dropped(rpf_drop));
}

TEST_P(MulticastIngress, TakesAPacketFromAnotherPassOnThatPassesInterface) {
    using enum ipmc_ing_type_e;
    const auto pass = [&](ipmc_ing_type_e type, const cp_interface& received_on, u32 outer_headers) {
        cp.sync();
        packet_in_hand held(counting_bytes(outer_headers) + frame);
        const env_t env = held.env;
        // This offset stays at 14 whatever lies in front, while l2_hdr_len takes in the outer
        // headers: with 24 bytes of them it is 24 + 14 = 38, where the inner IP header starts.
        env->baf.set(baf_f::l3_offset, sizeof(ether_hdr)).set(baf_f::uidb_index, received_on.uidb_index);
        env->l2_hdr_len = outer_headers + sizeof(ether_hdr);
        // Both indices are filled in on each call, so the result shows which one a type of pass
        // reads: port0 meets the reverse path check and port2 fails it.
        env->multipass_param = {.gre_decap = {.gre_uidb_index = u16(port0.uidb_index)},
                                .pwhe_decap = {.pwhe_uidb_index = u16(port2.uidb_index)}};
        env->internal_qos_info = {};
        either(ipmc_ing_nonperf<ipv4_family>, ipmc_ing_nonperf<ipv6_family>)(env, type);
        env->metadata().dst_format = DST_FORMAT_FABRIC;
        if (env->metadata().disposition == DISP_TO_FAB) held.release_to("vek-egress");
        return settle();
    };
    EXPECT_THAT(pass(gre_decap, port3, 24), Sent({forwarded}));
    EXPECT_THAT(pass(pwhe_decap, port0, 22), Dropped(rpf_drop));
    EXPECT_THAT(pass(bvi, port0, 0), Sent({forwarded}));
    // Port3 would fail the reverse path check, and the packet leaves with its TTL unchanged, so
    // this pass repeats neither step.
    EXPECT_THAT(pass(vni_encap, port3, 0), Sent({copy_on(port1, channel, packet)}));  // as from the last one

    port0.set(uidb_ing_l3_st::ipv4_en_bit, 0).set(uidb_ing_l3_st::ipv6_en_bit, 0);
    EXPECT_THAT(pass(bvi, port0, 0), Dropped(either(ipv4_disabled_in_uidb, ipv6_disabled_in_uidb)));
    // The family is still disabled on port0, so this also shows that the down state is tested
    // first.
    EXPECT_THAT(pass(bvi, port0.set_up(false), 0),
                Dropped(either(ipv4_ingress_uidb_down, ipv6_ingress_uidb_down)));
}

TEST_P(MulticastIngress, TakesGroupManagementToTheRouterAndDropsWhatIsUnsound) {
    cp_lpts lpts(cp);
    lpts.add(lpts_flow(either(LPTS_L3PROTO_IPV4, LPTS_L3PROTO_IPV6)), lpts.deliver());
    const auto raw = [&](u8 protocol, std::string_view payload) {
        return ip_raw(channel.source, channel.group, protocol, {.payload = from_hex(payload)});
    };
    const auto received = [&](const frame_bytes& bytes) { return send(port0, to_group(channel, bytes)); };

    if (channel.v6) {
        EXPECT_THAT(received(raw(0, "3a00 0502 0000 0100 8300 0000 0000 0000")), Punted(PUNT_IFIB));
        EXPECT_THAT(received(ip_udp(channel.source, "ff01::1")), Dropped(ipv6_multicast_node_local));
        // With TTL 1 alone the packet would be punted, so the loopback source must be refused
        // before the TTL is looked at.
        EXPECT_THAT(received(ip_udp("::1", channel.group, {.ttl = 1})), Dropped(ipv6_address_sanity_failure));
        // The second byte, 1, announces an options header of 16 bytes, but the payload has just 8.
        EXPECT_THAT(received(raw(60, "3b01 0104 0000 0000")), Dropped(ipv6_multicast_ingress_length_error));
    } else {
        EXPECT_THAT(received(raw(2, "1600 0000 e881 0101")), Punted(PUNT_IFIB));
        // This is IGMP too and differs from the message above in its type byte, yet it is
        // forwarded like data and loses a hop.
        const auto trace = raw(2, "1f00 0000 e881 0101");
        EXPECT_THAT(received(trace), Sent({copy_on(port1, channel, hop(trace))}));
        EXPECT_THAT(received(with_bad_checksum(packet)), Dropped(ipv4_invalid_checksum));
    }
}

}  // namespace
}  // namespace fwd
