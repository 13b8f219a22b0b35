// The ways into a tunnel.
#include <set>

#include "controlplane/bundles.h"
#include "controlplane/circuits.h"
#include "controlplane/classifiers.h"
#include "controlplane/monitors.h"
#include "controlplane/multicast.h"
#include "support/both_ways.h"
#include "tables/tunnel/logical.h"
#include "tunnel_router.h"
#include "wire/flow_record.h"
#include "wire/inject_headers.h"

namespace fwd {
namespace {

using tx_f = tx_adj_st::gre;

// Packets come in by port0 and take two lookups: their own, which finds the tunnel, and one for
// `there`, which finds the way to the far end. Many tests vary the second by routing `there` anew.
// port0 accepts MPLS so that the route() with labels can be used.
struct GreEncap : TunnelRouter {
    GreEncap() {
        cp.route(there, std::vector{uplink});
        port0.set(uidb_ing_l3_st::mpls_en_bit, 1);
    }

    outcome route(const frame_bytes& packet) { return send(port0, arriving(port0, packet)); }
    outcome route(const std::vector<test_label>& labels, const frame_bytes& packet) {
        return send(port0, arriving(port0, labelled(labels, packet), {.type = ETHERTYPE_MPLS}));
    }
    // An empty list of output labels pops the label. The next hop is returned as well, so that a
    // prefix can be routed over the same entry, which then pushes the labels on plain IP packets.
    nrldi_entry_st switch_label(u32 label, const std::vector<u32>& output_labels, const cp_path& path) {
        const nrldi_entry_st next_hop = labelled_hop(cp, path, label, output_labels);
        bind_label(cp, label, switching_leaf(cp, {next_hop}));
        return next_hop;
    }
};

TEST_P(GreEncap, WritesTheOuterHeadersThatTheTunnelAsksFor) {
    cp_tunnel tunnel = routed_tunnel(ends());
    EXPECT_THAT(route(v4), Tunnels(outer(gre_v4 + hop(v4))));
    EXPECT_THAT(route(v6), Tunnels(outer(gre_v6 + hop(v6))));
    EXPECT_EQ(counted(tunnel.path.counters), (cp_count{2, v4.size() + v6.size()}));
    // The tunnel counts the payload alone, the uplink also the outer headers: 4 bytes of GRE
    // behind 20 of IPv4 or 40 of IPv6, for each of the two packets.
    EXPECT_EQ(counted(uplink.counters), (cp_count{2, v4.size() + v6.size() + 2 * either(24, 44)}));

    // These calls change the adjacency that the route already uses, so nothing is routed again.
    // The tunnel was made without a key, so the flag alone gives a key field of 0.
    tunnel.path.tx.set(tx_f::gre_tos, 0x20).set(tx_f::gre_df, 0).set(tx_f::gre_key_present, 1);
    EXPECT_THAT(route(v4),
                Tunnels(outer(from_hex("2000 0800 00000000") + hop(v4), 0x20, IP_PROTO_GRE, false)));

    tunnel.path.tx.set(tx_f::gre_key_present, 0).set(tx_f::gre_tos_reflect, 1).set(tx_f::gre_df_copy, 1);
    // 0x4000 is the don't-fragment flag. With both fields copied from the payload, `whole` gives
    // TOS 0 with the flag, v4 gives 0xb8 and v6 0x48, both without it.
    const frame_bytes whole = ip_udp("10.0.0.2", "10.1.0.2", {.fragment = 0x4000});
    EXPECT_THAT(route(whole), Tunnels(outer(gre_v4 + hop(whole))));
    EXPECT_THAT(route(v4), Tunnels(outer(gre_v4 + hop(v4), 0xb8, IP_PROTO_GRE, false)));
    EXPECT_THAT(route(v6), Tunnels(outer(gre_v6 + hop(v6), 0x48, IP_PROTO_GRE, false)));

    if (!over_ipv6()) {
        // The same packet sent twice must differ in the outer IPv4 identification. The fixed IPv6
        // header has no such field.
        EXPECT_NE(route(v4).sent, route(v4).sent) << "the same identification twice";
    }
}

TEST_P(GreEncap, CarriesIpButNoLabelsWithoutAGreHeader) {
    const cp_tunnel tunnel = routed_tunnel({.local = here, .remote = there, .ip_in_ip = true});
    EXPECT_THAT(route(v4), Tunnels(outer(hop(v4), 0, IP_PROTO_IPV4)));
    EXPECT_THAT(route(v6), Tunnels(outer(hop(v6), 0, IP_PROTO_IPV6)));
    switch_label(100, {200}, tunnel.path);
    // Without a GRE header there is no protocol type to announce MPLS, so the labelled packet is
    // dropped at the transmit adjacency.
    EXPECT_THAT(route({{100}}, v4),
                Dropped(either(gre_ipv4_transmit_adjacency, gre_ipv6_transmit_adjacency)));
}

TEST_P(GreEncap, PrefersTheKeyOfTheReceivingInterfaceForIpv4) {
    routed_tunnel(ends(0x01020304));
    EXPECT_THAT(route(v4), Tunnels(outer(from_hex("2000 0800 01020304") + hop(v4))));
    port0.set(uidb_ing_l3_st::gre_multi_key, 0x0a0b0c0d).set(uidb_ing_l3_st::sub_gre_multikey_en, 1);
    EXPECT_THAT(route(v4), Tunnels(outer(from_hex("2000 0800 0a0b0c0d") + hop(v4))));
    // The interface's key is still enabled, but an IPv6 payload goes out with the tunnel's.
    EXPECT_THAT(route(v6), Tunnels(outer(from_hex("2000 86dd 01020304") + hop(v6))));
}

TEST_P(GreEncap, KeepsThePolicysNextHopAcrossTheFabric) {
    using f = acl_rule_result;
    cp.route("10.9.0.1", std::vector{add_tunnel(cp, ends()).path});
    cp.route("10.1.0.0/16", cp.path(port2, neighbour));
    const f redirect = acl_permit(cp).set(f::nexthop_enable, 1).set(f::abf_nexthop_addr, 0x0a090001);
    cp.write_tcam(TCAM_ID_IPV4_ACL, 2, {tcam_match().then(redirect)});
    apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, 2);
    EXPECT_THAT(route(v4), Tunnels(outer(gre_v4 + hop(v4))));

