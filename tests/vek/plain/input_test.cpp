#include <random>

#include "base/text.h"
#include "controlplane/bridge.h"
#include "controlplane/circuits.h"
#include "support/input_ways.h"
#include "support/router.h"
#include "tables/l2_services/logical.h"
#include "wire/checksum.h"

namespace fwd {
namespace {

using testing::SizeIs;

// The plain way against the general way, on interfaces of each kind, over frames of each kind: those it
// takes, those at every edge of what it takes, and plain frames changed at random.
class InputWays : public Router {
protected:
    InputWays()
        : vlan(cp.add_vlan(port1, 100, {.vrf = 3, .ipv6 = false})),
          access(cp.add_vlan(port2, 200)),
          down(cp.add_vlan(port0, 300)),
          circuit(cp.add_vlan(port2, 400)),
          bridge(cp, 7),
          bridged(cp.add_vlan(port2, 500)) {
        cross_connect(cp, circuit, cp.add_vlan(port2, 401));
        bridge.add(bridged);
        port0.set(uidb_ing_l3_st::mpls_en_bit, 1);
        port1.set(uidb_ing_l3_st::ipv4_rpf_check_bit, 1).set(uidb_ing_l3_st::ipv6_rpf_check_bit, 1);
        access.set(uidb_ing_l3_st::pppoe_enabled, 1);
        down.set_up(false);
        using key_f = logical_key<HVY_TID_VRRP_MAC>;
        cp.insert<HVY_TID_VRRP_MAC>(
            key_f{}.set(key_f::mac, virtual_router).set(key_f::src_port, port2.port->index), {});
        port3.set(uidb_ing_l2_st::status_bit, 1);
        run("show dpa baf");  // puts what was written in force
    }

    static frame_bytes v4(const packet_options& options = {}) {
        return ip_udp("10.0.0.2", "10.1.0.2", options);
    }

    static constexpr mac_addr_t virtual_router{0, 0, 0x5e, 0, 1, 1}, station{2, 0, 0, 0, 0, 9};

    // The interfaces by their host indexes, with some that no record was written for.
    std::vector<u32> interfaces() const {
        std::vector<u32> all{0, 7777, 70000};
        for (const cp_interface* in :
             {&port0, &port1, &port2, &port3, &vlan, &access, &down, &circuit, &bridged})
            all.push_back(sw_if_index_of(*in));
        return all;
    }

    // An IPv4 header's byte changed, and its checksum made anew.
    static frame_bytes with_byte(frame_bytes packet, size_t at, u8 value) {
        packet.at(at) = value;
        const size_t length = 4 * (packet[0] & 0xf);
        packet[10] = packet[11] = 0;
        const u16 sum = internet_checksum({packet.data(), std::min(length, packet.size())});
        packet[10] = sum >> 8;
        packet[11] = sum & 0xff;
        return packet;
    }

