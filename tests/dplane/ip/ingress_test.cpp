// What the ingress stage keeps from being forwarded, and what it counts.
#include "npu/statistics.h"
#include "support/router.h"
#include "wire/ip.h"

namespace fwd {
namespace {

using enum counter;
using in_f = uidb_ing_l3_st;

// Both prefixes lead over port1 to the same neighbour, so a packet from `four` or `six` is
// forwarded unless a test puts something in its way.
class IpIngress : public Router {
protected:
    IpIngress() {
        for (const char* prefix : {"10.1.0.0/16", "2001:db8:1::/48"}) cp.route(prefix, out);
    }

    outcome receive(const frame_bytes& packet) { return send(port0, arriving(port0, packet)); }
    // The punt is enabled first, and the punted frame must equal the one that arrived, Ethernet
    // header and TTL included. A change made to the packet before the punt would therefore show up
    // here.
    void expect_punt(const frame_bytes& packet, hvx_punt_reason reason) {
        cp.enable_punt(reason);
        EXPECT_THAT(receive(packet), Punted(reason, arriving(port0, packet)));
    }

    static frame_bytes four(const packet_options& options = {}) {
        return ip_udp("10.0.0.2", "10.1.0.2", options);
    }
    static frame_bytes six(const packet_options& options = {}) {
        return ip_udp("2001:db8::2", "2001:db8:1::2", options);
    }
    // The hex payload begins right behind the IPv6 header, and `next_header` says what it is;
    // extension headers are written out by the caller.
    static frame_bytes six_with(u8 next_header, const std::string& payload) {
        return ip_raw("2001:db8::2", "2001:db8:1::2", next_header, {.payload = from_hex(payload)});
    }

