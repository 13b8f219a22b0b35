// From the fabric header to the leaf, and from the adjacency to the line.
#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

#include "controlplane/gre.h"
#include "controlplane/srv6.h"
#include "dplane/ip/egress/second_half.h"
#include "dplane/ipfeatures/bgp_pa.h"
#include "dplane/line.h"
#include "egress_stage.h"
#include "npu/route.h"
#include "npu/statistics.h"
#include "npu/tail.h"
#include "support/both_ways.h"
#include "tables/memory.h"

namespace fwd {
namespace {

using ext_f = fab_f::uni_ext;
using out_f = uidb_egr_l3_st;
using port_f = uidb_global_egress_log_st;

frame_bytes with_length(frame_bytes packet, u16 length) {
    if (starts_with_ipv4(packet))
        header_at<ipv4_hdr_st>(packet.data()).total_length.set(length);
    else
        header_at<ipv6_hdr_st>(packet.data()).payload_length.set(length);
    return packet;
}

fabric_hdr_st of_type(nph_type_e type) { return fabric_hdr_st{}.set(fab_f::nph_type, type); }

// ---- The entry

TEST_F(EgressStage, LooksUpWhatEachKindOfHeaderNames) {
    cp.route("10.1.0.0/16", other, 5);
    cp.route("2001:db8:1::/48", other, 5);
    const cp_path policy = cp.path(port3, neighbour);
    cp.route("192.0.2.1/32", policy, 6);
    cp.route("2001:db8::2/128", policy, 6);

    const be32 next_hop(0xc0000201);
    const auto extended = [&](ext_f::subtype_e subtype) {
        return of_type(NPH_IP_UNICAST_EXT).set(fab_f::uni::vrf, 5).set(ext_f::nph_subtype, subtype);
    };
    const auto virtual_path = [&](u16 type) {
        return extended(ext_f::virtual_path).set(ext_f::vpath_flags, 1).set(ext_f::vpath_ether_type, type);
    };
    const struct {
        fabric_hdr_st header;
        size_t length;
        const frame_bytes& packet;
        const cp_interface& out;
    } cases[] = {
        {header_for(v4), 26, v4, port1},
        {header_for(v6).set(fab_f::uni::vrf, 5), 26, v6, port2},
        {of_type(NPH_IPV4_ABF).set(fab_f::abf4::nh_addr, next_hop).set(fab_f::abf4::abf_vrf, 6), 34, v4,
         port3},
        {of_type(NPH_IPV6_ABF)
             .set(fab_f::abf6::nh_addr, header_at<ipv6_hdr_st>(v6.data()).src)
             .set(fab_f::abf6::abf_vrf, 6),
         46, v6, port3},
        {extended(ext_f::plain).set(ext_f::gre_key, 0x12345678), 34, v4, port2},
        {extended(ext_f::keyed).set(ext_f::ipv4_nh_addr, next_hop).set(ext_f::abf_vrf, 6), 38, v4, port3},
        {virtual_path(ETHERTYPE_IPV4), 48, v4, port2},
        {virtual_path(ETHERTYPE_IPV6), 48, v6, port2},
    };
    for (const auto& c : cases)
        EXPECT_THAT(from_fabric(c.header, c.packet + counting_bytes(7), c.length), Leaves(c.out, c.packet))
            << &c - cases;

    EXPECT_THAT(from_fabric(virtual_path(ETHERTYPE_ARP), v4, 48),
                Dropped(counter::vpath_packet_payload_not_supported));
    for (const auto subtype : {ext_f::virtual_path, ext_f::subtype_e(3)})
        EXPECT_THAT(from_fabric(extended(subtype), v4, 34),
                    Dropped(counter::nph_subtype_did_not_match_a_known_value));
}

TEST_F(EgressStage, DropsAPacketThatIsNotWholeOrHasNoRoute) {
    const std::pair<frame_bytes, counter> cases[] = {
        {with_length(v4, 19), counter::ipv4_invalid_length_on_egress},
        {with_length(v4, v4.size() + 1), counter::ipv4_invalid_length_on_egress},
        {{v4.begin(), v4.begin() + 10}, counter::ipv4_invalid_length_on_egress},
        {with_length(v6, 0), counter::ipv6_egress_length_error},
        {with_length(v6, 7), counter::ipv6_egress_length_error},
        {with_length(v6, v6.size() - 39), counter::ipv6_egress_length_error},
        {ip_udp("10.0.0.2", "10.2.0.2"), counter::ipv4_egress_no_match_on_prefix_lookup},
        {ip_udp("2001:db8::2", "2001:db8:2::2"), counter::ipv6_egress_no_match_on_prefix_lookup},
    };
    for (const auto& [packet, why] : cases) EXPECT_THAT(from_fabric(packet), Dropped(why));
}

TEST_F(EgressStage, FallsBackOnceAndThenAsksWhetherThePacketIsOurs) {
    const auto fallback_to = [](u16 vrf) {
        return ip_leaf_st{}
            .set(ip_leaf_st::vrf_fallback, 1)
            .set(ip_leaf_st::non_recursive_fwd_entry::fallback_vrfid, vrf);
    };
    const auto in_vrf = [&](u16 vrf, const frame_bytes& packet) {
        return from_fabric(header_for(packet).set(fab_f::uni::vrf, vrf), packet);
    };
    for (const char* const prefix : {"0.0.0.0/0", "::/0"}) {
        cp.route(prefix, fallback_to(0), 5);
        cp.route(prefix, fallback_to(5), 6);
    }
    EXPECT_THAT(in_vrf(5, v4), Leaves(port1, v4));
    EXPECT_THAT(in_vrf(5, v6), Leaves(port1, v6));
    EXPECT_THAT(in_vrf(6, v4), Dropped(counter::ipv4_egress_double_vrf_fallback));
    EXPECT_THAT(in_vrf(6, v6), Dropped(counter::ipv6_egress_double_vrf_fallback));

    cp.receive("10.1.0.2/32");
    cp.enable_punt(PUNT_IPV4_FIB_PUNT);
    EXPECT_THAT(in_vrf(5, v4), Punted(PUNT_IPV4_FIB_PUNT, v4));
}

// The node finds each packet's way to its adjacency ahead of its turn, from the route that the pre-lookup
// left in the packet's memo. Each packet of a frame takes its own, and one whose memo holds another route
// than the one it looks up, or whose leaf falls back to another VRF's, finds the way of that route.
TEST_F(EgressStage, TakesTheWayFoundAheadOnlyForTheRouteThatItLooksUp) {
    cp.route("10.2.0.0/16", other);
    cp.route("0.0.0.0/0", ip_leaf_st{}.set(ip_leaf_st::vrf_fallback, 1), 5);
    const frame_bytes to_other = ip_udp("10.0.0.2", "10.2.0.2");
    struct remembered {
        const frame_bytes& packet;
        u16 vrf;
        u32 memo;  // the destination of the route in the memo
    };
    const std::vector<remembered> frame = {
        {v4, 0, 0x0a010002},       {to_other, 0, 0x0a020002}, {v4, 0, 0x0a020002}, {to_other, 0, 0x0a010002},
        {v4, 5, 0x0a010002},       {to_other, 0, 0x0a020002}, {v4, 0, 0x0a010002}, {to_other, 0, 0x0a010002},
        {to_other, 0, 0x0a020002}, {v4, 0, 0x0a020002},
    };
    cp.sync();
    for (const auto& [packet, vrf, memo] : frame) {
        packet_in_hand in_hand(behind(header_for(packet).set(fab_f::uni::vrf, vrf), packet));
        in_hand.env->metadata().dst_format = DST_FORMAT_FABRIC;
        lookup_destination<ipv4_family>(in_hand.env, vrf, be32(memo));
        in_hand.release_to("vek-egress");
    }
    const outcome result = settle();
    EXPECT_EQ(result.sent_on(port1), std::vector(5, leaving(port1, v4)));
    EXPECT_EQ(result.sent_on(port2), std::vector(5, leaving(port2, to_other)));
}

// A router of both families over plain, grouped, recursive and narrow routes, a VRF's fallback, a tunnel, a
// pppoe session, a next-hop index and an SRv6 head end, with an interface that is down and one that clamps
// segments; and a frame of 64 packets from port0 that meets all of them, with packets that have no route.
class MixedFrame : public EgressStage {
protected:
    MixedFrame() {
        using hop_f = nrldi_entry_st;
        constexpr auto fallback_vrf = ip_leaf_st::non_recursive_fwd_entry::fallback_vrfid;
        const hop_f a = out.load_entry(), b = other.load_entry(), c = third.load_entry();
        cp.route("10.2.0.0/16", {out, other, third});
        cp.route("10.3.0.0/16", recursive_leaf({path_to({a, b}), path_to({c, b, a})}));
        cp.route("10.4.0.0/16", recursive_leaf({path_to({path_to({a}), path_to({b, c})})}));
        cp.route("10.5.0.0/16", narrow);
        cp.route("10.6.0.0/16", down);
        cp.route("10.8.0.0/16", ip_leaf_st{}.set(ip_leaf_st::vrf_fallback, 1).set(fallback_vrf, 5));
        cp.route("10.8.0.0/16", third, 5);
        cp.route("198.51.100.0/24", third);
        cp.route("10.9.0.0/16", {tunnel.path});
        ppp.tx.set(tx_adj_st::pppoe_adj, 1).set(tx_adj_st::pppoe_sid, 7);
        cp.route("10.10.0.0/16", ppp);
        cp.write<HVY_TID_NHINDEX>(77, nhindex_st{}
                                          .set(nhindex_st::adj_complete, 1)
                                          .set(nhindex_st::uidb_index, port3.uidb_index)
                                          .set(nhindex_st::l3_mtu, 1500)
                                          .set(nhindex_st::dest_mac, neighbour));
        cp.route("10.11.0.0/16",
                 out.leaf().set(ip_leaf_st::nh_id_valid, 1).set(ip_leaf_st::fast_switch::nhindex, 77));
        cp.route("2001:db8:2::/48", recursive_leaf({path_to({b, c}), path_to({a})}));
        cp.route("2001:db8:3::/48", {down, third});
        cp.route("2001:db8:4::/48", narrow);
        set_srv6_source(cp, "fc00::1", "fc00::");
        const ip_leaf_st steered =
            srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED,
                              "fc00:0:9::", {add_srv6_policy(cp, {"fc00:0:1::", "fc00:0:2::"}).along(a)});
        cp.route("10.12.0.0/16", steered);
        cp.route("2001:db8:12::/48", steered);
        cp.enable_punt(PUNT_IPV6_TOO_BIG);
        cp.enable_punt(PUNT_FOR_ICMP);
        vlan.set_up(false);
        port2.set(out_f::tcp_mss_adjust, 1).set(port_f::tcp_mss_l3, 80);