    cp_interface &vlan, &access, &down, &circuit;
    cp_bridge bridge;
    cp_interface& bridged;
};

TEST_F(InputWays, ComeToTheSameForEveryFrame) {
    const frame_bytes v4_packet = v4(), v6_packet = ip_udp("2001:db8::2", "2001:db8:1::2");
    const auto v6_with = [&](size_t at, u8 value) {
        frame_bytes packet = v6_packet;
        packet.at(at) = value;
        return packet;
    };
    const auto v6_between = [](const char* source, const char* destination, u8 protocol = IP_PROTO_UDP) {
        return ip_raw(source, destination, protocol);
    };
    const std::pair<const char*, frame_bytes> v4_edges[] = {
        {"TCP", ip_tcp("10.0.0.2", "10.1.0.2")},
        {"long", v4({.payload = counting_bytes(1400)})},
        {"TTL 0", v4({.ttl = 0})},
        {"TTL 1", v4({.ttl = 1})},
        {"TTL 2", v4({.ttl = 2})},
        {"TTL 255", v4({.ttl = 255})},
        {"options", v4({.router_alert = true})},
        {"more fragments", v4({.fragment = 0x2000})},
        {"an offset", v4({.fragment = 0x0001})},
        {"don't fragment", v4({.fragment = 0x4000})},
        {"bad checksum", with_bad_checksum(v4())},
        {"GRE", ip_raw("10.0.0.2", "10.1.0.2", IP_PROTO_GRE)},
        {"IGMP", ip_raw("10.0.0.2", "10.1.0.2", IP_PROTO_IGMP)},
        {"to a group", ip_udp("10.0.0.2", "224.0.0.5")},
        {"to another group", ip_udp("10.0.0.2", "239.1.1.1")},
        {"to everyone", ip_udp("10.0.0.2", "255.255.255.255")},
        {"DHCP", ip_udp("0.0.0.0", "255.255.255.255")},
        {"from nowhere", ip_udp("0.0.0.0", "10.1.0.2")},
        {"from loopback", ip_udp("127.0.0.1", "10.1.0.2")},
        {"from everyone", ip_udp("255.255.255.255", "10.1.0.2")},
        {"from a group", ip_udp("224.0.0.1", "10.1.0.2")},
        {"to nowhere", ip_udp("10.0.0.2", "0.0.0.0")},
        {"version 6", with_byte(v4(), 0, 0x65)},
        {"header 16 bytes", with_byte(v4(), 0, 0x44)},
        {"header 24 bytes", with_byte(v4(), 0, 0x46)},
        {"total length 23", with_byte(with_byte(v4(), 2, 0), 3, 23)},
        {"total length 24", with_byte(with_byte(v4(), 2, 0), 3, 24)},
        {"one byte longer than sent", with_byte(v4(), 3, u8(v4().size() + 1))},
        {"one byte shorter than sent", with_byte(v4(), 3, u8(v4().size() - 1))},
    };
    const std::pair<const char*, frame_bytes> v6_edges[] = {
        {"TCP", ip_tcp("2001:db8::2", "2001:db8:1::2")},
        {"ICMP", v6_between("2001:db8::2", "2001:db8:1::2", IP_PROTO_ICMPV6)},
        {"SCTP", v6_between("2001:db8::2", "2001:db8:1::2", IP_PROTO_SCTP)},
        {"IPv4 inside", v6_between("2001:db8::2", "2001:db8:1::2", IP_PROTO_IPV4)},
        {"GRE", v6_between("2001:db8::2", "2001:db8:1::2", IP_PROTO_GRE)},
        {"hop by hop", v6_between("2001:db8::2", "2001:db8:1::2", 0)},
        {"routing header", v6_between("2001:db8::2", "2001:db8:1::2", 43)},
        {"fragment header", v6_between("2001:db8::2", "2001:db8:1::2", 44)},
        {"hop limit 0", v6_with(7, 0)},
        {"hop limit 1", v6_with(7, 1)},
        {"hop limit 2", v6_with(7, 2)},
        {"version 4", v6_with(0, 0x40)},
        {"payload 3", v6_with(5, 3)},
        {"payload 4", v6_with(5, 4)},
        {"one byte longer than sent", v6_with(5, u8(v6_packet.size() - 40 + 1))},
        {"from a link", v6_between("fe80::1", "2001:db8:1::2")},
        {"to a link", v6_between("2001:db8::2", "fe80::2")},
        {"to a group", v6_between("2001:db8::2", "ff0e::1")},
        {"from a group", v6_between("ff0e::1", "2001:db8:1::2")},
        {"address detection", v6_between("::", "ff02::1:ff00:1")},
        {"from nowhere", v6_between("::", "2001:db8:1::2")},
        {"from loopback", v6_between("::1", "2001:db8:1::2")},
        {"to loopback", v6_between("2001:db8::2", "::1")},
    };
    const std::pair<const char*, frame_bytes> label_edges[] = {
        {"a label", labelled({{1000}}, v4_packet)},
        {"the first label above the reserved", labelled({{16}}, v4_packet)},
        {"the last label", labelled({{0xfffff}}, v4_packet)},
        {"a reserved label", labelled({{15}}, v4_packet)},
        {"explicit null", labelled({{0}}, v4_packet)},
        {"the channel's label", labelled({{MPLS_GAL}}, v4_packet)},
        {"an entropy label", labelled({{MPLS_ENTROPY_INDICATOR}, {1234}}, v4_packet)},
        {"an entropy label below", labelled({{1000}, {MPLS_ENTROPY_INDICATOR}, {1234}}, v4_packet)},
        {"TTL 0", labelled({{1000, 0}}, v4_packet)},
        {"TTL 1", labelled({{1000, 1}}, v4_packet)},
        {"TTL 2", labelled({{1000, 2}}, v4_packet)},
        {"a class", labelled({{1000, 64, 5}}, v4_packet)},
        {"two labels", labelled({{1000}, {2000}}, v4_packet)},
        {"seven labels", labelled({{16}, {17}, {18}, {19}, {20}, {21}, {22}}, v4_packet)},
        {"eight labels", labelled({{16}, {17}, {18}, {19}, {20}, {21}, {22}, {23}}, v4_packet)},
        {"no bottom", from_hex("003e8040") + v4_packet},
    };
    const auto addressed = [&](const cp_interface& in, bytes_view packet, u16 type) {
        const mac_addr_t own = in.port->mac, group{1, 0, 0x5e, 0, 0, 5}, control{1, 0x80, 0xc2, 0, 0, 2};
        std::vector<frame_bytes> frames;
        for (const mac_addr_t& to :
             {own, group, broadcast_mac, control, virtual_router, neighbour, mac_addr_t{}})
            frames.push_back(ethernet(to, neighbour, type, packet));
        frames.push_back(arriving(in, packet, {.tags = {{100}}, .type = type}));
        frames.push_back(arriving(in, packet, {.tags = {{200, ETHERTYPE_DOT1AD}, {100}}, .type = type}));
        frames.push_back(arriving(
            in, from_hex("1100 0007 0030") + from_hex(type == ETHERTYPE_IPV4 ? "0021" : "0057") + packet,
            {.type = ETHERTYPE_PPPOE_SESSION}));
        frames.push_back(arriving(in, packet, {.type = ETHERTYPE_MPLS}));
        frames.push_back(arriving(in, packet, {.type = ETHERTYPE_ARP}));
        return frames;
    };

    plain_frames plain;
    size_t taken = 0, frames = 0;
    const auto both_ways = [&](const arriving_frame& frame) {
        taken += classify_both_ways(plain, frame);
        ++frames;
    };
    // As each interface is given them, and as the device layer may have left them.
    const auto on = [&](u32 in, const frame_bytes& frame) {
        for (const auto& [l2_len, current_data] : {std::pair<u8, i16>{14, 0}, {18, 0}, {22, 0}, {14, 14}})
            for (const u16 further : {0, 300}) both_ways({in, frame, l2_len, current_data, further});
    };
    const auto everywhere = [&](const frame_bytes& frame) {
        for (const u32 in : interfaces()) on(in, frame);
    };
    for (const cp_interface* in : {&port0, &port1, &port2, &vlan, &down}) {
        for (const auto& [name, packet] : v4_edges) {
            SCOPED_TRACE(std::string("IPv4 ") + name);
            for (const frame_bytes& frame : addressed(*in, packet, ETHERTYPE_IPV4)) everywhere(frame);
        }
        for (const auto& [name, packet] : v6_edges) {
            SCOPED_TRACE(std::string("IPv6 ") + name);
            for (const frame_bytes& frame : addressed(*in, packet, ETHERTYPE_IPV6)) everywhere(frame);
        }
        for (const auto& [name, packet] : label_edges) {
            SCOPED_TRACE(std::string("MPLS ") + name);
            for (const frame_bytes& frame : addressed(*in, packet, ETHERTYPE_MPLS)) everywhere(frame);
        }
        // Cut short at each length, and padded behind.
        for (const frame_bytes& whole : {arriving(*in, v4_packet), arriving(*in, v6_packet),
                                         arriving(*in, label_edges[0].second, {.type = ETHERTYPE_MPLS})})
            for (size_t length = 0; length <= whole.size(); ++length) {
                const frame_bytes cut(whole.begin(), whole.begin() + length);
                on(sw_if_index_of(*in), cut);
                on(sw_if_index_of(*in), padded(cut));
            }
    }
    EXPECT_GT(taken, 100u) << "of " << frames;

    // Four at once, with a frame of each kind among plain ones, in each lane.
    const arriving_frame plain_v4{sw_if_index_of(port0), arriving(port0, v4_packet)};
    size_t groups_taken = 0;
    const auto in_each_lane = [&](const arriving_frame& odd) {
        for (size_t lane = 0; lane < 4; ++lane) {
            std::array<arriving_frame, 4> four{plain_v4, plain_v4, plain_v4, plain_v4};
            four[lane] = odd;
            groups_taken += classify_four_both_ways(plain, four);
        }
    };
    classify_both_ways(plain, plain_v4);  // learns the interface
    const auto among_plain = [&](const frame_bytes& frame) {
        for (const auto& [l2_len, current_data] : {std::pair<u8, i16>{14, 0}, {18, 0}, {14, 14}})
            for (const u16 further : {0, 300})
                in_each_lane({plain_v4.sw_if_index, frame, l2_len, current_data, further});
        for (const u32 in : interfaces()) in_each_lane({in, frame});
    };
    for (const auto& [name, packet] : v4_edges) {
        SCOPED_TRACE(std::string("IPv4 four at once, ") + name);
        for (const frame_bytes& frame : addressed(port0, packet, ETHERTYPE_IPV4)) among_plain(frame);
    }
    for (u8 version = 0; version < 16; ++version)
        among_plain(arriving(port0, with_byte(v4(), 0, u8(version << 4 | 5))));
    for (const auto& [name, packet] : v6_edges)
        among_plain(arriving(port0, packet, {.type = ETHERTYPE_IPV6}));
    among_plain(arriving(port0, label_edges[0].second, {.type = ETHERTYPE_MPLS}));
    for (size_t length = 0; length <= plain_v4.bytes.size(); ++length) {
        const frame_bytes cut(plain_v4.bytes.begin(), plain_v4.bytes.begin() + length);
        in_each_lane({plain_v4.sw_if_index, cut});
        in_each_lane({plain_v4.sw_if_index, padded(cut)});
    }
    EXPECT_GT(groups_taken, 100u);

    // Plain frames with a byte or a few changed anywhere in the headers, and the length cut at random.
    std::mt19937 random(28);
    const std::vector<u32> all = interfaces();
    // Every fifth is a tagged frame between two stations, on a circuit or a bridge's port; every seventh is
    // labelled.
    const frame_bytes label_packet = label_edges[0].second;
    for (int round = 0; round < 40'000; ++round) {
        const bool tagged = round % 5 == 0;
        const cp_interface& in = tagged ? (round % 2 ? circuit : bridged) : round % 3 ? port0 : port1;
        const bool labels = round % 7 == 0;
        const frame_bytes& packet = labels ? label_packet : round % 4 ? v4_packet : v6_packet;
        const u16 type = labels ? ETHERTYPE_MPLS : packet[0] >> 4 == 4 ? ETHERTYPE_IPV4 : ETHERTYPE_IPV6;
        frame_bytes frame = tagged ? ethernet(station, neighbour, type, packet, {{400}})
                                   : arriving(in, packet, {.type = type});
        const u8 l2_len = tagged ? 18 : 14;
        for (int change = std::uniform_int_distribution(1, 3)(random); change; --change) {
            u8& byte = frame[random() % std::min<size_t>(frame.size(), l2_len + 44)];
            byte = random() % 2 ? u8(random()) : u8(byte ^ 1u << random() % 8);
        }
        if (random() % 4 == 0) frame.resize(random() % (frame.size() + 1));
        const u32 interface = random() % 8 ? sw_if_index_of(in) : all[random() % all.size()];
        const arriving_frame odd{interface, frame, u8(random() % 8 ? l2_len : random() % 32), 0,
                                 u16(random() % 4 ? 0 : random() % 64)};
        both_ways(odd);
        // Among plain frames of the interface of the round, four at once.
        const arriving_frame usual{sw_if_index_of(in), arriving(in, v4_packet)};
        std::array<arriving_frame, 4> four{usual, usual, usual, usual};
        four[round % 4] = odd;
        classify_four_both_ways(plain, four);
    }
}

// The frames that most traffic is made of take the plain way, on every interface that sends them to the
// prefix pre-lookup.
TEST_F(InputWays, TakesThePlainWayForPlainFrames) {
    plain_frames plain;
    for (const cp_interface* in : {&port0, &port1, &port2})
        for (const frame_bytes& packet :
             {v4(), ip_tcp("10.0.0.2", "10.1.0.2"), ip_udp("2001:db8::2", "2001:db8:1::2")})
            EXPECT_TRUE(classify_both_ways(plain, {sw_if_index_of(*in), arriving(*in, packet)})) << in->name;
    // Untagged, as no interface is given them, but for the record that they meet: a VRF of its own, a line
    // that is down, IPv6 that is off. The last two take an exception pipeline on the way to the pre-lookup.
    for (const cp_interface* in : {&vlan, &down})
        for (const frame_bytes& packet : {v4(), ip_udp("2001:db8::2", "2001:db8:1::2")})
            EXPECT_TRUE(classify_both_ways(
                plain, {sw_if_index_of(*in),
                        ethernet(in->port->mac, neighbour,
                                 packet[0] >> 4 == 4 ? ETHERTYPE_IPV4 : ETHERTYPE_IPV6, packet)}))
                << in->name;

    // A lone label, on an interface that takes labels and on one that does not.
    for (const cp_interface* in : {&port0, &port1})
        EXPECT_TRUE(classify_both_ways(
            plain, {sw_if_index_of(*in), arriving(*in, labelled({{1000}}, v4()), {.type = ETHERTYPE_MPLS})}))
            << in->name;

    EXPECT_FALSE(classify_both_ways(plain, {sw_if_index_of(vlan), arriving(vlan, v4()), 18}));
    EXPECT_TRUE(
        classify_both_ways(plain, {sw_if_index_of(vlan), arriving(vlan, v4(), {.tags = {{100}}}), 18}));

    // A circuit or a bridge's port takes frames between other stations by the plain way, and leaves those
    // to the router and to a group to the general way.
    for (const cp_interface* in : {&circuit, &bridged})
        for (const frame_bytes& packet : {v4(), ip_udp("2001:db8::2", "2001:db8:1::2")}) {
            const u16 type = packet[0] >> 4 == 4 ? ETHERTYPE_IPV4 : ETHERTYPE_IPV6;
            const auto tagged = [&](const mac_addr_t& to, std::vector<test_tag> tags) {
                const u8 l2_len = u8(sizeof(ether_hdr) + sizeof(vlan_tag_st) * tags.size());
                return arriving_frame{sw_if_index_of(*in), ethernet(to, neighbour, type, packet, tags),
                                      l2_len};
            };
            EXPECT_TRUE(classify_both_ways(plain, tagged(station, {{400}}))) << in->name;
            EXPECT_TRUE(classify_both_ways(plain, tagged(station, {{400, ETHERTYPE_DOT1AD}, {4}})))
                << in->name;
            for (const mac_addr_t& to : {in->port->mac, broadcast_mac, mac_addr_t{1, 0, 0x5e, 0, 0, 5}})
                EXPECT_FALSE(classify_both_ways(plain, tagged(to, {{400}}))) << in->name;
        }
    EXPECT_FALSE(classify_both_ways(plain, {sw_if_index_of(port3), arriving(port3, v4())}));
    EXPECT_FALSE(classify_both_ways(plain, {sw_if_index_of(access), arriving(port2, v4())}));
    EXPECT_FALSE(classify_both_ways(
        plain, {sw_if_index_of(port2), ethernet(virtual_router, neighbour, ETHERTYPE_IPV4, v4())}));
}

// Four frames at once, once their interface is learnt, if all four are plain IPv4 frames; if any one is not,
// in whichever lane, the four are left to be taken one at a time.
TEST_F(InputWays, TakesFourAtOnceOnlyIfAllArePlain) {
    plain_frames plain;
    for (const cp_interface* in : {&port0, &port1, &port2}) {
        const arriving_frame udp{sw_if_index_of(*in), arriving(*in, v4())},
            tcp{sw_if_index_of(*in), arriving(*in, ip_tcp("10.0.0.2", "10.1.0.2"))};
        classify_both_ways(plain, udp);
        EXPECT_TRUE(classify_four_both_ways(plain, std::array{udp, tcp, udp, tcp})) << in->name;
    }

    const u32 in = sw_if_index_of(port0);
    const arriving_frame udp{in, arriving(port0, v4())};
    const frame_bytes whole = udp.bytes;
    const auto on_port0 = [&](const frame_bytes& packet) {
        return arriving_frame{in, arriving(port0, packet)};
    };
    std::vector<std::pair<std::string, arriving_frame>> odd = {
        {"a bad checksum", on_port0(with_bad_checksum(v4()))},
        {"cut short by a byte", {in, frame_bytes(whole.begin(), whole.end() - 1)}},
        {"shorter than an IPv6 header", {in, frame_bytes(whole.begin(), whole.begin() + 14 + 39)}},
        {"of another interface", {sw_if_index_of(port1), arriving(port1, v4())}},
        {"options", on_port0(v4({.router_alert = true}))},
        {"a header of 24 bytes", on_port0(with_byte(v4(), 0, 0x46))},
        {"a header of 16 bytes", on_port0(with_byte(v4(), 0, 0x44))},
        {"more fragments", on_port0(v4({.fragment = 0x2000}))},
        {"an offset", on_port0(v4({.fragment = 0x0001}))},
        {"TTL 0", on_port0(v4({.ttl = 0}))},
        {"TTL 1", on_port0(v4({.ttl = 1}))},
        {"a total length of 23", on_port0(with_byte(with_byte(v4(), 2, 0), 3, 23))},
        {"from everyone", on_port0(ip_udp("255.255.255.255", "10.1.0.2"))},
        {"to nowhere", on_port0(ip_udp("10.0.0.2", "0.0.0.0"))},
        {"to a group", on_port0(ip_udp("10.0.0.2", "224.0.0.5"))},
        {"tagged", {in, arriving(port0, v4(), {.tags = {{100}}}), 18}},
        {"stepped over", {in, whole, 14, 14}},
        {"IPv6", on_port0(ip_udp("2001:db8::2", "2001:db8:1::2"))},
    };
    for (u8 version = 0; version < 16; ++version)
        if (version != 4)
            odd.push_back(
                {"version " + std::to_string(version), on_port0(with_byte(v4(), 0, u8(version << 4 | 5)))});
    classify_both_ways(plain, udp);
    for (const auto& [name, frame] : odd)
        for (size_t lane = 0; lane < 4; ++lane) {
            std::array<arriving_frame, 4> four{udp, udp, udp, udp};
            four[lane] = frame;
            EXPECT_FALSE(classify_four_both_ways(plain, four)) << name << " in lane " << lane;
        }
    EXPECT_TRUE(classify_four_both_ways(plain, std::array{udp, udp, udp, udp}));
}

// A thread keeps what it learnt from frame to frame. Once the agent has written the interface's record or its
// port's between two frames, the next is classified by what they say now.
TEST_F(InputWays, LearnsAnInterfaceAgainOnceItsRecordsChange) {
    const arriving_frame routed{sw_if_index_of(port1), arriving(port1, v4())};
    EXPECT_TRUE(classify_both_ways(plain_frames::of_thread(), routed));
    port1.set(uidb_ing_l3_st::ipv4_rpf_check_bit, 0);
    run("show dpa baf");
    EXPECT_TRUE(classify_both_ways(plain_frames::of_thread(), routed));

    const arriving_frame between{sw_if_index_of(circuit),
                                 ethernet(station, neighbour, ETHERTYPE_IPV4, v4(), {{400}}), 18};
    EXPECT_TRUE(classify_both_ways(plain_frames::of_thread(), between));
    // Learnt for tagged frames, which leaves nothing that an untagged frame of the interface may take for
    // its own.
    classify_both_ways(plain_frames::of_thread(),
                       {between.sw_if_index, ethernet(station, neighbour, ETHERTYPE_IPV4, v4())});
    EXPECT_TRUE(classify_both_ways(plain_frames::of_thread(), between));
    port_config_t& port = *vekinput_main.port_config.find(circuit.port->index);
    const mac_addr_t secondary = port.secondary_mac_address;
    port.secondary_mac_address = station;  // as a virtual router's address is given to the port
    EXPECT_FALSE(classify_both_ways(plain_frames::of_thread(), between));
    vekinput_main.port_config.find(circuit.port->index)->secondary_mac_address = secondary;
}

// Frames of an interface that the agent moves to another VRF between them, and back: each follows the
// routes of the VRF that the interface is in as it arrives, four at once and one at a time.
TEST_F(InputWays, FollowsAnInterfaceMovedToAnotherVrfBetweenFrames) {
    constexpr u32 vrf = 5;
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    cp.route("10.1.0.0/16", cp.path(port2, neighbour), vrf);
    for (const size_t count : {4, 1}) {
        SCOPED_TRACE(std::to_string(count) + " frames");
        const std::vector<frame_bytes> frames(count, arriving(port0, v4()));
        for (const u32 table : {0U, vrf, 0U}) {
            port0.set(uidb_ing_l3_st::table_id, table);
            const outcome seen = send(port0, frames);
            EXPECT_THAT(seen.sent_on(table == vrf ? port2 : port1), SizeIs(count)) << "in VRF " << table;
            EXPECT_THAT(seen.sent, SizeIs(count));
        }
    }
}

}  // namespace
}  // namespace fwd
