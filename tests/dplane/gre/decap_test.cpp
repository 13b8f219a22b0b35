// The way out of a tunnel.
#include "controlplane/lpts.h"
#include "controlplane/multicast.h"
#include "dplane/line.h"
#include "npu/statistics.h"
#include "tunnel_router.h"

namespace fwd {
namespace {

// The VRF of the payload. Its prefixes are routed here and not in the global table, so a forwarded
// packet must have been looked up in the tunnel's VRF.
constexpr u16 customer = 3;

// Tunnels end at `here` and their payload goes on through port2. end_here sets a tunnel up,
// receive sends a payload in through port1 as from the far end, and the matchers say where it
// should come out.
struct GreDecap : TunnelRouter {
    GreDecap() {
        cp.receive(here);
        for (const char* prefix : {"10.1.0.0/16", "2001:db8:1::/48"}) cp.route(prefix, onward, customer);
        for (const auto family : {LPTS_L3PROTO_IPV4, LPTS_L3PROTO_IPV6, LPTS_L3PROTO_CLNS})
            lpts.add(lpts_flow(family), lpts.deliver());
    }

    // The payload goes to `customer` while the transport stays in the global VRF. Calls with
    // different keys give tunnels that stand side by side between the same two ends.
    cp_tunnel end_here(std::optional<u32> key = {}, const termination_options& how = {}) {
        const cp_tunnel tunnel =
            add_tunnel(cp, {.local = here, .remote = there, .key = key, .vrf = customer});
        terminate_tunnel(cp, tunnel, how);
        return tunnel;
    }

    frame_bytes from_far_end(const frame_bytes& payload, u8 protocol = IP_PROTO_GRE, u8 ttl = 64) const {
        return arriving(port1, ip_raw(there, here, protocol, {.ttl = ttl, .payload = payload}));
    }
    // Short frames are padded, so the end of the frame does not show where the packet ends; the
    // outer IP length has to.
    outcome receive(const frame_bytes& payload, u8 protocol = IP_PROTO_GRE) {
        return send(port1, padded(from_far_end(payload, protocol)));
    }
    testing::Matcher<const outcome&> Forwards(const frame_bytes& packet) const {
        return Sent(port2, leaving(port2, hop(packet)));
    }
    static testing::Matcher<const outcome&> PuntedFrom(const cp_interface& in, const frame_bytes& frame) {
        // The test for an empty list keeps the matcher from reading a punt that is not there; the
        // handle then counts as 0.
        const auto interface = [](const outcome& result) {
            return result.punts.empty() ? 0 : u32(result.punts[0].header[punt_hdr_f::input_if_handle]);
        };
        return AllOf(Punted(PUNT_IFIB, frame), testing::ResultOf(interface, in.handle));
    }

