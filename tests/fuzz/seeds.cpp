// The frames that the router's tests send, one of each kind that the fuzz router is programmed for.
#include <fmt/format.h>

#include "fuzz/fuzz_router.h"
#include "wire/ip.h"

namespace fwd {

namespace {

// Builds wire frames, partly byte by byte and partly with the tests' builders, and packs them as
// records whose kind byte is the port by which the frame comes in. frame_seeds() lists pairs of
// port and frame, appends those of overlay_and_oam_frames(), and makes each pair a seed of one
// record. mixed_frames() instead strings dozens of records into each seed, so that one input
// brings many packets. Both ask router() for the ports that the frames are built for. The
// addresses, VLANs, labels and tunnel numbers are literals here, so they have to follow what that
// router is programmed with, or a seed takes another path than the one meant.
frame_bytes ipv6(const std::string& source, const std::string& destination, u8 next,
                 const frame_bytes& payload) {
    return frame_bytes{0x60, 0, 0, 0, u8(payload.size() >> 8), u8(payload.size()), next, 64} +
           parse_ipv6(source) + parse_ipv6(destination) + payload;
}

// A segment routing header for ipv6() to carry as its payload, with next header 43. The list goes
// out in the order given, which by the standard is last segment first, and `left` is the index of
// the active one. With {"2001:db8:1::2", "fc00:0:200::"} and 1 left, the active segment is
// fc00:0:200::, so the caller gives that as the destination too.
frame_bytes srh(u8 next, u8 left, const std::vector<std::string>& list) {
    // The length counts units of 8 bytes after the first 8, and a segment takes two. Two segments
    // give 4, for 40 bytes in all, and a last entry of 1. The list must not be empty, for its last
    // index is its size less one.
    frame_bytes bytes{next, u8(2 * list.size()), 4, left, u8(list.size() - 1), 0, 0, 0};
    for (const std::string& segment : list) bytes = bytes + parse_ipv6(segment);
    return bytes;
}

// Ethernet addresses: `near` and `far` are destination and source of frames carried inside a
// tunnel or behind a label, `host` is the source of those sent on a VLAN.
const mac_addr_t near{2, 0, 0, 0, 0, 0xa1}, far{2, 0, 0, 0, 0, 0xa2}, host{2, 0, 0xaa, 0, 0, 1};

// From the far end of the overlays to the router's own address.
frame_bytes from_peer(cp_interface& port3, u16 port, const frame_bytes& payload) {
    return udp(port3, "198.51.100.1", "192.0.2.1", {.dst_port = port, .payload = payload});
}

// Ethernet OAM: a PDU of the level and opcode, as on VLAN 20.
frame_bytes cfm(u8 level, u8 opcode) {
    // Ten bytes of header, 48 of counting bytes and 17 zeros make 75. The fourth byte, 0x46, is
    // the offset of the first TLV: 70 bytes past the 4 of the common header lies the last byte,
    // whose zero ends the TLVs. Changing any of these lengths means changing that offset.
    frame_bytes pdu = from_hex("00 00 04 46  00000001  0005") + counting_bytes(48) + frame_bytes(17);
    // The level is the top three bits, above a version of 0: level 3 gives 0x60, level 6 gives
    // 0xc0. A level above 7 would lose its high bits.
    pdu[0] = u8(level << 5);
    pdu[1] = opcode;
    return padded(ethernet({1, 0x80, 0xc2, 0, 0, 0x33}, host, ETHERTYPE_CFM, pdu, {{20}}));
}

frame_bytes to_group(const mac_addr_t& mac, const frame_bytes& packet) {
    return ethernet(mac, neighbour, ETHERTYPE_IPV4, packet);
}

// The service chain, L2TP, the head-end, VXLAN flooding, timing, Ethernet OAM, BFD, the BVI and the
// router's own multicast.
std::vector<std::pair<u32, frame_bytes>> overlay_and_oam_frames(FuzzRouter& r, const frame_bytes& inner) {
    cp_interface &port0 = r.port(0), &port1 = r.port(1), &port3 = r.port(3);
    const frame_bytes packet = ip_udp("10.0.0.2", "198.51.100.9");
    const frame_bytes inward = ethernet(near, far, ETHERTYPE_IPV4, packet);
    // The context is part of the length in each service header below: 6 words of 4 bytes are its 8
    // bytes of header and these 16.
    const frame_bytes chained = from_hex("0c000004 00000100"), context = counting_bytes(16);
    // The lengths written into the headers follow from the size of `lcp`, 2 + 46 = 48 bytes. It is
    // the 0x0030 of the PPPoE header, and with the 20 bytes before it in the L2TP data message it
    // makes that message's 0x0044, or 68. Resize it and both have to change.
    const frame_bytes lcp = from_hex("c021") + counting_bytes(46), pppoe = from_hex("1100 0007 0030") + lcp;
    const frame_bytes to_all = ethernet(broadcast_mac, far, 0x88b5, counting_bytes(46));
    // The fourth byte is the packet's whole length, 0x18 or 24 bytes, and 000f4240 is an interval
    // of 1,000,000 microseconds. It is sent below with a TTL of 255, which BFD over a single hop
    // demands of what it receives.
    const frame_bytes bfd = from_hex("20 c0 03 18 00001111 00000000 000f4240 000f4240 00000000");
    const auto bridged = [&](const mac_addr_t& to, u16 type, const frame_bytes& payload, u16 vlan) {
        return ethernet(to, host, type, payload, {{vlan}});
    };
    return {
        {3, from_peer(port3, 4790, chained + from_hex("00060101 00010201") + context + packet)},
        {3, from_peer(port3, 4790, chained + from_hex("00060103 00010202") + context + inward)},
        {3, from_peer(port3, 4790, chained + from_hex("00060102 00010203") + context + packet)},
        {1, arriving(port1, pppoe, {.type = ETHERTYPE_PPPOE_SESSION})},
        {3, from_peer(port3, 1701, from_hex("4a02 0044 0001 0002 00000000 0004 00000000 ff03") + lcp)},
        {3, from_peer(port3, 1701, from_hex("0002 0001 0002") + lcp)},
        {0, arriving(port0, labelled({{902}}, inward), {.type = ETHERTYPE_MPLS})},
        {0, arriving(port0,
                     labelled({{902}},
                              ethernet(near, far, ETHERTYPE_IPV6, ip_udp("2001:db8::2", "2001:db8:1::2"))),
                     {.type = ETHERTYPE_MPLS})},
        {0, arriving(port0, labelled({{903}}, to_all), {.type = ETHERTYPE_MPLS})},
        {1, bridged(broadcast_mac, ETHERTYPE_IPV4, ip_udp("10.7.0.2", "10.7.0.3"), 40)},
        {3, from_peer(port3, 4789, from_hex("08000000 00000600") + inner)},
        {0, arriving(port0, ip_udp("10.0.0.2", "192.0.2.1", {.dst_port = 319, .payload = frame_bytes(44)}))},
        {0, arriving(port0, ip_udp("10.0.0.2", "192.0.2.1", {.dst_port = 320, .payload = frame_bytes(44)}))},
        {0, arriving(port0, ip_udp("10.0.0.2", "192.0.2.1", {.ttl = 255, .dst_port = 3784, .payload = bfd}))},
        {2, cfm(3, 1)},
        {2, cfm(4, 3)},
        {2, cfm(6, 1)},
        {2, bridged(FuzzRouter::bvi_mac, ETHERTYPE_IPV4, ip_udp("10.7.0.2", "10.1.0.2"), 10)},
        {2, bridged(broadcast_mac, ETHERTYPE_ARP,
                    from_hex("0001 0800 0604 0001 0200 00aa 0001 0a07 0002 0000 0000 0000 0a07 0001"), 10)},
        {0, to_group({1, 0, 0x5e, 0, 0, 5}, ip_raw("10.0.0.2", "224.0.0.5", 89, {.ttl = 1}))},
        {0, to_group({1, 0, 0x5e, 0, 0, 1},
                     ip_raw("10.0.0.2", "224.0.0.1", 2, {.ttl = 1, .router_alert = true}))},
        {0, to_group({1, 0, 0x5e, 0, 0, 13}, ip_raw("10.0.0.2", "224.0.0.13", 103, {.ttl = 1}))},
        {1, to_group({1, 0, 0x5e, 1, 1, 1}, ip_udp("10.0.0.1", "232.129.1.1"))},
        {0, to_group({1, 0, 0x5e, 1, 1, 1}, ip_udp("10.0.0.9", "232.129.1.1", {.ttl = 1}))},
    };
}

}  // namespace

// Returns three seeds: 24 packets into port3, the same mix into port0, and 60 IPv6 packets into
// port3. Everything is computed from the packet's index, with nothing random, so a finding comes
// back on each run.
std::vector<frame_bytes> mixed_frames() {
    FuzzRouter& r = router();
    // Where they lead from port3: port1 with its features, port3 back with an MTU of 576, a group of the
    // two, a GRE tunnel, SRv6 policies, labels imposed, and no route but the default.
    const char* const to_v4[] = {"10.1.0.2", "198.51.100.20", "10.2.0.2",  "10.3.0.2",
                                 "10.4.0.2", "10.6.0.2",      "10.10.0.2", "10.11.0.2"};
    const char* const to_v6[] = {"2001:db8:1::2", "2001:db8:2::2", "2001:db8:10::2"};
    std::vector<frame_bytes> seeds;
    for (const u32 port : {3U, 0U}) {
        frame_bytes records;
        for (u16 n = 0; n < 24; ++n) {
            // The remainders differ so that the properties fall together in varying ways. Of 24
            // packets, number 14 has a TTL of 2, number 15 a TTL of 1, and number 22 alone the
            // router alert. Payloads go 18, 198, 560 in turn; the last makes 588 bytes over IPv4
            // and 608 over IPv6, both above the MTU of 576. The source port differs for each
            // packet, so each is a flow of its own.
            const packet_options options{.ttl = u8(n % 16 == 15   ? 1
                                                   : n % 16 == 14 ? 2
                                                                  : 64),
                                         .tos = u8(n % 5 == 0 ? 40 : 0),
                                         .src_port = u16(1000 + 37 * n),
                                         .payload = counting_bytes(n % 3 == 2 ? 560 : 18 + n % 3 * 180),
                                         .router_alert = n % 23 == 22};
            // One packet in four is IPv6, which breaks up runs of one family within a burst. For
            // those, n / 4 counts 0 to 5, so each of the three IPv6 destinations comes up twice.
            const frame_bytes packet =
                n % 4 == 3 ? ip_udp("2001:db8:77::" + std::to_string(n % 6 + 2), to_v6[n / 4 % 3], options)
                           : ip_udp("198.51.100." + std::to_string(3 + n % 5), to_v4[n % 8], options);
            records = records + fuzz_record_bytes(u8(port), arriving(r.port(port), packet));
        }
        seeds.push_back(records);
    }
    // IPv6 packets to more leaves than a frame keeps ways for, then again to those that it met last, some
    // too long for the MTU of 576 or with no hop to spare.
    {
        frame_bytes records;
        // The first 40 packets go to leaves 0 to 39, one each. The other 20 go to 25 + n % 15,
        // which stays within 25 to 39, the last fifteen met: number 40 goes to 35, 44 to 39, 45 to
        // 25. Numbers 13, 27, 41 and 55 carry 540 bytes, 588 with headers, and 16, 33 and 50 have
        // a hop limit of 1, so both cases occur among new leaves and repeated ones.
        for (u16 n = 0; n < 60; ++n)
            records = records +
                      fuzz_record_bytes(
                          3, arriving(r.port(3),
                                      ip_udp("2001:db8:77::2",
                                             fmt::format("2001:db8:4:{:x}::2", n < 40 ? n : 25 + n % 15),
                                             {.ttl = u8(n % 17 == 16 ? 1 : 64),
                                              .src_port = u16(1000 + n),
                                              .payload = counting_bytes(n % 14 == 13 ? 540 : 18 + n % 4)})));
        seeds.push_back(records);
    }
    return seeds;
}

std::vector<frame_bytes> frame_seeds() {
    FuzzRouter& r = router();
    cp_interface &port0 = r.port(0), &port3 = r.port(3);
    const frame_bytes v4 = ip_udp("10.0.0.2", "10.1.0.2"), v6 = ip_udp("2001:db8::2", "2001:db8:1::2");
    // The Ethernet frame that the tunnels carry: behind a VXLAN header or label 901 here, and
    // behind another VXLAN header in overlay_and_oam_frames().
    const frame_bytes inner = ethernet({2, 0, 0, 0, 0, 0xa1}, {2, 0, 0, 0, 0, 0xa2}, ETHERTYPE_IPV4, v4);
    // Goes to the broadcast address, so a bridge has to flood it to the domain's other members
    // instead of looking up one port.
    const auto tagged = [&](u16 vlan, const frame_bytes& frame) {
        return ethernet(broadcast_mac, {2, 0, 0xaa, 0, 0, 1}, ETHERTYPE_IPV4, frame, {{vlan}});
    };
    // Sizes at the edge of the MTU are the payload and 28 bytes of IPv4 and UDP headers: 548 makes
    // 576 exactly, 549 makes 577. The fragment field 0x2000 is the flag for more fragments at
    // offset 0, so that packet is a first fragment and still has its UDP header.
    std::vector<std::pair<u32, frame_bytes>> frames = {
        {0, arriving(port0, v4)},
        {0, arriving(port0, v6)},
        {0, udp(port0, "10.0.0.2", "10.2.0.2", {.ttl = 1})},
        {0, arriving(port0, ip_tcp("10.0.0.2", "10.0.0.1", {.dst_port = 179, .tcp_flags = 0x02}))},
        {0, arriving(port0, ip_udp("10.0.0.2", "10.1.0.2", {.dst_port = 53}))},
        {0, arriving(port0, ip_udp("10.0.0.2", "10.1.0.2", {.tos = 40, .fragment = 0x2000}))},
        {0, arriving(port0, ip_udp("10.0.0.2", "10.1.0.2", {.router_alert = true}))},
        {0, arriving(port0, ip_udp("2001:db8::2", "2001:db8::1", {.dst_port = 9}))},
        {0, udp(port0, "10.0.0.2", "10.3.0.2")},
        {0, udp(port0, "10.0.0.2", "10.4.0.2")},
        {0, udp(port0, "10.0.0.2", "10.6.0.2")},
        {0, udp(port0, "10.0.0.2", "10.7.0.2")},
        {0, arriving(port0, ip_udp("2001:db8::2", "2001:db8:3::2", {.payload = counting_bytes(1400)}))},
        {0, arriving(port0, labelled({{100}}, v4), {.type = ETHERTYPE_MPLS})},
        {0, arriving(port0, labelled({{500, 1}}, v6), {.type = ETHERTYPE_MPLS})},
        {0, arriving(port0, labelled({{100}, {500}}, v4), {.type = ETHERTYPE_MPLS})},
        {0, ethernet({1, 0, 0x5e, 1, 1, 1}, neighbour, ETHERTYPE_IPV4, ip_udp("10.0.0.1", "232.129.1.1"))},
        {0, ethernet({0x33, 0x33, 1, 2, 3, 4}, neighbour, ETHERTYPE_IPV6,
                     ip_udp("2001:db8::1", "ff0e::102:304"))},
        {0, arriving(port0,
                     ipv6("2001:db8::2", "fc00:0:100::", 43, srh(IP_PROTO_IPV4, 0, {"fc00:0:100::"}) + v4))},
        {0, arriving(port0, ipv6("2001:db8::2", "fc00:0:200::", 43,
                                 srh(17, 1, {"2001:db8:1::2", "fc00:0:200::"}) +
                                     ip_udp("2001:db8::2", "2001:db8:1::2")))},
        {0, ethernet(broadcast_mac, neighbour, ETHERTYPE_ARP,
                     from_hex("0001 0800 0604 0001 0200 0000 ee01 0a00"
                              "0002 0000 0000 0000 0a00 0001"))},
        {3, arriving(port3, ip_raw("198.51.100.1", "192.0.2.1", IP_PROTO_GRE,
                                   {.payload = from_hex("2000 0800 0000 0007") + v4}))},
        {3, arriving(port3, ip_raw("198.51.100.2", "192.0.2.1", IP_PROTO_IPV6, {.payload = v6}))},
        {3, udp(port3, "198.51.100.1", "192.0.2.1",
                {.dst_port = 4789, .payload = from_hex("08000000 00000500") + inner})},
        {2, tagged(10, v4)},
        {3, tagged(10, ip_udp("10.7.0.2", "10.0.0.2"))},
        {2, tagged(20, v6)},
        {3, tagged(20, v4)},
        {2, tagged(60, v4)},
        {3, tagged(70, v6)},
        {2, ethernet({2, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 2}, ETHERTYPE_IPV4, v4, {{60}, {5}})},
        {1, arriving(r.port(1), ip_udp("10.1.0.2", "10.0.0.2"))},
        // Into port2's VLAN 90, past its access list, policy and reverse-path check, and out of port3 with no
        // feature: a long one, which takes many of the policer's tokens; one that the list denies; and one
        // whose source only the default route covers, which the check turns away.
        {2, arriving(r.port(2), ip_udp("198.51.100.3", "198.51.100.20", {.payload = counting_bytes(500)}),
                     {.tags = {{90}}})},
        {2, arriving(r.port(2), ip_udp("198.51.100.3", "198.51.100.20", {.dst_port = 53}), {.tags = {{90}}})},
        {2, arriving(r.port(2), ip_udp("203.0.113.9", "198.51.100.20"), {.tags = {{90}}})},
        {0, udp(port0, "10.0.0.2", "10.8.0.2")},
        {0, udp(port0, "10.0.0.2", "10.9.0.2")},
        {0, udp(port0, "10.0.0.2", "10.1.0.9", {.tos = 48, .payload = counting_bytes(600)})},
        {2, ethernet({2, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 2}, ETHERTYPE_IPV4, v4, {{30}})},
        {0, arriving(port0, labelled({{901}}, from_hex("0000 0000") + inner), {.type = ETHERTYPE_MPLS})},
        {3, arriving(port3, ip_tcp("198.51.100.3", "10.1.0.7"))},
        // Plain all the way, from port3 with no feature back out of it: at an MTU of 576, within it, at it
        // and one over; and with a TTL to spare of one.
        {3, arriving(port3, ip_udp("198.51.100.3", "198.51.100.20"))},
        {3, arriving(port3, ip_udp("198.51.100.3", "198.51.100.20", {.ttl = 2}))},
        {3, arriving(port3, ip_udp("198.51.100.3", "198.51.100.20", {.payload = counting_bytes(548)}))},
        {3, arriving(port3, ip_udp("198.51.100.3", "198.51.100.20", {.payload = counting_bytes(549)}))},
        // Encapsulated in segments on the way back, within the MTU of 576 and beyond it.
        {3, arriving(port3, ip_udp("198.51.100.3", "10.10.0.2"))},
        {3, arriving(port3, ip_udp("2001:db8:77::3", "2001:db8:10::2"))},
        {3, arriving(port3, ip_udp("198.51.100.3", "10.10.0.2", {.payload = counting_bytes(500)}))},
    };
    std::vector<std::pair<u32, frame_bytes>> more = overlay_and_oam_frames(r, inner);
    frames.insert(frames.end(), more.begin(), more.end());
    std::vector<frame_bytes> seeds;
    // A seed holds a single frame, so a mutation starts from one feature's path, and a replayed
    // seed that fails points at one packet.
    for (const auto& [port, frame] : frames) seeds.push_back(fuzz_record_bytes(u8(port), frame));
    return seeds;
}

}  // namespace fwd
