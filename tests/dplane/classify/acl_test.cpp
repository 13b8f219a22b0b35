/*
 * Puts access lists on the way into or out of an interface, for IPv4 and IPv6, and checks whether
 * packets are routed, dropped, logged and counted as the lists say. The fixture binds list 7
 * before it has any lines; a test then writes them, routes packets and reads the counters through
 * the results it wrote. Each write replaces the list, so an expectation depends on the latest one.
 * A packet that matches no line is routed and counted as a miss, so a drop always needs a line
 * that denies. The key packing and the meta list are checked apart, without this fixture.
 */
#include "classifying_router.h"
#include "controlplane/multicast.h"
#include "dplane/classify/keys.h"
#include "npu/statistics.h"

namespace fwd {
namespace {

using line_f = acl_rule_result;

// Fixture that runs each test by direction and IP version: `inbound` picks the side of the list
// and `either` picks the IPv4 or IPv6 value. Tests must allow for the hop, since a list at egress
// sees a TTL one lower than a list at ingress does.
class AccessList : public EitherWay {
protected:
    AccessList() {
        for (const hvx_punt_reason reason : {PUNT_ACL_LOG, PUNT_ACL_DENY})
            cp.enable_punt(reason).set(punt_reason_entry_log_st::policer_index, 0);
        apply_acl(interface, way, tcam, list);
    }

    // Lines are tried in the order given, so where two overlap the earlier one decides.
    void rules(const std::vector<superkey_vmr_t>& lines) { cp.write_tcam(tcam, list, lines); }
    // An empty match fits every packet, which makes this a list of a single catch-all line.
    void only(const acl_rule_result& result) { rules({tcam_match().then(result)}); }

    // At ingress the frame as it came; at egress the packet as it would have left.
    frame_bytes logged(const link_options& link = {}) const {
        return inbound ? arriving(port0, packet, link) : hop(packet);
    }

    // A fragment of a datagram from port 7 to 53, at `offset` eights of bytes.
    frame_bytes fragment(u16 offset) const {
        // Starts with the bytes of a UDP header, ports 7 and 53, whatever the offset. In a later
        // fragment they are mere data that look like ports, which catches a key that reads them.
        // The 32 bytes are four eights, so fragment(4) begins where fragment(0) ends.
        const frame_bytes like_udp = from_hex("0007 0035 0010 0000") + counting_bytes(24);
        if (!flow.v6)
            return ip_raw(flow.source, flow.destination, IP_PROTO_UDP,
                          {.payload = like_udp, .fragment = u16(0x2000 | offset)});
        // The offset shares its field with the flag for more fragments: offset 4 gives 4 << 3 | 1
        // = 0x21. One byte is written, so offsets up to 31 fit.
        const frame_bytes header{IP_PROTO_UDP, 0, 0, u8(offset << 3 | 1), 0, 0, 0, 1};
        frame_bytes whole =
            ip_raw(flow.source, flow.destination, IP_PROTO_UDP, {.payload = header + like_udp});
        // ip_raw was told UDP, so the fixed header is changed afterwards to point to the fragment
        // header, which in turn names UDP.
        whole[offsetof(ipv6_hdr_st, protocol)] = IP_PROTO_FRAGMENT;
        return whole;
    }