    // This tunnel has no key of its own, so the key field is there because of the interface.
    port0.set(uidb_ing_l3_st::gre_multi_key, 7).set(uidb_ing_l3_st::sub_gre_multikey_en, 1);
    EXPECT_THAT(route(v4), Tunnels(outer(from_hex("2000 0800 00000007") + hop(v4))));
}

TEST_P(GreEncap, ComesToTheSameTunnelAtEgressAndSpreadsItsFlows) {
    constexpr u16 core = 5;
    std::vector<cp_path> tunnels;
    // The three tunnels share their addresses and differ by key. In `core` two ports lead to the
    // far end, so a flow meets two choices: one of three tunnels, then one of two ports.
    for (const u32 key : {1, 2, 3})
        tunnels.push_back(
            add_tunnel(cp, {.local = here, .remote = there, .key = key, .transport_vrf = core}).path);
    cp.route("10.1.0.0/16", tunnels);
    cp.route(there, {cp.path(port2, neighbour), cp.path(port3, neighbour)}, core);

    std::vector<frame_bytes> flows;
    for (int n = 1; n <= 60; ++n) flows.push_back(udp(port0, "10.0.0.2", "10.1.0." + std::to_string(n)));
    const outcome result = send(port0, flows);
    EXPECT_THAT(result.sent, SizeIs(flows.size()));
    // An even spread of 60 flows is 30 for a port and 20 for a tunnel. The bounds of 10 and 5
    // leave wide room for chance, yet fail if a choice sticks to one path.
    for (const cp_interface* out : {&port2, &port3}) EXPECT_GT(result.sent_on(*out).size(), 10);
    for (const cp_path& tunnel : tunnels) EXPECT_GT(counted(tunnel.counters).packets, 5);
}

TEST_P(GreEncap, RefusesWhatCannotReachTheFarEnd) {
    const cp_tunnel tunnel = routed_tunnel(ends());
    cp.enable_punt(PUNT_TTL_EXCEEDED);
    const frame_bytes expired = udp(port0, "10.0.0.2", "10.1.0.2", {.ttl = 1});
    EXPECT_THAT(send(port0, expired), Punted(PUNT_TTL_EXCEEDED, expired));

    const hvx_punt_reason too_big = either(PUNT_FRAG_NEEDED, PUNT_IPV6_TOO_BIG);
    cp.enable_punt(too_big);
    // One byte less than the finished packet, so the limit must be held against the payload
    // together with its tunnel headers.
    uplink.tx.set(tx_adj_st::l3_mtu, outer(gre_v4 + v4).size() - 1);
    EXPECT_THAT(route(v4), Punted(too_big));

    // Whatever the transport, it is the payload that is punted.
    cp.enable_punt(PUNT_IPV4_RX_ADJ);
    cp.enable_punt(PUNT_IPV6_RX_ADJ);
    // The small MTU still stands, so this punt has to be decided before the size is checked.
    uplink.rx.set(rx_adj_st::rx_punt, 1);
    EXPECT_THAT(route(v4), Punted(PUNT_IPV4_RX_ADJ, arriving(port0, v4)));
    EXPECT_THAT(route(v6), Punted(PUNT_IPV6_RX_ADJ, arriving(port0, v6)));

    cp.withdraw(there);
    EXPECT_THAT(route(v4),
                Dropped(either(gre_ipv4_no_match_on_prefix_lookup, gre_ipv6_no_match_on_prefix_lookup)));
    // Hence the drop counts under egress, not under a gre_ counter as for the route above.
    cp.route("10.2.0.0/16", tunnel.path);  // a folded leaf meets the tunnel only at egress
    EXPECT_THAT(
        route(ip_udp("10.0.0.2", "10.2.0.2")),
        Dropped(either(ipv4_egress_no_match_on_prefix_lookup, ipv6_egress_no_match_on_prefix_lookup)));

    const counter nested =
        either(gre_ipv4_encap_is_over_another_gre_encap, gre_ipv6_encap_is_over_another_gre_encap);
    // The far end now lies behind the tunnel itself, which would wrap its packets without end.
    // Behind a label, as in the next case, the loop must be noticed too.
    cp.route(there, std::vector{tunnel.path});
    EXPECT_THAT(route(v4), Dropped(nested));
    cp.withdraw(there);
    cp.route(there, cp.leaf_over({switch_label(100, {200}, tunnel.path)}));
    EXPECT_THAT(route(v4), Dropped(nested));
}

TEST_P(GreEncap, CarriesLabelsAndWhatLayUnderThem) {
    // Without a fixed TOS the outer header takes its precedence from the EXP bits of the label, so
    // EXP 3 gives 3 << 5 = 0x60.
    const cp_tunnel tunnel = add_tunnel(cp, {.local = here, .remote = there, .tos = {}});
    cp.route("10.1.0.0/16", cp.leaf_over({switch_label(100, {200}, tunnel.path)}));
    switch_label(101, {200, 300}, tunnel.path);
    switch_label(102, {}, tunnel.path);

    // A swap for a single label carries the TTL on, 64 - 1 = 63.
    EXPECT_THAT(route({{100, 64, 3}}, v4), Tunnels(outer(gre_mpls + labelled({{200, 63, 3}}, v4), 3 << 5)));
    // Labels pushed on plain IP start with TTL 255, and v4's TOS 0xb8 gives them EXP 5.
    EXPECT_THAT(route(v4), Tunnels(outer(gre_mpls + labelled({{200, 255, 5}}, hop(v4)), 5 << 5)));
    // With two labels in place of one, both start at 255 and keep the EXP of the label that came
    // in.
    EXPECT_THAT(route({{101, 64, 3}}, v4),
                Tunnels(outer(gre_mpls + labelled({{200, 255, 3}, {300, 255, 3}}, v4), 3 << 5)));

    // BFD over a single hop has to arrive with TTL 255. The popped label must therefore leave the
    // TTL under it as it is, neither lowered nor replaced by its own.
    const frame_bytes bfd = ip_udp("10.0.0.2", "10.1.0.2", {.ttl = 255, .dst_port = 3784});
    EXPECT_THAT(route({{102}}, bfd), Tunnels(outer(gre_v4 + bfd)));
}

TEST_P(GreEncap, FollowsALabelledRouteToTheFarEnd) {
    routed_tunnel({.local = here, .remote = there, .tos = {}});
    // EXP 5 is the precedence of v4's TOS 0xb8. A next hop without labels gives the explicit null
    // of the transport's family, 0 for IPv4 and 2 for IPv6.
    const std::pair<std::vector<u32>, std::vector<test_label>> cases[] = {
        {{200}, {{200, 255, 5}}},
        {{200, 300}, {{200, 255, 5}, {300, 255, 5}}},
        {{}, {{either(0U, 2U), 255, 5}}}};
    for (const auto& [output_labels, stack] : cases) {
        cp.withdraw(there);
        cp.route(there, cp.leaf_over({switch_label(100, output_labels, uplink)}));
        // The outer header has the payload's TOS whole here. In the test above, with the labels
        // inside the tunnel, the same payload gave just its precedence, 5 << 5 = 0xa0.
        EXPECT_THAT(route(v4), Tunnels(outer(gre_v4 + hop(v4), 0xb8), stack));
    }
}

TEST_P(GreEncap, SendsWhatTheControlPlaneHasRouted) {
    const cp_tunnel tunnel = add_tunnel(cp, ends(7));
    // The packet is addressed to the tunnel by the handle of its interface, and settle then runs
    // the router until the result is there. The preroute entry for the packet's type has to be
    // added before the call.
    const auto inject = [&](hvx_pkt_type type, const frame_bytes& packet) {
        cp.inject(
            inject_header(PKT_DIR_INJECT_FABRIC)
                .set(punt_hdr_f::pkt_type, type)
                .set(punt_hdr_f::output_if_handle, tunnel.interface.handle),
            packet,
            preroute_f{}.set(preroute_f::pit_lookup, 1).set(preroute_f::etype_or_len, packet.size()).bytes);
        return settle();
    };
    const std::tuple<hvx_pkt_type, const char*, frame_bytes> cases[] = {
        {HVX_PKT_IPV4_PREROUTE, "2000 0800 00000007", v4},
        {HVX_PKT_IPV6_PREROUTE, "2000 86dd 00000007", v6},
        {HVX_PKT_OSI, "2000 00fe 00000007", counting_bytes(50)}};
    for (const auto& [type, gre, packet] : cases) {
        add_preroute_entry(cp, tunnel, type);
        // The payload is compared without hop, since a packet from the control plane keeps its
        // TTL. Over IPv4 the outer TOS is 0xc0, precedence 6.
        EXPECT_THAT(inject(type, packet), Tunnels(outer(from_hex(gre) + packet, either(0xc0, 0))));
    }
    EXPECT_EQ(counted(tunnel.interface.egress_counters), (cp_count{3, v4.size() + v6.size() + 50}));
    if (!over_ipv6()) return;

    using key_f = lisp_instance_hash_key_type;
    // Over IPv6 the tunnel's index is found by its handle in this table. Without the entry the
    // packet is dropped, though its preroute entry is still there.
    cp.remove<HVY_TID_GRE_IFH2INDEX>(
        key_f{}.set(key_f::gre_flag, 1).set(key_f::gre_ifhandle, tunnel.interface.handle));
    EXPECT_THAT(inject(HVX_PKT_IPV6_PREROUTE, v6), Dropped(gre_inject_ifhandle_to_index_hash_lookup_miss));
}

// A CLNS packet that the control plane sends into a tunnel with a hash of its own goes by the member of a
// bundle that its own hash chooses, whatever packet the stage forwarded before it.
TEST_P(GreEncap, SendsCLNSByTheBundleMemberOfItsOwnHash) {
    const cp_bundle bundle = add_bundle(cp, 7, {port1.port, port2.port, port3.port});
    cp.route(there, {bundle_path(cp, bundle, neighbour)});
    cp.route("10.1.0.0/16", cp.path(port0, neighbour));
    const cp_tunnel tunnel = add_tunnel(cp, ends(7));
    add_preroute_entry(cp, tunnel, HVX_PKT_OSI);
    const frame_bytes packet = counting_bytes(50);

    std::set<u32> used;
    // Each source should leave another hash behind. If the CLNS packet took what it found, its
    // port would change with them; raw_hash is the same in all rounds, so one port must do for all
    // twelve.
    for (unsigned host = 1; host <= 12; ++host) {
        // Through both stage nodes, which leave its hash in the state, as the plain way does not.
        const frame_bytes before = ip_udp("10.0.0." + std::to_string(host), "10.1.0.2");
        ASSERT_THAT(forwarded_by(way::two_nodes, [&] { return std::vector{route(before)}; }).sent, SizeIs(1));
        cp.inject(
            inject_header(PKT_DIR_INJECT_FABRIC)
                .set(punt_hdr_f::pkt_type, HVX_PKT_OSI)
                .set(punt_hdr_f::output_if_handle, tunnel.interface.handle)
                .set(punt_hdr_f::raw_hash, 0x12345678),
            packet,
            preroute_f{}.set(preroute_f::pit_lookup, 1).set(preroute_f::etype_or_len, packet.size()).bytes);
        const outcome result = settle();
        ASSERT_THAT(result.sent, SizeIs(1));
        used.insert(result.sent[0].port);
    }
    EXPECT_THAT(used, SizeIs(1));
}

// The reverse-path check leaves the payload's source and its route in the memo. Whatever else the memo
// keeps there for the egress stage, a flow record of the payload leaving by the tunnel still finds its
// source's own route, also when the payload is of the other family than the transport.
TEST_P(GreEncap, RecordsTheRouteOfThePayloadsSourceBehindAReversePathCheck) {
    cp.enable_punt(PUNT_NETFLOW);
    port0.set(uidb_ing_l3_st::ipv4_rpf_check_bit, 1).set(uidb_ing_l3_st::ipv6_rpf_check_bit, 1);
    // The two routes give the sources their prefix lengths, 24 and 64, which are what the flow
    // record has to show.
    cp.route("10.0.0.0/24", cp.path(port0, neighbour));
    cp.route("2001:db8::/64", cp.path(port0, neighbour));
    cp_tunnel tunnel = routed_tunnel(ends());
    sample_flows(tunnel.interface, direction::out);

    // The arguments are swapped on purpose: the payload is IPv6 over IPv4 and IPv4 over IPv6. The
    // offset and the expected length below are swapped in the same way.
    const frame_bytes& payload = either(v6, v4);
    const outcome result = route(payload);
    EXPECT_THAT(result.sent, SizeIs(1));
    ASSERT_THAT(result.punts, SizeIs(1));
    const size_t at = sizeof(nfpkt_cmn_hdr_st) + either(offsetof(nfpkt_data_ipv6_st, src_prefix_len),
                                                        offsetof(nfpkt_data_ipv4_st, src_prefix_len));
    EXPECT_EQ(result.punts[0].packet.at(at), either(64, 24));
}

OVER_BOTH_TRANSPORTS(GreEncap);

using GreOverIpv4 = GreEncap;

TEST_P(GreOverIpv4, TakesAMulticastCopyAndLeavesTheNextOneIntact) {
    const cp_tunnel tunnel = add_tunnel(cp, ends());
    const auto into_tunnel = outgoing_entry(cp, tunnel, HVX_PKT_IPV4_PREROUTE);
    // The packet gets its outer headers in one copy and not in the other, so the copy to port2
    // shows whether anything written for the tunnel was left behind.
    add_multicast_route(cp, {"10.0.0.1", "232.1.1.1"}, enable_multicast(port0),
                        {into_tunnel, outgoing_entry(cp, enable_multicast(port2))});

    const frame_bytes packet = ip_udp("10.0.0.1", "232.1.1.1");
    const mac_addr_t group{1, 0, 0x5e, 1, 1, 1};
    for (const std::vector<test_label>& labels : {std::vector<test_label>{}, {{200, 255}}}) {
        outcome result = send(port0, ethernet(group, neighbour, ETHERTYPE_IPV4, packet));
        EXPECT_THAT(result.sent_on(port2), ElementsAre(leaving(port2, hop(packet), {.peer = group})));
        // Tunnels judges the whole outcome, so the plain copy, already checked, is taken out
        // first.
        std::erase_if(result.sent, [&](const sent_frame& frame) { return frame.port == port2.port->index; });
        EXPECT_THAT(result, Tunnels(outer(gre_v4 + hop(packet)), labels));
        // This takes effect in the second round, whose copy then carries label 200 outside the
        // tunnel headers.
        cp.withdraw(there);
        cp.route(there, cp.leaf_over({switch_label(100, {200}, uplink)}));
    }
}

TEST_P(GreOverIpv4, CarriesAPseudowireWithOrWithoutATransportLabel) {
    const cp_tunnel tunnel = add_tunnel(cp, ends());
    const frame_bytes frame = ethernet({2, 0, 0, 0, 0, 1}, neighbour, ETHERTYPE_IPV4, v4);
    // Builds a new far end over the given next hop and connects port2 to it, so that each call
    // tests another transport for the same frame.
    const auto over = [&](const nrldi_entry_st& next_hop) {
        const auto transport = cp.add<HVY_TID_L2VPN_LDI>(cp.leaf_over({next_hop}));
        const cp_xid far_end = add_xid(cp, xid_record(HVX_L2_NP_TTF_XID_PW_NO_CW_TYPE)
                                               .set(xid_log_f::pw::vc_output_label, 900)
                                               .set(xid_log_f::pw::l2vpn_ldi_ptr, transport.handle()));
        connect_to(port2, far_end.raw());
        return send(port2, frame);
    };
    add_circuit(cp, port2);
    // The frame travels whole, with its Ethernet header, and follows the pseudowire label 900
    // directly, without a control word.
    EXPECT_THAT(over(switch_label(100, {200}, tunnel.path)),
                Tunnels(outer(gre_mpls + labelled({{200, 254}, {900, 254}}, frame))));
    // Without a transport label 900 stands alone, and the counter tells that the ingress stage
    // already built the tunnel's header.
    EXPECT_THAT(over(tunnel.path.load_entry()),
                AllOf(Tunnels(outer(gre_mpls + labelled({{900, 254}}, frame))),
                      Counted(gre_ipv4_encap_header_built_on_ing_for_pref_path)));
}

// The parameter says whether the transport is IPv6. The alias gives these tests a suite name of
// their own, so they run over IPv4 alone.
INSTANTIATE_TEST_SUITE_P(, GreOverIpv4, testing::Values(false));

}  // namespace
}  // namespace fwd