        for (u16 n = 0; n < 60; ++n) {
            const std::string source = "10.0." + std::to_string(n % 7) + ".2";
            const packet_options options{.src_port = u16(1000 + 37 * n),
                                         .payload = counting_bytes(18 + n % 4 * 150)};
            switch (n % 9) {
            case 7:
                frame.push_back(ip_udp("2001:db8::" + std::to_string(n), "2001:db8:2::2", options));
                break;
            case 8:
                frame.push_back(
                    n % 2 ? ip_udp("2001:db8::" + std::to_string(n), "2001:db8:3::2", options)
                          : ip_udp("2001:db8::2", "2001:db8:4::2", {.payload = counting_bytes(400)}));
                break;
            case 5:
                frame.push_back(ip_tcp(source, "10.2.0.2", {.src_port = u16(n), .tcp_flags = 0x02}));
                break;
            default: frame.push_back(ip_udp(source, "10." + std::to_string(1 + n % 11) + ".0.2", options));
            }
            frame.back() = arriving(port0, frame.back());
        }
        // And among them, four to be encapsulated in segments.
        for (u16 n = 0; n < 4; ++n) {
            const packet_options options{.src_port = u16(3000 + n), .payload = counting_bytes(18 + n * 150)};
            frame.insert(frame.begin() + 1 + 15 * n,
                         arriving(port0, n % 2 ? ip_udp("10.0.0.2", "10.12.0.2", options)
                                               : ip_udp("2001:db8::2", "2001:db8:12::2", options)));
        }
    }