    cp_lpts lpts{cp};
    const cp_path onward = cp.path(port2, neighbour);
    const counter too_short = either(ipv4_invalid_length_in_ingress, ipv6_ingress_length_error),
                  down = either(gre_ipv4_decap_with_tunnel_down, gre_ipv6_decap_with_tunnel_down);
};

TEST_P(GreDecap, ForwardsTheInnerPacketAsFromTheTunnelsInterface) {
    const cp_tunnel plain = end_here(), keyed = end_here(0x01020304);
    EXPECT_THAT(receive(gre_v4 + v4), Forwards(v4));
    // 0x03f8 sets bits 6 to 12 of the GRE header, which a receiver ignores.
    EXPECT_THAT(receive(from_hex("03f8 86dd") + v6), Forwards(v6));
    EXPECT_THAT(receive(v4, IP_PROTO_IPV4), Forwards(v4));
    EXPECT_THAT(receive(v6, IP_PROTO_IPV6), Forwards(v6));
    // 0xa000 announces a checksum and a key, so the payload starts at byte 12. The checksum 0xbad0
    // does not stop the packet.
    EXPECT_THAT(receive(from_hex("a000 0800 bad00000 01020304") + v4), Forwards(v4));
    // One came in GRE and one directly in IP. Both count with the size of the payload alone.
    EXPECT_EQ(counted(plain.interface.ingress_counters + STATS_IF_PROTO_IPV6_UCST_INPUT_CNT),
              (cp_count{2, 2 * v6.size()}));
    EXPECT_EQ(counted(keyed.interface.ingress_counters + STATS_IF_PROTO_IPV4_UCST_INPUT_CNT),
              (cp_count{1, v4.size()}));

    bind_label(cp, 100, switching_leaf(cp, {labelled_hop(cp, onward, 100, {200})}));
    // The label is bound, but a tunnel into a VRF may not bring it in. Through the tunnel of the
    // global VRF below it is switched.
    EXPECT_THAT(receive(gre_mpls + labelled({{100}}, v4)), Dropped(mpls_csc_security_check_failed));
    terminate_tunnel(cp, add_tunnel(cp, ends(5)));  // in the global VRF
    EXPECT_THAT(receive(from_hex("2000 8847 00000005") + labelled({{100}}, v4)),
                Sent(port2, leaving(port2, labelled({{200, 63}}, v4), {.type = ETHERTYPE_MPLS})));

    const frame_bytes to_group = ip_udp("10.0.0.1", "232.1.1.1");
    add_multicast_route(cp, {"10.0.0.1", "232.1.1.1", customer}, enable_multicast(plain.interface),
                        {outgoing_entry(cp, enable_multicast(port3))});
    EXPECT_THAT(receive(gre_v4 + to_group),
                Sent(port3, leaving(port3, hop(to_group), {.peer = {1, 0, 0x5e, 1, 1, 1}})));

    // And into the next tunnel.
    cp.route(there, uplink);
    // The payload arrives and leaves by the same tunnel: the old outer header goes, a new one is
    // written, and the TTL falls by one for the whole passage.
    cp.route("10.2.0.0/16", std::vector{plain.path}, customer);
    const frame_bytes hairpin = ip_udp("10.0.0.2", "10.2.0.2");
    EXPECT_THAT(receive(gre_v4 + hairpin), Tunnels(outer(gre_v4 + hop(hairpin))));
}

TEST_P(GreDecap, PrefersTheTunnelOfTheSenderToThatOfAnySender) {
    const cp_tunnel any = end_here({}, {.any_source = true});
    EXPECT_THAT(receive(gre_v4 + v4), Forwards(v4));
    const cp_tunnel exact = end_here();
    EXPECT_THAT(receive(gre_v4 + v4), Forwards(v4));
    // The first packet came before the exact tunnel existed and the second after, so each tunnel
    // has one.
    for (const cp_tunnel& tunnel : {any, exact})
        EXPECT_EQ(counted(tunnel.interface.ingress_counters).packets, 1);
}

TEST_P(GreDecap, DropsWhatIsMalformedOrOfNoTunnel) {
    end_here();
    end_here(2, {.up = false});
    // The transport is in VRF 1 while the packets arrive in the global one, so key 9 finds no
    // tunnel.
    terminate_tunnel(cp, add_tunnel(cp, {.local = here, .remote = there, .key = 9, .transport_vrf = 1}));
    const counter legacy =
        either(gre_ipv4_header_with_any_of_bits_1_4_or_5_set, gre_ipv6_header_with_any_of_bits_1_4_or_5_set);
    // Some headers break several rules and so fix the order of the checks: 0x5001 has the sequence
    // flag, bit 1 and version 1 and counts for the sequence flag, while 0x4001 has bit 1 and
    // version 1 and counts for bit 1. Short payloads stop inside a header: 0xa000 needs 12 bytes
    // and gets 9, IPv4 gets 19 of 20, IPv6 39 of 40, a label 2 of 4. With 40 bytes the inner IPv4
    // header is whole but promises more, so that error is the same over both transports.
    const std::pair<frame_bytes, counter> cases[] = {
        {from_hex("5001 0800") + v4,
         either(gre_ipv4_decap_sequence_flag_present, gre_ipv6_decap_sequence_flag_present)},
        {from_hex("4001 0800") + v4, legacy},
        {from_hex("0400 0800") + v4, legacy},
        {from_hex("0001 0800") + v4,
         either(gre_ipv4_header_version_is_non_zero, gre_ipv6_header_version_is_non_zero)},
        {from_hex("8000 0800 00000001") + v4, either(gre_ipv4_reserved_checksum_bytes_are_non_zero,
                                                     gre_ipv6_reserved_checksum_bytes_are_non_zero)},
        {from_hex("2000 0800 00000009") + v4,
         either(gre_ipv4_decap_qualification_failed, gre_ipv6_decap_qualification_failed)},
        {from_hex("2000 0800 00000002") + v4, down},
        {from_hex("0000 6558") + v4,
         either(gre_ipv4_decap_protocol_not_supported, gre_ipv6_decap_protocol_not_supported)},
        {from_hex("0000"), too_short},
        {from_hex("a000 0800 00000000 00"), too_short},
        {gre_v4 + bytes_view(v4).first(19), too_short},
        {gre_v6 + bytes_view(v6).first(39), too_short},
        {gre_mpls + from_hex("0006"), too_short},
        {gre_v4 + bytes_view(v4).first(40), ipv4_invalid_length_in_ingress},
        {gre_v4 + ip_udp("10.0.0.2", "10.9.0.2"), ipv4_ingress_no_match_on_prefix_lookup},
    };
    for (const auto& [payload, why] : cases) EXPECT_THAT(receive(payload), Dropped(why));
}

TEST_P(GreDecap, PuntsTheWholeFrameAsItArrived) {
    const cp_tunnel tunnel = end_here();
    cp.receive("10.3.0.1", customer);
    cp.receive("2001:db8:3::1", customer);
    // An IP flow that ends on this card is told the interface that carried the tunnel.
    for (const frame_bytes& payload :
         {gre_v4 + ip_udp("10.0.0.2", "10.3.0.1"), gre_v6 + ip_udp("2001:db8::2", "2001:db8:3::1")})
        EXPECT_THAT(receive(payload), PuntedFrom(port1, from_far_end(payload)));
    const frame_bytes clns = from_hex("0000 00fe 83") + counting_bytes(40);
    // Unlike the IP flows above, CLNS is reported as from the tunnel's own interface.
    EXPECT_THAT(receive(clns), PuntedFrom(tunnel.interface, from_far_end(clns)));

    cp.enable_punt(PUNT_TTL_EXCEEDED);
    cp.enable_punt(PUNT_IPV6_TTL_ERROR);
    EXPECT_THAT(receive(gre_v4 + ip_udp("10.0.0.2", "10.1.0.2", {.ttl = 1})), Punted(PUNT_TTL_EXCEEDED));
    // Here the outer TTL has run out, so the reason follows the transport, not the payload.
    const frame_bytes expired = from_far_end(gre_v4 + v4, IP_PROTO_GRE, 1);
    EXPECT_THAT(send(port1, expired), Punted(either(PUNT_TTL_EXCEEDED, PUNT_IPV6_TTL_ERROR), expired));
    if (over_ipv6()) return;

    cp.enable_punt(PUNT_IPV4_FRAG_TUNNEL);
    // 0x2000 is the more-fragments flag with offset 0. Even this first fragment, which holds the
    // GRE header, is punted unopened.
    const frame_bytes fragment =
        arriving(port1, ip_raw(there, here, IP_PROTO_GRE, {.payload = gre_v4 + v4, .fragment = 0x2000}));
    EXPECT_THAT(send(port1, fragment), Punted(PUNT_IPV4_FRAG_TUNNEL, fragment));
}

TEST_P(GreDecap, AnswersKeepalivesAndPassesAnswersOn) {
    const counter while_down = either(gre_ipv4_decap_keep_alive_tunnel_protocol_down,
                                      gre_ipv6_decap_keep_alive_tunnel_protocol_down);
    const cp_tunnel tunnel = end_here({}, {.up = false});
    // GRE protocol 0 marks the answer to a keepalive. It is punted even while the tunnel is down.
    const frame_bytes empty = from_hex("0000 0000");
    EXPECT_THAT(receive(empty),
                AllOf(PuntedFrom(over_ipv6() ? port1 : tunnel.interface, padded(from_far_end(empty))),
                      Counted(while_down)));

    cp.route(there, uplink);  // in the transport's VRF, not the tunnel's
    // A keepalive brings its own answer: the inner packet is already addressed from here to the
    // far end, so to answer is to take off the outer headers and forward the rest.
    const frame_bytes answer = outer(empty), keepalive = either(gre_v4, gre_v6) + answer;
    EXPECT_THAT(receive(keepalive), AllOf(Dropped(down), Counted(while_down)));
    // The tunnel is still down, so the option alone makes the difference.
    terminate_tunnel(cp, tunnel, {.up = false, .answer_keepalives = true});
    EXPECT_THAT(receive(keepalive), Sent(port1, leaving(port1, hop(answer))));
    EXPECT_EQ(counted(port1.port->queue_counters + QUEUE_NUM_STATS + QUEUE_SENT).packets, 1);
}

TEST_P(GreDecap, OpensTunnelsInsideIpv6ToABoundedDepth) {
    const std::string inner_here = "2001:db8:3::1", inner_there = "2001:db8:4::1";
    end_here();
    cp.receive(inner_here, customer);
    // Its transport is `customer`, the VRF into which the first tunnel delivers, and so is its
    // payload's VRF. Each further layer therefore comes back to this same tunnel.
    terminate_tunnel(
        cp,
        add_tunnel(cp,
                   {.local = inner_here, .remote = inner_there, .vrf = customer, .transport_vrf = customer}));
    const auto nested = [&](frame_bytes packet, int depth) {
        while (depth--) packet = ip_raw(inner_there, inner_here, IP_PROTO_IPV6, {.payload = packet});
        return gre_v6 + packet;
    };
    // Four layers inside the GRE tunnel are opened, while six pass the bound and count as an error
    // of length.
    EXPECT_THAT(receive(nested(v6, 4)), Forwards(v6));
    EXPECT_THAT(receive(nested(v6, 6)), Dropped(ipv6_ingress_length_error));

    const frame_bytes for_us = nested(ip_udp("2001:db8::2", inner_here), 1);
    const outcome result = receive(for_us);
    ASSERT_THAT(result, Punted(PUNT_IFIB));
    // 34 bytes are the Ethernet header and 20 more: a whole outer IPv4 header or half of an IPv6
    // one. They show that the punted packet still begins with the outermost headers.
    EXPECT_TRUE(std::ranges::equal(bytes_view(result.punts[0].packet).first(34),
                                   bytes_view(from_far_end(for_us)).first(34)));
}

OVER_BOTH_TRANSPORTS(GreDecap);

}  // namespace
}  // namespace fwd
