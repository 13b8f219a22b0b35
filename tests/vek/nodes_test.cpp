// The nodes behind the input node, given packets that no port could bring them.
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include <arpa/inet.h>

#include "base/text.h"
#include "dplane/passes/multipass.h"
#include "npu/fabric.h"
#include "npu/punt_queue.h"
#include "npu/recycle.h"
#include "npu/settings.h"
#include "protocol/bodies.h"
#include "support/packet_in_hand.h"
#include "support/router.h"
#include "vek/recycle/queues.h"

namespace fwd {
namespace {

class Nodes : public Router {
protected:
    // Lets a test write the metadata and buffer state that earlier nodes would have left, then
    // hands the packet to the named node. The preparation has to come first, because release_to()
    // gives the packet away. Callers run settle() before they look at the result.
    static void give(std::string_view node, const frame_bytes& bytes, auto prepare) {
        packet_in_hand packet(bytes);
        prepare(packet.env->metadata(), packet.buffer());
        packet.release_to(node);
    }

    // Runs the transmit node alone, so that the agent does not empty the punt queue.
    void punt(const frame_bytes& bytes, u8 priority, u32 sw_if_index = 0) {
        packet_in_hand packet(bytes);
        packet.env->metadata().disposition = DISP_PUNT;
        packet.env->metadata().dpa_priority = priority;
        packet.buffer().sw_if_index[RX] = sw_if_index;
        vlib_node_runtime_t& node = vlib_global_main().node(vlib_node_by_name("vek-tx"));
        // Calls the node's function directly with a frame of one buffer, bypassing the graph's
        // dispatcher. No other node gets a turn, so the message is still in the queue when the
        // test reads it.
        node.description.function(node, std::array{packet.release()});
    }

    // Looks at the front of one priority's queue, so a test that wants a particular message must
    // use a priority whose queue holds nothing older.
    static frame_bytes queued_punt(punt_priority_e priority) {
        return content_of(vlib_get_buffer(tx_punt.front(priority).value()));
    }
};

TEST_F(Nodes, DropWhatNoPipelineTakes) {
    const frame_bytes bytes(64);
    give("vek-ingress", bytes, [](auto& metadata, auto&) {
        metadata.baf_hdr.set(baf_f::rt_result, PROT_DECODE_VECTOR_IPV4_SATELLITE);
    });
    EXPECT_THAT(settle(), Dropped(counter::packet_did_not_match_any_ingress_protocol_vector));
    give("vek-ingress", bytes, [](auto& metadata, auto&) { metadata.dst_format = DST_FORMAT_FABRIC; });
    EXPECT_THAT(settle(), Dropped(counter::packet_did_not_match_known_distribution_formats));
    // The counter adds up over the test: one drop for the unknown vector and one for the unknown
    // format.
    EXPECT_EQ(node_errors("vek-ingress", "vek-ingress drop"), 2);

    give("vek-egress", bytes, [](auto& metadata, auto& buffer) {
        metadata.dst_format = DST_FORMAT_FABRIC;
        fabric_hdr_st::at(buffer.current()).set(fab_f::nph_type, 11);
    });
    EXPECT_THAT(settle(), Dropped(counter::packet_did_not_match_any_egress_protocol_vector));
    EXPECT_EQ(node_errors("vek-egress", "vek-egress drop"), 1);

    // The first byte of the recycled packet decides the reason: 0x80 fails on the version, while
    // 0x03 gets past that check and fails on the feature.
    for (const auto& [header, why] : {std::pair{"80", counter::issu_version_mismatch},
                                      {"03", counter::recycle_packet_has_unhandled_feature_id}}) {
        give("vek-recycle-tx", from_hex(header) + bytes, [](auto& metadata, auto&) {
            metadata.dst_format = DST_FORMAT_RECYCLE;
            metadata.recycle = {.is_local = true};
        });
        EXPECT_THAT(settle(), Dropped(why));
    }

    give("vek-tx", bytes, [](auto& metadata, auto&) {
        metadata.disposition = DISP_TO_LINE;
        metadata.port_index = 199;
    });
    EXPECT_THAT(settle(), Vanished());
    EXPECT_EQ(node_errors("vek-tx", "vek-tx drop"), 1);

    // Here the packet is not released to a node: multipass_process() is called on its environment,
    // and the test still holds the packet afterwards to read the disposition.
    const packet_in_hand packet(bytes);
    packet.env->flags = {.keep_gpm = true, .do_multipass = true};
    packet.env->multipass_param.entry_code = PKT_REPLICATION;
    multipass_process(packet.env);
    EXPECT_EQ(counted(counter::unknown_multipass_entry_code), 1);
    EXPECT_EQ(packet.env->metadata().disposition, DISP_DROP);
}

// Either stage hands a packet for the line to its port itself, but a traced one takes the transmit node as
// it always has, and each is counted there.
TEST_F(Nodes, SendRoutedPacketsStraightToTheirPortsAndCountThemAtTheTransmitNode) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    const std::vector frames{udp(port0, "10.0.0.2", "10.1.0.2"), udp(port0, "10.0.0.2", "10.1.0.3"),
                             udp(port0, "10.0.0.2", "10.1.0.4")};
    EXPECT_THAT(send(port0, frames).sent_on(port1), SizeIs(3));
    // The count reaches 3 although the transmit node was not run for these frames; its vector
    // count at the end of the test, 1 after four packets, shows that.
    EXPECT_EQ(node_errors("vek-tx", "packets received"), 3);