    cp_interface& vlan = cp.add_vlan(port3, {30});
    const cp_path third = cp.path(port3, neighbour), narrow = cp.path(port1, neighbour, 400),
                  down = cp.path(vlan, neighbour);
    const cp_tunnel tunnel = fwd::add_tunnel(cp, {"192.0.2.1", "198.51.100.1", 7});
    cp_path ppp = cp.path(port2, neighbour);
    std::vector<frame_bytes> frame;
};

// Whatever its neighbours in a frame, each packet is sent, punted or dropped, and counted, as it would be
// alone. The frame is sent through the whole router packet by packet, and then at once with some of its
// packets traced.
TEST_F(MixedFrame, ForwardsEachPacketAsItWouldAlone) {
    const std::vector<u32> pairs = {out.counters,
                                    other.counters,
                                    third.counters,
                                    narrow.counters,
                                    port1.egress_counters,
                                    port2.egress_counters,
                                    port3.egress_counters,
                                    port1.port->queue_counters,
                                    port2.port->queue_counters,
                                    port3.port->queue_counters,
                                    vlan.egress_counters + STATS_IF_DROP_OUTPUT_CNT,
                                    ppp.counters,
                                    tunnel.path.counters};
    const auto totals = [&] {
        std::vector<cp_count> counts;
        for (const u32 pair : pairs) counts.push_back(counted(pair));
        return counts;
    };
    using fates = std::multiset<std::tuple<u32, int, frame_bytes>>;  // port or punt reason, and the bytes
    const auto fates_of = [](const outcome& result, fates& into, std::map<counter, u64>& counters) {
        for (sent_frame sent : result.sent) {
            // A tunnel numbers its packets: the identification of the outer header, and so its checksum,
            // are each packet's own.
            if (sent.bytes.size() >= 34 && load_be<u16>(&sent.bytes[12]) == ETHERTYPE_IPV4 &&
                sent.bytes[23] == IP_PROTO_GRE)
                for (const size_t at : {18, 19, 24, 25}) sent.bytes[at] = 0;
            into.emplace(sent.port, -1, sent.bytes);
        }
        for (const cp_punt& punt : result.punts) into.emplace(0, punt.reason(), punt.packet);
        for (const auto& [which, times] : result.counted) counters[which] += times;
    };

    fates alone, together;
    std::map<counter, u64> counted_alone, counted_together;
    for (const frame_bytes& packet : frame) fates_of(send(port0, packet), alone, counted_alone);
    const std::vector<cp_count> before = totals();
    run("trace add dpdk-input 13");  // the first of them take the traced way through the nodes
    fates_of(send(port0, frame), together, counted_together);
    EXPECT_THAT(run("show trace"), HasSubstr("vek-egress"));
    EXPECT_EQ(together, alone);
    EXPECT_EQ(counted_together, counted_alone);
    const std::vector<cp_count> after = totals();
    for (size_t n = 0; n < pairs.size(); ++n) {
        EXPECT_GT(before[n].packets, 0U) << "pair " << n;  // each way was taken
        EXPECT_EQ((cp_count{after[n].packets - before[n].packets, after[n].bytes - before[n].bytes}),
                  before[n])
            << "pair " << n;
    }
    EXPECT_GT(counted_alone[counter::ipv4_egress_uidb_down], 0U);
    EXPECT_GT(counted_alone[counter::fragments_sent], 0U);
    EXPECT_TRUE(std::any_of(alone.begin(), alone.end(),
                            [](const auto& fate) { return std::get<1>(fate) == PUNT_IPV6_TOO_BIG; }));
}

// The plain packets of the frame go from the ingress stage to their ports by the plain way, and come to the
// same frames, punts and counts as the rest, which take the egress node; so do they all when some are traced.
// Behind a packet that takes the egress node, the rest of its flow in the frame takes it too: each packet is
// also sent alone, so that the pass meets every one.
TEST_F(MixedFrame, TakesThePlainPacketsInOnePassToTheSameEnds) {
    const auto send_frame = [&] {
        std::vector results{send(port0, frame)};
        for (const frame_bytes& packet : frame) results.push_back(send(port0, packet));
        return results;
    };
    for (const bool traced : {false, true}) {
        if (traced) run("trace add dpdk-input 13");
        const forwarded_ways seen = forwarded_each_way(send_frame);
        expect_same(seen);
        EXPECT_GT(seen.two_nodes.egress_node_packets, seen.plain.egress_node_packets) << traced;
        EXPECT_GT(seen.plain.egress_node_packets, 0U) << traced;
    }
}

TEST_F(EgressStage, SendsByANextHopIndexWithoutARoute) {
    using f = nhindex_st;
    cp.write<HVY_TID_NHINDEX>(9, f{}.set(f::adj_complete, 1)
                                     .set(f::uidb_index, port3.uidb_index)
                                     .set(f::l3_mtu, 1500)
                                     .set(f::dest_mac, neighbour));
    fabric_hdr_st header = of_type(NPH_IP_NHINDEX).set(fab_f::uni::vrf, 77).set(fab_f::nhindex::index, 9);
    for (const bool critical : {false, true}) {
        cp.set_queue_limit(port3.port->default_queue() - 1, 10000);
        header.set(fab_f::critical_inject, critical);
        EXPECT_THAT(from_fabric(header.set(fab_f::nhindex::v6, 1), v6), Leaves(port3, v6));
        EXPECT_THAT(from_fabric(header, with_length(v6, 7)), Dropped(counter::ipv6_egress_length_error));
        EXPECT_THAT(from_fabric(header.set(fab_f::nhindex::v6, 0), v4), Leaves(port3, v4));
        EXPECT_THAT(from_fabric(header, with_length(v4, 19)),
                    Dropped(counter::ipv4_invalid_length_on_egress));
    }
    for (const u32 unwritten : {10, 0xffffff})
        EXPECT_THAT(from_fabric(header.set(fab_f::nhindex::index, unwritten), v4),
                    Dropped(counter::ipv4_next_hop_index_invalid_transmit_adjacency));
}

// ---- The second half

TEST_F(EgressStage, SendsAndCountsAlikeWithTheRouteInTheMemoAndWithout) {
    const cp_interface& vlan = cp.add_vlan(port2, {100, 200, true});
    cp_path path = cp.path(vlan, neighbour);
    path.tx.set(tx_adj_st::is_v4v6_shared, 1);
    cp.route("10.1.0.0/16", recursive_leaf({path_to({path.load_entry()})}));
    cp.route("2001:db8:1::/48", {path});

    u64 ip_bytes = 0;
    for (const frame_bytes& packet : {with_tos(v4, 0xa0), with_tos(v6, 0xa0)}) {
        const auto tagged =
            Leaves(port2, hop(packet), {.tags = {{0xa000 | 100, ETHERTYPE_DOT1AD}, {0xa000 | 200}}});
        EXPECT_THAT(send(port0, arriving(port0, packet) + counting_bytes(5)), tagged);
        const auto header = header_for(packet).set(fab_f::qos_info, qos_info16_st{.qos_cos = 5});
        EXPECT_THAT(from_fabric(header, hop(packet)), tagged);  // which brings no lookup along
        ip_bytes += 2 * packet.size();
    }
    EXPECT_EQ(counted(path.counters), (cp_count{2, 2 * v6.size()}));
    // IPv4 counts on the second pair of an adjacency that serves both.
    EXPECT_EQ(counted(path.counters + path.tx.record[tx_adj_st::is_v4v6_shared]),
              (cp_count{2, 2 * v4.size()}));
    EXPECT_EQ(counted(vlan.egress_counters), (cp_count{4, ip_bytes + 4 * 22}));
    EXPECT_EQ(counted(port2.port->queue_counters), (cp_count{4, ip_bytes + 4 * 26}));
}

TEST_F(EgressStage, WritesTagsSatelliteAndPppoeInTheirOrder) {
    cp_path path = cp.path(cp.add_vlan(port2, {100, 200, true}), neighbour);
    path.tx.set(tx_adj_st::pppoe_adj, 1).set(tx_adj_st::pppoe_sid, 7);
    cp.route("0.0.0.0/32", path);
    cp.route("2001:db8:1::/48", path);
    const qos_info16_st qos{.qos_de = 1, .qos_cos = 5};
    link_options link{{{0xb000 | 100, ETHERTYPE_DOT1AD}, {0xa000 | 200}}, ETHERTYPE_PPPOE_SESSION};
    EXPECT_THAT(from_fabric(of_type(NPH_IPV4_ABF).set(fab_f::qos_info, qos), v4, 34),
                Leaves(port2, from_hex("1100 0007 0030 0021") + v4, link));

    const auto header = header_for(v6).set(fab_f::qos_info, qos);
    port2.set(port_f::satellite_port_flag, 1).set(port_f::sat_port_vlan_or_sat_id, 9);
    EXPECT_THAT(from_fabric(header, v6), Dropped(counter::satellite_egress_port_disable_drop));
    port2.set(port_f::sat_port_unicast_state, 1);
    EXPECT_THAT(from_fabric(header, v6), Dropped(counter::satellite_egress_not_local_drop));
    port2.set(port_f::satellite_nplocal, 1);
    link.tags.push_back({9, ETHERTYPE_DOT1AD});
    EXPECT_THAT(from_fabric(header, v6), Leaves(port2, from_hex("1100 0007 0044 0057") + v6, link));
}

TEST_F(EgressStage, ActsOnTheFirstExceptionOfAnAdjacency) {
    cp.enable_punt(PUNT_IPV4_TX_ADJ);
    cp.enable_punt(PUNT_IPV6_TX_ADJ);
    cp_entry tx = out.tx;
    const auto expect = [&](auto for_ipv4, auto for_ipv6) {
        EXPECT_THAT(send(port0, arriving(port0, v4)), for_ipv4);
        EXPECT_THAT(send(port0, arriving(port0, v6)), for_ipv6);
    };
    tx.set(tx_adj_st::tx_drop, 1);
    expect(Dropped(counter::ipv4_transmit_adjacency), Dropped(counter::ipv6_transmit_adjacency));
    tx.set(tx_adj_st::tx_punt, 1);
    expect(Punted(PUNT_IPV4_TX_ADJ, hop(v4)), Punted(PUNT_IPV6_TX_ADJ, hop(v6)));
    tx.set(tx_adj_st::tx_null0, 1);
    expect(Dropped(counter::ipv4_egress_null_route), Dropped(counter::ipv6_egress_null_route));
    tx.set(tx_adj_st::invalid, 1);
    expect(Dropped(counter::ipv4_next_hop_index_invalid_transmit_adjacency),
           Dropped(counter::ipv6_next_hop_index_invalid_transmit_adjacency));
}

TEST_F(EgressStage, TellsTheSenderOfAnInterfaceThatIsDownOnlyIfItMay) {
    for (const auto reason : {PUNT_FOR_ICMP, PUNT_IPV6_TOO_BIG}) cp.enable_punt(reason);
    port1.set_up(false);
    EXPECT_THAT(send(port0, arriving(port0, v4)), Dropped(counter::ipv4_egress_uidb_down));
    EXPECT_THAT(send(port0, arriving(port0, v6)), Dropped(counter::ipv6_egress_uidb_down));
    EXPECT_EQ(counted(port1.egress_counters + STATS_IF_DROP_OUTPUT_CNT),
              (cp_count{2, v4.size() + v6.size()}));

    // IPv4 asks for the interface before the MTU, and IPv6 after.
    port1.set(out_f::ipv4_icmp_punt_bit, 1);
    cp_entry(out.tx).set(tx_adj_st::l3_mtu, 40);
    EXPECT_THAT(from_fabric(v4), Punted(PUNT_FOR_ICMP, v4));
    EXPECT_THAT(from_fabric(v6), Punted(PUNT_IPV6_TOO_BIG, v6));
}

TEST_F(EgressStage, AFullQueueDropsAllButCriticalPackets) {
    const cp_port& port = *port1.port;
    const cp_count one_frame{1, v4.size() + 18};
    cp.set_queue_limit(port.default_queue(), 0);
    cp.set_queue_limit(port.default_queue() - 1, 1);
    EXPECT_THAT(send(port0, arriving(port0, v4)),
                Dropped(counter::queue_tail_drops_due_to_queue_buffer_limit));
    EXPECT_EQ(counted(port.queue_counters + QUEUE_TAIL_DROPPED), one_frame);
    EXPECT_EQ(counted(port1.egress_counters), cp_count{});

    const fabric_hdr_st critical = header_for(v4).set(fab_f::critical_inject, 1);
    EXPECT_THAT(from_fabric(critical, v4), Leaves(port1, v4));
    EXPECT_EQ(counted(port.queue_counters + QUEUE_NUM_STATS + QUEUE_SENT), one_frame);
    EXPECT_EQ(counted(port.queue_counters), cp_count{});

    port1.set(port_f::port_default_qid_32b, 0);
    EXPECT_THAT(from_fabric(critical, v4), Dropped(counter::drop_due_to_invalid_table_content));
}

TEST_F(EgressStage, ClampsTheSegmentSizeAndAccountsByPolicy) {
    const auto syn = [](u16 mss) {
        frame_bytes segment = from_hex("03e8 07d0 00000000 00000000 6002 0000 0000 0000 0204 0000");
        store_be<u16>(&segment[sizeof(tcp_hdr_st) + 2], mss);              // the option's value
        header_at<tcp_hdr_st>(segment.data()).checksum.set(0x4000 - mss);  // what keeps the sum the same
        return ip_raw("10.0.0.2", "10.1.0.2", IP_PROTO_TCP, {.payload = segment});
    };
    port1.set(out_f::tcp_mss_adjust, 1).set(port_f::tcp_mss_l3, 80);
    EXPECT_THAT(send(port0, arriving(port0, syn(1460))), Leaves(port1, hop(syn(1360))));

    port1.set(out_f::ipv4_bpa_dst_bit, 1);
    cp.route("10.1.0.0/16", recursive_leaf({path_to({out.load_entry()})})
                                .set(ip_leaf_st::bgp_pa_valid, 1)
                                .set(ip_leaf_st::bgp_policy_accounting, 5));
    EXPECT_THAT(send(port0, arriving(port0, v4)), Leaves(port1, hop(v4)));
    EXPECT_EQ(counted(port1.egress_counters + STATS_IF_BGP_PA_OUTPUT_CNT +
                      bgp_pa_pair<ipv4_family>(bgp_pa_by::destination, 5)),
              (cp_count{1, v4.size()}));
}

TEST_F(EgressStage, LeavesAFrameForTheNextPassInPlaceOfSendingIt) {
    const mac_addr_t own{2, 0, 0, 0, 0xb, 1};
    port1.set(out_f::egr_bvi_intf, 1).set(out_f::bvi_smac, own);
    const outcome result = by(behind(header_for(v4), v4), [&](env_t env) {
        read_entry<TX_ADJ_STR>(out.tx.index, env->tx_adj);
        env->flags.skip_xmit = true;
        ip_egr_part2(env, egr_pass::ipv4, header_at<ipv4_hdr_st>(env->pkt_start + fab_f::uni::layout.length),
                     v4.size());
        EXPECT_TRUE(tail_pending(env, tail_proc_multipass));
        EXPECT_FALSE(env->flags.skip_xmit);
        EXPECT_EQ(frame_bytes(env->packet_rewrite.begin(), env->packet_rewrite.begin() + env->l2_hdr_len),
                  ethernet(neighbour, own, ETHERTYPE_IPV4, {}));
    });
    EXPECT_THAT(result, Vanished());
    EXPECT_EQ(counted(out.counters), (cp_count{1, v4.size()}));
    EXPECT_EQ(counted(port1.port->queue_counters), cp_count{});
}

TEST_F(EgressStage, ATunnelsPassHasItsOwnCountersAndNoPppoe) {
    const auto in_pass = [&](egr_pass pass) {
        return by(behind(header_for(v4), v4), [&](env_t env) {
            read_entry<TX_ADJ_STR>(out.tx.index, env->tx_adj);
            ip_egr_part2(env, pass, header_at<ipv4_hdr_st>(env->pkt_start + fab_f::uni::layout.length),
                         v4.size());
        });
    };
    cp_entry tx = out.tx;
    tx.set(tx_adj_st::pppoe_adj, 1);
    EXPECT_THAT(in_pass(egr_pass::gre_v4_encap), Leaves(port1, v4));
    port1.set_up(false);
    EXPECT_THAT(in_pass(egr_pass::gre_v4_encap), Dropped(counter::gre_ipv4_egress_uidb_down));
    EXPECT_THAT(in_pass(egr_pass::srv6_end_v4), Dropped(counter::srv6_egress_end_v4_uidb_down));
    tx.set(tx_adj_st::pppoe_adj, 0).set(tx_adj_st::iptunl_adj, 1).set(tx_adj_st::gre_adj, 1);
    EXPECT_THAT(in_pass(egr_pass::srv6_end_v4), Dropped(counter::gre_not_supported_with_srv6_encap));
}

// ---- The MTU

frame_bytes carrying(size_t bytes, packet_options options = {}) {
    options.payload = counting_bytes(bytes);
    return ip_raw("10.0.0.2", "10.1.0.2", 253, options);
}

TEST_F(EgressStage, CutsAPacketIntoFragmentsOfWhichTheLastTwoAreEven) {
    const std::vector<u16> cases[] = {
        {1480},       {744, 737},         {752, 748},
        {1480, 1480}, {1480, 1264, 1256}, {1480, 1480, 1480, 1480, 1480, 792, 788}};
    cp_count ip_sent;
    for (const std::vector<u16>& sizes : cases) {
        const size_t total = std::accumulate(sizes.begin(), sizes.end(), 0);
        const frame_bytes payload = counting_bytes(total);
        std::vector<frame_bytes> expected;
        for (size_t at = 0; const u16 size : sizes) {
            const u16 fragment = at / 8 | (at + size < total ? ipv4_hdr_st::more_fragments : 0);
            const packet_options piece{.payload = {&payload[at], &payload[at] + size}, .fragment = fragment};
            expected.push_back(leaving(port1, hop(ip_raw("10.0.0.2", "10.1.0.2", 253, piece))));
            at += size;
        }
        EXPECT_EQ(send(port0, arriving(port0, carrying(total))).sent_on(port1), expected) << total;
        ip_sent = {ip_sent.packets + sizes.size(), ip_sent.bytes + total + 20 * sizes.size()};
    }
    EXPECT_EQ(counted(out.counters), ip_sent);
    EXPECT_EQ(counted(counter::fragments_sent), ip_sent.packets - 1);  // the first packet fitted
    EXPECT_EQ(counted(counter::fragment_processing), std::size(cases) - 1);

    cp.set_queue_limit(port1.port->default_queue(), 0);
    EXPECT_THAT(from_fabric(carrying(2000)),
                AllOf(Vanished(), Counted(counter::fragments_sent, 2),
                      Counted(counter::queue_tail_drops_due_to_queue_buffer_limit, 2)));
}

TEST_F(EgressStage, PuntsWhatIsTooBigAndNotSimple) {
    for (const auto reason : {PUNT_FRAG_NEEDED, PUNT_IPV6_TOO_BIG}) cp.enable_punt(reason);
    const auto expect_punt = [&](const frame_bytes& packet) {
        advance(1);  // for the reason's policer
        EXPECT_THAT(from_fabric(packet), Punted(PUNT_FRAG_NEEDED, packet));
    };
    for (const u16 fragment : {0x4000, 0x2000, 1}) expect_punt(carrying(1481, {.fragment = fragment}));
    expect_punt(carrying(1481, {.router_alert = true}));

    cp_entry tx = out.tx;
    tx.set(tx_adj_st::l3_mtu, 385);
    EXPECT_THAT(from_fabric(carrying(400)).sent, SizeIs(2));
    tx.set(tx_adj_st::l3_mtu, 384);
    expect_punt(carrying(400));
    tx.set(tx_adj_st::l3_mtu, 385).set(tx_adj_st::uidb_index, cp.add_vlan(port1, 100).uidb_index);
    expect_punt(carrying(400));

    tx.set(tx_adj_st::uidb_index, port1.uidb_index).set(tx_adj_st::l3_mtu, v6.size());
    EXPECT_THAT(send(port0, arriving(port0, v6)), Leaves(port1, hop(v6)));
    tx.set(tx_adj_st::l3_mtu, v6.size() - 1);
    EXPECT_THAT(send(port0, arriving(port0, v6)), Punted(PUNT_IPV6_TOO_BIG, hop(v6)));
}

}  // namespace
}  // namespace fwd