    cp_path out = cp.path(port1, neighbour);
};

// Works on a copy and does not check `at`, which must lie within the packet. Checksums are left as
// they were, so in an IPv4 header the result is normally unsound.
frame_bytes with_byte(frame_bytes packet, size_t at, u8 value) {
    packet[at] = value;
    return packet;
}

// The same in an IPv4 header, whose checksum is made right again.
frame_bytes rewritten(const frame_bytes& sound, size_t at, u8 value) {
    frame_bytes packet = with_byte(sound, at, value);
    auto& ip = header_at<ipv4_hdr_st>(packet.data());
    // The sum runs over the checksum field as well, so the old value must be cleared before the
    // new one is computed.
    ip.checksum.set(0);
    ip.checksum.set(internet_checksum(bytes_of(ip)));
    return packet;
}

TEST_F(IpIngress, CountsFramesAndPacketsOnTheInterface) {
    const auto pair = [&](u32 offset) { return counted(port0.ingress_counters + offset); };
    receive(four());
    receive(six());
    // The layer 2 counter includes the Ethernet headers, 14 bytes for each of the two frames,
    // while the counters of the two protocols see only the IP packets.
    EXPECT_EQ(pair(STATS_IF_LAYER2_UCAST_INPUT_CNT), (cp_count{2, four().size() + six().size() + 28}));
    EXPECT_EQ(pair(STATS_IF_PROTO_IPV4_UCST_INPUT_CNT), (cp_count{1, four().size()}));
    EXPECT_EQ(pair(STATS_IF_PROTO_IPV6_UCST_INPUT_CNT), (cp_count{1, six().size()}));

    send(port0, ethernet(broadcast_mac, neighbour, ETHERTYPE_IPV4, ip_udp("0.0.0.0", "255.255.255.255")));
    send(port0,
         ethernet(parse_mac("33:33:00:00:00:05"), neighbour, ETHERTYPE_IPV6, ip_udp("fe80::2", "ff02::5")));
    // The destination MAC address decides between broadcast and multicast. Neither frame may count
    // as unicast, or these pairs would not stand at one.
    for (const u32 offset : {STATS_IF_LAYER2_BCAST_INPUT_CNT, STATS_IF_LAYER2_MCAST_INPUT_CNT,
                             STATS_IF_PROTO_IPV6_MCST_INPUT_CNT})
        EXPECT_EQ(pair(offset).packets, 1) << offset;
}

// Each case should fail for one reason, so the IPv4 packets other than the first are given a right
// checksum or are too short to hold one. In the first, a byte changes and the checksum does not. A
// total length of 19 is one less than the smallest header, and a first byte of 0x4f claims a
// header of 15 * 4 = 60 bytes. The IPv6 packet from ::1 with a payload length of 200 breaks two
// rules, and must be counted for its length, not its address.
TEST_F(IpIngress, DropsUnsoundHeadersAndChargesTheInterface) {
    const struct {
        u16 type;
        frame_bytes packet;
        counter why;
    } cases[] = {
        {ETHERTYPE_IPV4, with_byte(four(), 5, 0x77), ipv4_invalid_checksum},
        {ETHERTYPE_IPV4, rewritten(four(), 0, 0x55), ipv4_header_version_is_not_4_on_ingress},
        {ETHERTYPE_IPV4, rewritten(four(), 0, 0x44), ipv4_invalid_header_length},
        {ETHERTYPE_IPV4, rewritten(four(), 0, 0x4f), ipv4_invalid_length_in_ingress},
        {ETHERTYPE_IPV4, rewritten(four(), 3, 19), ipv4_invalid_length_in_ingress},
        {ETHERTYPE_IPV4, rewritten(four(), 3, 47), ipv4_invalid_length_in_ingress},
        {ETHERTYPE_IPV4, from_hex("4500 0014"), ipv4_invalid_length_in_ingress},
        {ETHERTYPE_IPV4, ip_udp("127.0.0.1", "10.1.0.2"), ipv4_invalid_source_and_or_destination_address},
        {ETHERTYPE_IPV4, ip_udp("224.0.0.1", "10.1.0.2"), ipv4_invalid_source_and_or_destination_address},
        {ETHERTYPE_IPV4, ip_udp("0.0.0.0", "0.0.0.0"), ipv4_invalid_source_and_or_destination_address},
        {ETHERTYPE_IPV6, with_byte(six(), 0, 0x70), ipv6_version_sanity_failure},
        {ETHERTYPE_IPV6, with_byte(six(), 5, 0), ipv6_ingress_length_error},
        {ETHERTYPE_IPV6, with_byte(ip_udp("::1", "2001:db8:1::2"), 5, 200), ipv6_ingress_length_error},
        {ETHERTYPE_IPV6, from_hex("6000 0000"), ipv6_ingress_length_error},
        {ETHERTYPE_IPV6, six_with(IP_PROTO_DEST_OPTIONS, "00 00 0104 00000000  3b 00 0104 00000000"),
         ipv6_ingress_length_error},
        {ETHERTYPE_IPV6, ip_udp("::1", "2001:db8:1::2"), ipv6_address_sanity_failure},
        {ETHERTYPE_IPV6, ip_udp("ff02::1", "2001:db8:1::2"), ipv6_address_sanity_failure},
        {ETHERTYPE_IPV6, ip_udp("::", "ff02::5"), ipv6_address_sanity_failure},
    };
    for (const auto& [type, packet, why] : cases)
        EXPECT_THAT(send(port0, arriving(port0, packet, {.type = type})), Dropped(why))
            << testing::PrintToString(packet);
    // Every case adds one drop to the interface, whatever its own counter. This must be read
    // before the last packet below, which is dropped too and would make it one more.
    EXPECT_EQ(counted(port0.ingress_counters + STATS_IF_DROP_INPUT_CNT).packets, std::size(cases));

    // A host that has no address yet may look for its neighbours.
    EXPECT_THAT(receive(ip_udp("::", "ff02::1:ff00:1")), Dropped(ipv6_ingress_no_match_on_prefix_lookup));
}

TEST_F(IpIngress, DropsWhatIsNotForThisInterface) {
    // The frames come in on port0 but are addressed to port1.
    for (const frame_bytes& packet : {four(), six()})
        EXPECT_THAT(send(port0, arriving(port1, packet)),
                    Dropped(dmac_mismatch_my_mac_or_mcast_mac_for_l3_intf));
    port0.set(in_f::ipv4_en_bit, 0).set(in_f::ipv6_en_bit, 0);
    send(port2, udp(port2, "10.0.0.2", "10.1.0.2"));  // so that the record in hand is another's
    EXPECT_THAT(receive(four()), Dropped(ipv4_disabled_in_uidb));
    EXPECT_THAT(receive(six()), Dropped(ipv6_disabled_in_uidb));
    // Two frames with the wrong address and two of a disabled family make four; the packet sent
    // through port2 is not charged here.
    EXPECT_EQ(counted(port0.ingress_counters + STATS_IF_DROP_INPUT_CNT).packets, 4);
}

TEST_F(IpIngress, ForwardsFromPortToPortWithOrWithoutFeatures) {
    for (const bool with_feature : {false, true}) {
        // The feature bits must make no difference to the frame that leaves. A TTL of 2 is the
        // lowest that is still forwarded, since the next test shows 0 and 1 being punted.
        port0.set(in_f::ipv4_bpa_dst_bit, with_feature).set(in_f::ipv6_bpa_dst_bit, with_feature);
        for (const frame_bytes& packet :
             {four(), six(), four({.ttl = 2}), six_with(IP_PROTO_ICMPV6, "80000000")})
            EXPECT_THAT(receive(packet), Sent(port1, leaving(port1, hop(packet))));
    }
}

TEST_F(IpIngress, PuntsWhatOnlyTheControlPlaneCanHandleAsItArrived) {
    for (const u8 ttl : {0, 1}) {
        expect_punt(four({.ttl = ttl}), PUNT_TTL_EXCEEDED);
        expect_punt(six({.ttl = ttl}), PUNT_IPV6_TTL_ERROR);
    }
    expect_punt(four({.router_alert = true}), PUNT_IPv4_OPTIONS);
    expect_punt(six_with(IP_PROTO_HOP_BY_HOP, "3b 00 0104 00000000"), PUNT_IPV6_HOP_BY_HOP);
    // A payload length of zero is a length error in a plain UDP packet, as the table above has it,
    // but with a hop-by-hop header the packet is punted for that header instead.
    expect_punt(with_byte(six_with(IP_PROTO_HOP_BY_HOP, "3b 00 c204 00010000"), 5, 0), PUNT_IPV6_HOP_BY_HOP);
    expect_punt(ip_udp("fe80::2", "2001:db8:1::2"), PUNT_IPV6_SRC_LINK_LOCAL);

    // From here on the destination is one of the router's own, and the routing header is punted on
    // its way there.
    cp.receive("2001:db8:1::2");
    expect_punt(six_with(IP_PROTO_ROUTING, "3b 00 00 00 00000000"), PUNT_IPV6_ROUT_HEAD);
}

TEST_F(IpIngress, FindsALinkLocalDestinationByItsInterface) {
    using key_f = hvx_ipv6_ll_key_log_st;
    // The key joins the interface with the address, so the same destination is known on port2 and
    // unknown on port0. The leaf is borrowed from a discard route: a null route drop on port2 then
    // proves that this entry was found, and not just some route.
    cp.insert<HVY_TID_IPV6_LINK_LOCAL>(
        key_f{}.set(key_f::ll_ifhandle, port2.handle).set(key_f::ll_dst_ip, parse_ipv6("fe80::1")),
        hvx_ipv6_ll_log_st{}.set(hvx_ipv6_ll_log_st::ipv6_leaf_ptr, cp.discard("2001:db8:9::/48").handle()));
    const frame_bytes packet = ip_udp("fe80::2", "fe80::1");
    expect_punt(packet, PUNT_IPV6_ING_LL_LOOKUP_FAIL);
    EXPECT_THAT(send(port2, arriving(port2, packet)), Dropped(ipv6_ingress_null_route));
}

TEST_F(IpIngress, PuntsForAnIcmpErrorOrAsTheAdjacencyAsks) {
    // With these bits set, a packet without a route is punted so that an ICMP error can be sent.
    // `DropsWhatHasNoWayOn` sends the same packets with the bits clear and expects drops.
    port0.set(in_f::ipv4_icmp_punt_bit, 1).set(in_f::ipv6_icmp_punt_bit, 1);
    expect_punt(ip_udp("10.0.0.2", "10.2.0.2"), PUNT_FOR_ICMP);
    expect_punt(ip_udp("2001:db8::2", "2001:db8:2::2"), PUNT_FOR_ICMPV6);

    // Punt and drop are both asked for, and the punt must win. For IPv4 the flags are on the leaf,
    // for IPv6 further down on the receive adjacency, where `rp_destined` likewise goes before
    // `rx_null0`.
    cp.route("10.1.0.0/16", out.leaf().set(ip_leaf_st::rx_punt, 1).set(ip_leaf_st::rx_drop, 1));
    expect_punt(four(), PUNT_IPV4_RX_ADJ);
    cp.route("2001:db8:1::/48", {out});
    out.rx.set(rx_adj_st::rp_destined, 1).set(rx_adj_st::rx_null0, 1);
    expect_punt(six(), PUNT_RP);
}

TEST_F(IpIngress, DropsWhatHasNoWayOn) {
    EXPECT_THAT(receive(ip_udp("10.0.0.2", "10.2.0.2")), Dropped(ipv4_ingress_no_match_on_prefix_lookup));
    EXPECT_THAT(receive(ip_udp("2001:db8::2", "2001:db8:2::2")),
                Dropped(ipv6_ingress_no_match_on_prefix_lookup));
    // The IPv4 packet now meets a discard route, and the IPv6 packet an adjacency that drops. With
    // the two lookups that failed above, that makes the four drops counted at the end.
    cp.discard("10.1.0.0/16");
    cp.route("2001:db8:1::/48", {out});
    out.rx.set(rx_adj_st::rx_drop, 1);
    EXPECT_THAT(receive(four()), Dropped(ipv4_ingress_null_route));
    EXPECT_THAT(receive(six()), Dropped(ipv6_receive_adjacency));
    EXPECT_EQ(counted(port0.ingress_counters + STATS_IF_DROP_INPUT_CNT).packets, 4);
}

}  // namespace
}  // namespace fwd