    static constexpr u16 list = 7;
    const logical_tcam_id_e tcam = either(TCAM_ID_IPV4_ACL, TCAM_ID_IPV6_ACL);
    const counter denied = either(counter::ipv4_acl_deny, counter::ipv6_acl_deny),
                  missed = either(counter::ipv4_acl_tcam_lookup_miss, counter::ipv6_acl_tcam_lookup_miss);
};
FOR_EITHER_WAY(AccessList);

TEST_P(AccessList, TheFirstLineThatMatchesCountsAndDecides) {
    const auto permit = acl_permit(cp), deny = acl_deny(cp);
    // The query to port 53 fits both lines and is permitted by the first. The other UDP packet
    // fits only the second, and the TCP segment fits neither.
    rules({tcam_match().from(flow.source).protocol(IP_PROTO_UDP).dst_port(53).then(permit),
           tcam_match().to(flow.network).protocol(IP_PROTO_UDP).then(deny)});

    const frame_bytes query = flow.packet({.dst_port = 53}), segment = ip_tcp(flow.source, flow.destination);
    EXPECT_THAT(route(query), Routed(query));
    EXPECT_THAT(route(packet), Dropped(denied));
    EXPECT_THAT(route(segment), AllOf(Routed(segment), Counted(missed)));

    // The query and the denied packet have the same size, so one value serves for both lines. The
    // bytes are those of the IP packet, without a link header.
    const cp_count once{1, packet.size()};
    EXPECT_EQ(counted(permit[line_f::stats]), once);
    EXPECT_EQ(counted(deny[line_f::stats]), once);
    // Adding flow.v6 moves on by 0 or 1, so this relies on the IPv6 counter following directly
    // after the IPv4 one. A drop on the way out is charged to port 1, where the packet would have
    // left.
    EXPECT_EQ(counted((inbound ? port0.ingress_counters + STATS_IF_IPV4_ACL_DENY_INPUT_CNT
                               : port1.egress_counters + STATS_IF_IPV4_ACL_DENY_OUTPUT_CNT) +
                      flow.v6),
              once);
}

TEST_P(AccessList, MatchesEachFieldOfItsKey) {
    const auto tcp = [&](u8 flags) { return ip_tcp(flow.source, flow.destination, {.tcp_flags = flags}); };
    // Each miss is a near thing. A source port is not a destination port. Flags 0x02 under mask
    // 0x12 want the second bit clear, which 0x12 has set. The DSCP is the upper six bits of the
    // TOS byte, so 0xb9 >> 2 = 46 hits while a TOS of 46 gives 11. A TTL sent as 9 is 9 on the way
    // in and 8 on the way out.
    const struct {
        tcam_match match;
        frame_bytes hit, miss;
    } cases[] = {
        {tcam_match().src_port(7), flow.packet({.src_port = 7}), flow.packet({.dst_port = 7})},
        {tcam_match().tcp(0x02, 0x12), tcp(0x02), tcp(0x12)},
        {tcam_match().dscp(46), flow.packet({.tos = 0xb9}), flow.packet({.tos = 46})},
        {tcam_match().with(superkey_t::ttl, inbound ? 9 : 8), flow.packet({.ttl = 9}),
         flow.packet({.ttl = 8})},
    };
    for (const auto& [match, hit, miss] : cases) {
        // The list holds nothing but the deny, so a packet that misses it is routed. Each case
        // replaces the line of the one before.
        rules({match.then(acl_deny(cp))});
        EXPECT_THAT(route(hit), Dropped(denied));
        EXPECT_THAT(route(miss), Routed(miss));
    }
}

TEST_P(AccessList, ALaterFragmentHasNoPorts) {
    rules({tcam_match().dst_port(53).then(acl_permit(cp)),
           tcam_match().with(superkey_t::ip_frag, 1).then(acl_deny(cp))});
    // Both fragments hold 53 where a UDP header has its destination port. Only the first really
    // has ports; were the later one read in the same way, the permit would take it.
    EXPECT_THAT(route(fragment(0)), Routed(fragment(0)));
    EXPECT_THAT(route(fragment(4)), Dropped(denied));
}

// A list long enough to be searched by its cut bytes decides as a short one: at the ends of a range of
// ports, by a line that only later fragments match, and where lines overlap, by the first of them, in the
// same block or in another.
TEST_P(AccessList, ALongListDecidesAsAShortOne) {
    // `never` belongs to the filler lines. Their source ports, from 10000 to 10599, are used by
    // none of the cases, so its count must still be 0 at the end.
    const auto permit = acl_permit(cp), deny = acl_deny(cp), never = acl_deny(cp);
    const std::vector<superkey_vmr_t> first = {
        tcam_match()
            .protocol(IP_PROTO_UDP)
            .with(superkey_t::dst_port, 0x400, 0xFC00)
            .then(permit),  // 1024-2047
        tcam_match().with(superkey_t::ip_frag, 1).then(deny),
        tcam_match().to(flow.network).src_port(7).then(permit),
    };
    // The first line here repeats a match that `first` permits. Were it to win, packets from port
    // 7 would be denied; in the long list 600 lines lie between the two.
    const std::vector<superkey_vmr_t> last = {
        tcam_match().to(flow.network).src_port(7).then(deny),
        tcam_match().to(flow.network).then(deny),
    };
    // Ports 1023 and 2048 lie just outside the range and fall through to the last deny. The first
    // fragment is permitted by its source port, 7, as its destination port, 53, is out of range;
    // the later one is denied by the fragment line.
    const struct {
        frame_bytes packet;
        bool permitted;
    } cases[] = {
        {flow.packet({.dst_port = 1023}), false},
        {flow.packet({.dst_port = 1024}), true},
        {flow.packet({.dst_port = 2047}), true},
        {flow.packet({.dst_port = 2048}), false},
        {fragment(4), false},
        {fragment(0), true},
        {flow.packet({.src_port = 7}), true},
        {flow.packet({.src_port = 8, .dst_port = 80}), false},
    };
    for (const size_t others : {0, 600}) {
        SCOPED_TRACE(others);
        std::vector<superkey_vmr_t> lines = first;
        for (u16 port = 10000; port < 10000 + others; port++)
            lines.push_back(tcam_match().protocol(IP_PROTO_UDP).src_port(port).then(never));
        lines.insert(lines.end(), last.begin(), last.end());
        rules(lines);
        for (const auto& [sent, permitted] : cases)
            EXPECT_THAT(route(sent), permitted ? Routed(sent) : Dropped(denied)) << &sent - &cases[0].packet;
    }
    EXPECT_EQ(counted(never[line_f::stats]).packets, 0);
}

TEST_P(AccessList, LogsWhatItDeniesAndWhatItPermits) {
    // Both bits ask for the control plane, and the packet arrives there for logging.
    only(acl_deny(cp).set(line_f::log_punt, 1).set(line_f::icmp_punt, 1));
    EXPECT_THAT(route(packet), AllOf(Punted(PUNT_ACL_LOG, logged()), Counted(denied)));

    // A permitted packet is logged and still goes on. The logged form differs from the one sent:
    // at ingress it is the frame as received, before the hop.
    only(acl_permit(cp).set(line_f::log_punt, 1));
    const outcome result = route(packet);
    EXPECT_THAT(result.sent, ElementsAre(sent_frame(port1, leaving(port1, hop(packet)))));
    ASSERT_THAT(result.punts, SizeIs(1));
    EXPECT_EQ(result.punts[0].reason(), PUNT_ACL_LOG);
    EXPECT_EQ(result.punts[0].packet, logged());
}

TEST_P(AccessList, AsksForAnErrorOnlyWhereTheInterfaceSendsThem) {
    // The line asks for an error, but the interface was not set up to send any, so the packet is
    // dropped without a punt.
    only(acl_deny(cp).set(line_f::icmp_punt, 1));
    EXPECT_THAT(route(packet), Dropped(denied));

    cp_interface& answering = cp.add_vlan(interface, 5, {.icmp_punts = true});
    apply_acl(answering, way, tcam, list);
    // The answering interface is a VLAN of the one under test. At egress the route is turned to it
    // so that packets leave by it; at ingress the tag 5 below makes them arrive on it.
    if (!inbound) cp.route(flow.network, cp.path(answering, neighbour));
    const link_options link{.tags = inbound ? std::vector<test_tag>{{5}} : std::vector<test_tag>{}};
    EXPECT_THAT(send(port0, arriving(port0, packet, link)),
                AllOf(Punted(PUNT_ACL_DENY, logged(link)), Counted(denied)));
}

TEST_P(AccessList, TheCommonListComesFirstAndItsLastLineHandsOver) {
    if (inbound)
        interface.set(uidb_ing_l3_st::ipv4_acl_chain, 1).set(uidb_ing_l3_st::ipv6_acl_chain, 1);
    else
        interface.set(uidb_egr_l3_st::ipv4_acl_chain, 1).set(uidb_egr_l3_st::ipv6_acl_chain, 1);
    // Kept by name because its counter tells whether the last line merely handed over or really
    // decided.
    const auto hand_over = acl_permit(cp);
    cp.write_tcam(tcam, 1, {tcam_match().dst_port(53).then(acl_permit(cp)), tcam_match().then(hand_over)});
    only(acl_deny(cp));

    const frame_bytes query = flow.packet({.dst_port = 53});
    // Port 53 is settled by the common list, so the deny in the interface's own list is not
    // reached.
    EXPECT_THAT(route(query), Routed(query));
    EXPECT_THAT(route(packet), Dropped(denied));
    // List 1500 has no lines. The packet is handed over, misses there and is routed, and the
    // handing over has not been counted in either case.
    apply_acl(interface, way, tcam, 1500);
    EXPECT_THAT(route(packet), AllOf(Routed(packet), Counted(missed)));
    EXPECT_EQ(counted(hand_over[line_f::stats]).packets, 0);
    // With the common list bound as the interface's own too, its last line has nothing left to
    // hand over to: it decides and is counted once.
    apply_acl(interface, way, tcam, 1);
    EXPECT_THAT(route(packet), Routed(packet));
    EXPECT_EQ(counted(hand_over[line_f::stats]).packets, 1);
}

// A list that compares only addresses, ports and the protocol's kind is searched by a shorter key than one
// that compares the TTL; the two lists of a chain need not be alike.
TEST_P(AccessList, TheListsOfAChainNeedNotBeKeptAlike) {
    if (inbound)
        interface.set(uidb_ing_l3_st::ipv4_acl_chain, 1).set(uidb_ing_l3_st::ipv6_acl_chain, 1);
    else
        interface.set(uidb_egr_l3_st::ipv4_acl_chain, 1).set(uidb_egr_l3_st::ipv6_acl_chain, 1);
    const frame_bytes query = flow.packet({.dst_port = 53}), aged = flow.packet({.ttl = 9});
    // The TTL is that of `aged` where the list looks at it: 9 on the way in, 8 after the hop.
    const tcam_match by_port = tcam_match().dst_port(53),
                     by_ttl = tcam_match().with(superkey_t::ttl, inbound ? 9 : 8);
    // Both orders are tried. With the port in the common list, the query is permitted there, while
    // `aged` is handed over and denied by its TTL; the other way round they swap roles. The plain
    // packet matches neither line and ends as a miss in the second list.
    for (const bool common_by_port : {true, false}) {
        SCOPED_TRACE(common_by_port);
        cp.write_tcam(
            tcam, 1,
            {(common_by_port ? by_port : by_ttl).then(acl_permit(cp)), tcam_match().then(acl_permit(cp))});
        rules({(common_by_port ? by_ttl : by_port).then(acl_deny(cp))});
        const frame_bytes& permitted = common_by_port ? query : aged;
        EXPECT_THAT(route(permitted), Routed(permitted));
        EXPECT_THAT(route(common_by_port ? aged : query), Dropped(denied));
        EXPECT_THAT(route(packet), AllOf(Routed(packet), Counted(missed)));
    }
}

TEST_P(AccessList, ALineThatCountsByInterfaceNeedsItsEntry) {
    only(acl_deny(cp).set(line_f::get_acl_intf, 1).set(line_f::acl_id, list).set(line_f::ace_id, 30));
    // The line matches, but the interface has no entry for it yet, and without one the deny does
    // not take effect.
    EXPECT_THAT(route(packet), Routed(packet));

    using key_f = acl_intf_key_log_st;
    const auto counters = hvx_lptr_t::of(cp.allocate_counters());
    cp.insert<HVY_TID_ACL_INTF>(
        key_f{}.set(key_f::uidb_index, interface.uidb_index).set(key_f::acl_id, list).set(key_f::ace_id, 30),
        acl_intf_log_st{}.set(acl_intf_log_st::intf_ace_stats_ptr, counters));
    EXPECT_THAT(route(packet), Dropped(denied));
    EXPECT_EQ(counted(counters).packets, 1);
}

TEST_P(AccessList, JudgesEachCopyOfAMulticastPacket) {
    const std::string group = either("232.1.1.1", "ff0e::101:101");
    const mac_addr_t mac = flow.v6 ? group_mac(parse_ipv6(group)) : group_mac(parse_ipv4(group));
    for (cp_interface* each : {&port0, &port1, &port2}) enable_multicast(*each);
    // The group goes from port 0 to ports 1 and 2, so a list at ingress judges the packet once for
    // both copies and a list at egress judges the copy of port 1 alone.
    add_multicast_route(cp, {flow.source, group}, port0,
                        {outgoing_entry(cp, port1), outgoing_entry(cp, port2)});
    const frame_bytes sent = ip_udp(flow.source, group),
                      frame = ethernet(mac, neighbour, either(ETHERTYPE_IPV4, ETHERTYPE_IPV6), sent);
    const auto copy_on = [&](cp_interface& port) {
        return sent_frame(port, leaving(port, hop(sent), {.peer = mac}));
    };

    only(acl_deny(cp));
    // Denied on the way in, no copy is left. Denied on the way out, port 2 still gets its own.
    EXPECT_THAT(send(port0, frame), AllOf(inbound ? Vanished() : Sent({copy_on(port2)}), Counted(denied)));

    only(acl_permit(cp).set(line_f::log_punt, 1));
    const outcome result = send(port0, frame);
    EXPECT_THAT(result.sent, ElementsAre(copy_on(port1), copy_on(port2)));
    // Two copies are sent but one is logged: on the way in there is one packet to judge, and on
    // the way out only port 1 has the list.
    ASSERT_THAT(result.punts, SizeIs(1));
    EXPECT_EQ(result.punts[0].packet, inbound ? frame : hop(sent));
}

// The short key of an IPv4 packet is the full key packed, whatever its protocol and fragment.
TEST(AccessListKey, PacksAsTheFullKeyDoes) {
    ipv4_hdr_st ip{.ttl = 64, .src = parse_ipv4("192.0.2.1"), .dst = parse_ipv4("198.51.100.7")};
    const struct {
        u8 protocol, tcp_flags;
        u16 fragment;
    } cases[] = {
        {IP_PROTO_TCP, 0x12, 0}, {IP_PROTO_TCP, 0x02, 0x40}, {IP_PROTO_UDP, 0, 0},    {IP_PROTO_UDP, 0, 0x80},
        {IP_PROTO_ICMP, 0, 0},   {IP_PROTO_GRE, 0, 0},       {IP_PROTO_GRE, 0, 0x08}, {0, 0, 0}};
    for (const auto& [protocol, tcp_flags, fragment] : cases) {
        ip.protocol = protocol;
        const ip_l4_info_st l4{be16(40000), be16(53), fragment, protocol, tcp_flags};
        // The reference starts from zeros, so a byte that the full packing does not write is
        // compared as 0. The other array is overwritten whole by the 16-byte store.
        alignas(16) u8 full[16] = {}, packed[16];
        pack_ipv4_acl_key(ip_key(nullptr, ip, l4, ip.ttl), full, false);
        store_le<__m128i>(packed, packed_ip_key(ip, l4));
        EXPECT_THAT(packed, testing::ElementsAreArray(full)) << int(protocol) << " at " << fragment;
    }
}

TEST_F(ClassifyingRouter, AMetaListMissesAndLetsThePacketGoOn) {
    // The meta list is switched on while the test writes no lines for it, so the search misses and
    // the packet is routed.
    port0.set(uidb_ing_l3_st::ipv4_macl_en_bit, 1);
    EXPECT_THAT(route(packet), AllOf(Routed(packet), Counted(counter::ipv4_meta_acl_tcam_lookup_miss)));
}

}  // namespace
}  // namespace fwd