    run("trace add dpdk-input 1");
    EXPECT_THAT(send(port0, frames[0]).sent_on(port1), SizeIs(1));
    EXPECT_THAT(run("show trace"), AllOf(HasSubstr("vek-egress"), HasSubstr("vek-tx"), HasSubstr("-output")));
    EXPECT_EQ(node_errors("vek-tx", "packets received"), 4);
    EXPECT_EQ(vlib_global_main().node(vlib_node_by_name("vek-tx")).vectors, 1);  // the traced one
}

// A frame of packets from interfaces in two VRFs, in turn: each is looked up in its own VRF's tree.
TEST_F(Nodes, LookUpEachPacketOfAFrameInTheTreeOfItsVrf) {
    constexpr u16 vrf = 7;
    const cp_interface& customer = cp.add_vlan(port0, 10, {.vrf = vrf});
    // Both VRFs hold the same prefix but leave by different ports, so a packet looked up in the
    // wrong tree comes out of the wrong port.
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    cp.route("10.1.0.0/16", cp.path(port2, neighbour), vrf);
    const frame_bytes packet = ip_udp("10.0.0.2", "10.1.0.2");
    // All nine packets are offered before settle(), so that the two VRFs can meet within one
    // frame. Two of the three in each round are from port0 itself, which makes 6 for port1 and 3
    // for port2.
    for (int round = 0; round < 3; ++round) {
        offer(*port0.port, arriving(port0, packet));
        offer(*port0.port, arriving(customer, packet, {.tags = {{10}}}));
        offer(*port0.port, arriving(port0, packet));
    }
    const outcome result = settle();
    EXPECT_THAT(result.sent_on(port1), SizeIs(6));
    EXPECT_THAT(result.sent_on(port2), SizeIs(3));
}

// With few routes a frame meets the same /24s again and again, and the pre-lookup walks a /24 once where
// that gives each of its packets the same leaf: every packet must still leave by its own longest match, in
// /24s that hold longer prefixes and in those that do not, under a default route, in two VRFs within one
// frame, in frames that meet their /24s in turn or in runs, and after the routes change between frames.
TEST_F(Nodes, SendEachPacketOfAFrameByItsOwnLongestMatchWhereItsSlash24sRepeat) {
    constexpr u16 vrf = 7;
    const cp_interface& customer = cp.add_vlan(port0, 10, {.vrf = vrf});
    struct route {
        const char* prefix;
        u32 network;
        u16 length;
        u32 vrf;
        const cp_interface* out;
    };
    std::vector<route> routes{{"198.18.0.0/24", 0xc612'0000, 24, 0, &port1},
                              {"198.18.1.0/24", 0xc612'0100, 24, 0, &port1},
                              {"198.18.1.128/25", 0xc612'0180, 25, 0, &port2},
                              {"198.18.2.9/32", 0xc612'0209, 32, 0, &port2},
                              {"0.0.0.0/0", 0, 0, 0, &port3},
                              {"198.18.0.0/16", 0xc612'0000, 16, vrf, &port2},
                              {"198.18.1.0/24", 0xc612'0100, 24, vrf, &port1},
                              {"198.18.2.0/30", 0xc612'0200, 30, vrf, &port3}};
    const auto add = [&](const route& each) {
        cp.route(each.prefix, cp.path(*each.out, neighbour), each.vrf);
    };
    for (const route& each : routes) add(each);
    const auto out_of = [&](u32 address, u32 in_vrf) -> const cp_interface* {
        const route* best = nullptr;
        for (const route& each : routes)
            if (each.vrf == in_vrf &&
                (each.length == 0 || (address ^ each.network) >> (32 - each.length) == 0) &&
                (!best || each.length > best->length))
                best = &each;
        return best ? best->out : nullptr;
    };

    const std::vector<u32> slash_24s{0xc612'0000, 0xc612'0100, 0xc612'0200, 0xc612'0300};
    // Sends 96 packets in one go and compares what left each port with the reference. With runs
    // set, eight packets in a row share a /24; otherwise the /24 changes with every packet.
    const auto check = [&](bool runs) {
        std::map<const cp_interface*, std::multiset<std::string>> wanted;
        for (u32 i = 0; i < 96; i++) {
            const u32 address = slash_24s[(runs ? i / 8 : i) % slash_24s.size()] | (i * 67 + 9) % 256;
            const bool in_vrf = i % 5 == 2;
            const std::string destination = fmt::format("{}.{}.{}.{}", address >> 24, address >> 16 & 255,
                                                        address >> 8 & 255, address & 255);
            const frame_bytes packet = ip_udp("10.0.0.2", destination);
            offer(*port0.port,
                  in_vrf ? arriving(customer, packet, {.tags = {{10}}}) : arriving(port0, packet));
            if (const cp_interface* out = out_of(address, in_vrf ? vrf : 0)) wanted[out].insert(destination);
        }
        const outcome result = settle();
        for (const cp_interface* out : {&port1, &port2, &port3}) {
            std::multiset<std::string> sent;
            // Bytes 30 to 33 are the IPv4 destination of an untagged frame: 14 bytes of Ethernet,
            // then 16 into the IP header.
            for (const frame_bytes& frame : result.sent_on(*out))
                sent.insert(fmt::format("{}.{}.{}.{}", frame[30], frame[31], frame[32], frame[33]));
            // Indexing creates an empty set for a port with no expected packets, so a stray packet
            // there fails the comparison too.
            EXPECT_EQ(sent, wanted[out])
                << (runs ? "in runs" : "in turn") << ", out of port " << out->port->index;
        }
    };
    check(false);
    check(true);

    // Between two frames a /24 that held nothing longer gains a /26 and loses its own route, and another
    // loses its /25.
    routes.push_back({"198.18.0.64/26", 0xc612'0040, 26, 0, &port2});
    add(routes.back());
    for (const char* const gone : {"198.18.0.0/24", "198.18.1.128/25"}) {
        cp.withdraw(gone);
        std::erase_if(routes,
                      [&](const route& each) { return each.vrf == 0 && std::string(each.prefix) == gone; });
    }
    check(false);
    check(true);
}

// A small IPv6 table's lookups start where the first of their frame's group led by the same first bytes:
// every packet must still leave by the way of its own longest match, over tables of a handful to a few
// dozen routes of every length under shared bytes, with and without a default route, in two VRFs within one
// frame, in frames of 1 to 256 and with routes written and withdrawn between frames, so that the table
// grows past the size of a small tree and back.
TEST_F(Nodes, SendEachIpv6PacketByItsOwnLongestMatchInASmallTableAsItChanges) {
    constexpr u16 vrf = 7;
    const cp_interface& customer = cp.add_vlan(port0, 10, {.vrf = vrf});
    using address = std::array<u8, 16>;
    // The fixed seed makes the routes and packets repeat from run to run, so a failing round can
    // be reproduced.
    std::mt19937 random{5};
    const auto text = [](const address& bytes) {
        char out[INET6_ADDRSTRLEN];
        return std::string(inet_ntop(AF_INET6, bytes.data(), out, sizeof out));
    };
    // Shares its first 4 to 16 bytes with `from`; the rest mostly zero, so that skip links pass them.
    const auto near = [&](const address& from) {
        constexpr u8 values[] = {0, 0, 0, 0, 0, 1, 0x41, 0x80, 0xff};
        address bytes = from;
        const size_t shared = 4 + random() % 13;
        for (size_t i = shared; i < 16; i++)
            bytes[i] = random() % 2 ? values[random() % std::size(values)] : u8(random());
        // Half the time the first byte after the shared ones differs from the original in exactly
        // one bit, for example 0xb8 becoming 0xb0, so that lookups part at any bit of a byte. With
        // all 16 bytes shared there is no such byte, hence the check.
        if (shared < 16 && random() % 2) bytes[shared] = from[shared] ^ u8(1 << random() % 8);
        return bytes;
    };
    // Clears every bit from length onwards. A length of 36 keeps four bytes and the upper half of
    // the fifth, turning 0xaa into 0xa0. Stored networks are cut the same way, which lets way_of()
    // compare them for equality.
    const auto cut = [](address bytes, unsigned length) {
        for (unsigned bit = length; bit < 128; bit++) bytes[bit / 8] &= ~(0x80 >> bit % 8);
        return bytes;
    };
    // Each way by its neighbour, so that a packet that took another route's shows.
    const cp_interface* const outs[] = {&port1, &port2, &port3};
    std::vector<cp_path> ways;
    // The last byte of the neighbour's MAC is the number of the way, and the port follows from it
    // modulo 3: way 4 leaves by port2 towards a MAC ending in 4.
    for (u8 n = 0; n < 48; n++) ways.push_back(cp.path(*outs[n % 3], mac_addr_t{2, 0, 0, 9, 0, n}));
    struct route {
        address network;
        unsigned length;
        u32 vrf;
        u8 way;
    };
    std::vector<route> routes;
    // An empty result means that no route matches, which keeps that case apart from way 0.
    const auto way_of = [&](const address& destination, u32 in_vrf) -> std::optional<u8> {
        const route* best = nullptr;
        for (const route& each : routes)
            if (each.vrf == in_vrf && cut(destination, each.length) == each.network &&
                (!best || each.length > best->length))
                best = &each;
        return best ? std::optional(best->way) : std::nullopt;
    };
    const address base{0x20, 0x01, 0x0d, 0xb8, 0xaa};
    for (int round = 0; round < 48; round++) {
        // Twelve rounds that mostly add routes alternate with twelve that mostly withdraw them,
        // twice over.
        const bool growing = round % 24 < 12;
        for (int change = 0; change < 2 + round % 8; change++) {
            const u32 in_vrf = random() % 4 == 0 ? vrf : 0;
            // Below four routes a change never withdraws, so the random index in the other branch
            // always has something to pick from.
            if (routes.size() < 4 || random() % 8 < (growing ? 7 : 2)) {
                const unsigned length = random() % 6 == 0 ? 0 : 32 + random() % 97;
                const address network = cut(near(base), length);
                // A prefix already present in the same VRF is skipped: a second entry would leave
                // the reference with two ways for one route.
                if (std::ranges::any_of(routes, [&](const route& each) {
                        return each.network == network && each.length == length && each.vrf == in_vrf;
                    }))
                    continue;
                routes.push_back({network, length, in_vrf, u8(random() % ways.size())});
                cp.route(fmt::format("{}/{}", text(network), length), ways[routes.back().way], in_vrf);
            } else {
                const size_t gone = random() % routes.size();
                // The withdrawal reads its prefix and VRF from the entry, so it has to come before
                // the erase.
                cp.withdraw(fmt::format("{}/{}", text(routes[gone].network), routes[gone].length),
                            routes[gone].vrf);
                routes.erase(routes.begin() + gone);
            }
        }
        const size_t count = std::array<size_t, 8>{1, 2, 5, 63, 64, 65, 200, 256}[round % 8];
        std::multiset<std::tuple<u32, u8, std::string>> wanted, sent;
        address first{};
        for (size_t i = 0; i < count; i++) {
            const route* const drawn = routes.empty() ? nullptr : &routes[random() % routes.size()];
            // One packet in three aims near a random route, unless that is a default route, whose
            // zero network would lead away from the shared bytes. The others stay near the base or
            // near the first destination. The first packet cannot use the latter, as first is
            // still all zeros then.
            const address destination = drawn && drawn->length >= 32 && random() % 3 == 0
                                            ? near(drawn->network)
                                        : i == 0 || random() % 4 == 0 ? near(base)
                                                                      : near(first);
            if (i == 0) first = destination;
            const bool in_vrf = i % 7 == 3;
            const frame_bytes packet = ip_udp("2001:db8::2", text(destination));
            offer(*port0.port,
                  in_vrf ? arriving(customer, packet, {.tags = {{10}}}) : arriving(port0, packet));
            // A destination without a route is left out of the expected set, so the comparison
            // also fails if such a packet is sent.
            if (const auto way = way_of(destination, in_vrf ? vrf : 0))
                wanted.insert({outs[*way % 3]->port->index, *way, text(destination)});
        }
        for (const sent_frame& frame : settle().sent) {
            address destination;
            // The IPv6 destination starts at byte 38: 14 bytes of Ethernet and 24 into the IPv6
            // header. Byte 5, read below, is the last of the destination MAC and so gives the way
            // taken.
            std::copy_n(frame.bytes.begin() + 38, destination.size(), destination.begin());
            sent.insert({frame.port, frame.bytes[5], text(destination)});
        }
        ASSERT_EQ(sent, wanted) << "round " << round << ", " << routes.size() << " routes";
    }
}

TEST_F(Nodes, QueueAPuntAsAMessageUpToItsPrioritysLimit) {
    allow_log_errors("invalid priority 5");
    const frame_bytes packet = counting_bytes(100);
    // The loop runs 501 times, one more than the queue takes, so the last punt must fail for want
    // of a buffer.
    for (int n = 0; n <= 500; ++n) punt(packet, PUNT_PRIORITY_HIGH);

    // The message has to be read before settle(), which lets the agent empty the queue.
    const frame_bytes message = queued_punt(PUNT_PRIORITY_HIGH);
    EXPECT_EQ(hex_text(bytes_view(message).first(8)), "abcd12342a000000");
    // Bytes 8 to 11 are left out of both comparisons. The word 64000000 just before the packet is
    // little-endian for 100, the packet's size.
    EXPECT_EQ(frame_bytes(message.begin() + 12, message.end()),
              from_hex("70000000 7f000001 01000000 64000000") + packet);

    punt(packet, NUM_PUNT_PRIORITIES);
    // The plane is inactive for this one punt only and must be active again before settle(). Of
    // 503 punts in all, 500 are processed and the other three each raise a different error.
    plane_settings.active = false;
    punt(packet, PUNT_PRIORITY_LOW);
    plane_settings.active = true;
    settle();
    EXPECT_EQ(node_errors("vek-tx", "punt processing"), 500);
    for (const char* error : {"no punt queue buffers (high)", "unknown punt priority", "DPA not active drop"})
        EXPECT_EQ(node_errors("vek-tx", error), 1) << error;
}

TEST_F(Nodes, TakeThePriorityTagOffAPuntFromAMainInterface) {
    const auto punted = [](const std::vector<test_tag>& tags) {
        const frame_bytes frame = ethernet(broadcast_mac, neighbour, ETHERTYPE_ARP, counting_bytes(46), tags);
        punt_hdr_st header{};
        header.set(punt_hdr_f::nph_type, NPH_PUNT_INJECT).set(punt_hdr_f::pkt_len, frame.size());
        // Both the length and this offset depend on the tags. Comparing with punted({}) therefore
        // checks that the node corrects the header as well as removing the tag: the offset, for
        // one, must drop from 18 to 14.
        header.set(punt_hdr_f::network_start_offset, 14 + 4 * tags.size());
        return frame_bytes{} + header.bytes + frame;
    };
    const auto packet_of = [](const frame_bytes& message) {
        return frame_bytes(message.begin() + sizeof(dpa_punt_t), message.end());
    };
    // The tag 0xa000 has priority 5 and VLAN 0, so it carries a priority and nothing else, and is
    // removed. 0xa005 names VLAN 5 and must stay. The two punts use different priorities so that
    // each is at the front of its own queue.
    punt(punted({{0xa000}}), PUNT_PRIORITY_LOW, 1);
    EXPECT_EQ(packet_of(queued_punt(PUNT_PRIORITY_LOW)), punted({}));
    punt(punted({{0xa005}}), PUNT_PRIORITY_HIGH, 1);
    EXPECT_EQ(packet_of(queued_punt(PUNT_PRIORITY_HIGH)), punted({{0xa005}}));
}

TEST_F(Nodes, RecycleByPriorityWithinABudgetOfWeight) {
    recycle_worker_st& worker = recycle_worker(0);
    // dequeue() fills the list and returns how many buffers it took; the list is then cut to that
    // number.
    const auto dispatch = [&] {
        std::vector<u32> buffers(FRAME_SIZE);
        buffers.resize(worker.dequeue(buffers));
        return buffers;
    };
    // Each entry is a buffer and its weight. Buffers 1 and 2 at priority 0 go ahead of 3 and 4,
    // although 3 was queued first. Together 1 and 2 would weigh 70, which is too much for one
    // dispatch, while 2 and 3 fit with 64. Buffer 4 weighs 100 and still goes, alone, so a heavy
    // packet cannot block its queue.
    worker.enqueue_local(3, {3, 34});
    worker.enqueue_local(0, {1, 40});
    worker.enqueue_remote(0, {2, 30});
    worker.enqueue_remote(3, {4, 100});
    EXPECT_THAT(run("show dpa recycle queue"), HasSubstr("     1    0    0    1    1    0    0    1\n"));
    EXPECT_THAT(dispatch(), ElementsAre(1));
    EXPECT_THAT(dispatch(), ElementsAre(2, 3));
    EXPECT_THAT(dispatch(), ElementsAre(4));
    EXPECT_TRUE(worker.empty());

    // Clears the totals so that the 1023 below counts nothing but this loop; with the one packet
    // dropped for a full queue, all 1024 are accounted for.
    run("clear dpa recycle enqueue");
    for (int n = 0; n < 1024; ++n)
        give("vek-recycle-tx", from_hex("03"), [](auto& metadata, auto&) {
            metadata.dst_format = DST_FORMAT_RECYCLE;
            metadata.recycle = {.priority = 7, .is_local = true};
        });
    settle();
    EXPECT_EQ(node_errors("vek-recycle-tx", "recycle-tx queue full drop"), 1);
    EXPECT_THAT(run("show dpa recycle enqueue"),
                HasSubstr("Total                    0          0          0       1023"));
    // An order of 300 is held at 255, the largest a byte can store, rather than wrapping to 44.
    EXPECT_EQ(run("test dpa recycle 5 300"), "Recycling packets 5 times with ord 255 \n");
}

}  // namespace
}  // namespace fwd
