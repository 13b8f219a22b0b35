/*
 * Sends frames into two ring ports, lets the plug-in cross them, and compares what comes out byte
 * for byte, along with the counters of the ports. The burst tests queue many frames before a
 * single host_run_once, so that the nodes meet them in one turn, whereas cross carries one frame
 * at a time. Tests that reshape packets inside the graph set on_crossing before start, and some of
 * them recognise a packet by the number that make_frame wrote into its bytes.
 */
#include "host/device.h"

#include "host/generator.h"
#include "host_fixture.h"

namespace fwd {
namespace {

// Filled by a callback that is registered for the whole program, so a test has to clear it before
// it compares.
std::vector<std::pair<u32, u32>> link_changes;
const hw_link_callback record_link{
    [](u32 hw_if_index, u32 flags) { link_changes.emplace_back(hw_if_index, flags); }};

TEST_F(Host, CarriesFramesOfEveryLengthAndPadsShortOnes) {
    start();
    for (const size_t length : {14, 59, 60, 2048, 2049, 10000}) {
        frame_bytes frame = make_frame({0x0806}, length);
        const auto out = cross(frame);
        // Padding brings the frames of 14 and 59 bytes up to 60; make_frame's bytes are otherwise
        // expected unchanged.
        frame.resize(std::max<size_t>(length, 60));
        EXPECT_THAT(out, ElementsAre(frame)) << length;
    }
    // One byte below the shortest and one above the longest length that is taken; each adds to
    // ierrors and not to ipackets or ibytes.
    for (const size_t length : {13, 10001}) EXPECT_THAT(cross(make_frame({}, length)), IsEmpty());

    const interface_stats in = dpdk_get_hw_interface_stats(LEFT), out = dpdk_get_hw_interface_stats(RIGHT);
    // The bytes are counted as received, before padding: 14 + 59 + 60 + 2048 + 2049 + 10000 =
    // 14230.
    EXPECT_EQ(std::tuple(in.ipackets, in.ibytes, in.ierrors), std::tuple(6, 14230, 2));
    // The sending side counts the padded lengths, so 14 and 59 each become 60: 14230 + 46 + 1 =
    // 14277.
    EXPECT_EQ(std::tuple(out.opackets, out.obytes), std::tuple(6, 14277));
    run("clear interfaces");
    EXPECT_THAT(run("show interfaces net_ring_left"), testing::ContainsRegex("rx packets +0\n"));
    // Clearing affects what the command line shows; the counters read through this call go on from
    // where they were.
    EXPECT_EQ(dpdk_get_hw_interface_stats(LEFT).ipackets, 6);

    EXPECT_EQ(run("show interfaces 2"), run("show interfaces net_ring_right"));
    cli_output refused;
    EXPECT_EQ(cli_run("show interfaces nosuch", refused),
              "there is no port `nosuch'; give the name or the hw_if_index of one of: net_ring_left (1), "
              "net_ring_right (2)");
}

// One burst of every form that a device gives: in one buffer where drivers put a frame, moved, chained, and
// too short or too long to take; IPv4, which the plug-in takes directly, among frames of other types.
TEST_F(Host, TakesInABurstOfEveryFormInOrder) {
    start();
    // One frame of the burst: its length and Ethernet type, the free space in front of it in the
    // mbuf, and whether the input node is expected to take it.
    struct sent {
        size_t length;
        u16 type = 0x0800;
        u16 headroom = RTE_PKTMBUF_HEADROOM;
        bool taken = true;
    };
    const sent burst[] = {{64, 0x0806},
                          {13, 0x0800, RTE_PKTMBUF_HEADROOM, false},
                          {64},
                          {3000},
                          {100, 0x86dd, 64},
                          {10001, 0x0800, RTE_PKTMBUF_HEADROOM, false},
                          {64, 0x8847},
                          {60, 0x0806, 0},
                          {1500, 0x0806},
                          {64}};
    std::vector<frame_bytes> expected;
    u64 bytes = 0, not_ipv4 = 0;
    for (u16 number = 0; const sent& frame : burst) {
        // The type and the number fill bytes 12 to 15, so a frame is built with at least 16 bytes
        // and then cut, here to 13 for the short one. The number tells apart frames that are
        // otherwise alike, which makes a change of order visible.
        frame_bytes bytes_sent = make_frame({frame.type, number++}, std::max<size_t>(frame.length, 16));
        bytes_sent.resize(frame.length);
        ASSERT_TRUE(left->send(bytes_sent, frame.headroom));
        if (!frame.taken) continue;
        expected.push_back(bytes_sent);
        bytes += frame.length;
        // Five of the eight frames taken are not IPv4, and these should be the ones that
        // ethernet-input counts.
        not_ipv4 += frame.type != 0x0800;
    }
    host_run_once();
    // In order within each way from the input node; the plug-in's direct node may run before ethernet-input.
    const auto by_way = [](std::vector<frame_bytes> frames) {
        // A stable partition puts the IPv4 frames first and keeps the order inside each group, so
        // both sides of the comparison can be brought to the same form.
        std::ranges::stable_partition(
            frames, [](const frame_bytes& frame) { return frame[12] == 0x08 && frame[13] == 0; });
        return frames;
    };
    EXPECT_EQ(by_way(right->receive_all()), by_way(expected));
    const interface_stats in = dpdk_get_hw_interface_stats(LEFT);
    EXPECT_EQ(std::tuple(in.ipackets, in.ibytes, in.ierrors), std::tuple(expected.size(), bytes, 2));
    EXPECT_EQ(vlib_error_count("dpdk-input", "frame too short or too long"), 2);
    EXPECT_THAT(run("show run"), testing::ContainsRegex(fmt::format("ethernet-input +1 +{} ", not_ipv4)));
}

// Both nodes take a burst's usual frames several at a time: a frame of another form (moved, chained, too
// short to send as it is, started further in front or before the mbuf's buffer) at each place among usual
// ones of both ports, in bursts that end in a part, leaves every frame as it came and each port's counts its
// own.
TEST_F(Host, TakesAndSendsAnUnusualFrameAtAnyPlaceInABurstOfBothPorts) {
    constexpr size_t BURST = 11;
    // Declared outside the loop because the callback, set before start, reads the current value
    // through in_front.
    size_t place = 0;
    const auto in_front = [&](size_t at) -> size_t {
        // The bytes to uncover in front of the frame at this position. With place 0 the frame at 5
        // gets 4 bytes, which still fit in the mbuf's headroom, and the frame at 8 gets 200, which
        // reach further forward than its 128 bytes.
        return at == (place + 5) % BURST ? 4 : at == (place + 8) % BURST ? 200 : 0;
    };
    on_crossing = [&](auto&, vlib_buffer_t& buffer) {
        if (buffer.sw_if_index[RX] != LEFT) return;
        // Byte 17 is the low byte of the third word, the position in the burst. It has to be read
        // before advance moves the start of the packet.
        const size_t uncovered = in_front(buffer.current()[17]);
        buffer.advance(-int(uncovered));
        // The uncovered bytes hold whatever was there before, so they are filled with a known
        // value that the expected frame repeats.
        std::fill_n(buffer.current(), uncovered, 0xEE);
    };
    start();
    u64 left_bytes = 0, right_bytes = 0, left_sent = 0, right_sent = 0;
    for (; place < BURST; place++) {
        std::vector<frame_bytes> from_left, from_right;
        for (size_t at = 0; at < BURST; at++) {
            // With place 0, the frame at 0 has 3000 bytes, the one at 1 has 20 and needs padding,
            // and the others have 64 plus their position, so that no two of those are equally
            // long.
            const size_t length = at == place ? 3000 : at == (place + 1) % BURST ? 20 : 64 + at;
            frame_bytes frame = make_frame({0x0800, u16(place), u16(at)}, length);
            ASSERT_TRUE(left->send(frame, at == (place + 2) % BURST ? 64 : RTE_PKTMBUF_HEADROOM));
            left_bytes += frame.size();
            // From here on the frame is the one expected to come out: first the uncovered bytes,
            // then the padding. The received bytes were counted above, before either.
            frame.insert(frame.begin(), in_front(at), 0xEE);
            frame.resize(std::max<size_t>(frame.size(), 60));
            right_sent += frame.size();
            from_left.push_back(frame);
            // The right port sends at even positions, 6 of the 11, so the two ports' bursts differ
            // in length.
            if (at % 2) continue;
            // The extra word 1 marks a frame from the right port, so one that left by the wrong
            // port would not match.
            frame = make_frame({0x0800, u16(place), u16(at), 1}, at == place ? 2500 : 70);
            ASSERT_TRUE(right->send(frame));
            right_bytes += frame.size();
            left_sent += frame.size();
            from_right.push_back(frame);
        }
        host_run_once();
        EXPECT_EQ(right->receive_all(), from_left) << place;
        EXPECT_EQ(left->receive_all(), from_right) << place;
    }
    const interface_stats left_stats = dpdk_get_hw_interface_stats(LEFT);
    const interface_stats right_stats = dpdk_get_hw_interface_stats(RIGHT);
    // The left port receives 11 * 11 = 121 frames and sends the 11 * 6 = 66 that came from the
    // right; the right port shows the same numbers the other way round.
    EXPECT_EQ(std::tuple(left_stats.ipackets, left_stats.ibytes, left_stats.opackets, left_stats.obytes),
              std::tuple(BURST * BURST, left_bytes, BURST * (BURST + 1) / 2, left_sent));
    EXPECT_EQ(std::tuple(right_stats.ipackets, right_stats.ibytes, right_stats.opackets, right_stats.obytes),
              std::tuple(BURST * (BURST + 1) / 2, right_bytes, BURST * BURST, right_sent));
}

// A frame refused as too short or too long, at each place of bursts of every length up to past two device
// bursts, on both ports at once: every other frame goes on in order, and each port counts its own.
TEST_F(Host, RefusesAFrameAtAnyPlaceInABurstOfAnyLengthOfBothPorts) {
    start();
    u64 left_bytes = 0, right_bytes = 0, left_refused = 0, right_refused = 0, left_taken = 0, right_taken = 0;
    for (size_t length = 1; length <= 70; length++) {
        for (size_t place = 0; place < length; place++) {
            std::vector<frame_bytes> from_left, from_right;
            for (size_t at = 0; at < length; at++) {
                const bool refused = at == place;
                // The refused frame is too long at even positions and too short at odd ones. The
                // others vary from 64 to 70 bytes, so a byte count credited to the wrong frame
                // would show.
                const size_t size = refused ? (at % 2 ? 13 : 10001) : 64 + at % 7;
                // Four words end at byte 20, so the frame is built at least that long before it is
                // cut down to 13.
                frame_bytes frame =
                    make_frame({0x0800, u16(length), u16(place), u16(at)}, std::max<size_t>(size, 20));
                frame.resize(size);
                ASSERT_TRUE(left->send(frame));
                if (refused) {
                    left_refused++;
                } else {
                    left_bytes += size, left_taken++;
                    from_left.push_back(frame);
                }
                // The right port's burst refuses the frame at the mirrored place, and its last.
                const bool right_refuses = at == length - 1 - place || at == length - 1;
                frame = make_frame({0x0806, u16(length), u16(place), u16(at), 1}, right_refuses ? 10001 : 70);
                // Every third frame starts at a smaller headroom, so refused and moved frames also
                // occur next to each other.
                ASSERT_TRUE(right->send(frame, at % 3 ? RTE_PKTMBUF_HEADROOM : 64));
                if (right_refuses) {
                    right_refused++;
                } else {
                    right_bytes += frame.size(), right_taken++;
                    from_right.push_back(frame);
                }
            }
            host_run_once();
            // An assertion rather than an expectation, since a failure here would upset the counts
            // of every burst after it.
            ASSERT_EQ(right->receive_all(), from_left) << length << " " << place;
            ASSERT_EQ(left->receive_all(), from_right) << length << " " << place;
        }
    }
    const interface_stats in_left = dpdk_get_hw_interface_stats(LEFT),
                          in_right = dpdk_get_hw_interface_stats(RIGHT);
    EXPECT_EQ(std::tuple(in_left.ipackets, in_left.ibytes, in_left.ierrors),
              std::tuple(left_taken, left_bytes, left_refused));
    EXPECT_EQ(std::tuple(in_right.ipackets, in_right.ibytes, in_right.ierrors),
              std::tuple(right_taken, right_bytes, right_refused));
    EXPECT_EQ(vlib_error_count("dpdk-input", "frame too short or too long"), left_refused + right_refused);
}

// The output node's test of four at once against its test of one, at the edges of each of its conditions: a
// frame just long enough or just too short to send as it is, and one that starts at the front of the mbuf's
// buffer or just before it, at each place of a burst.
TEST_F(Host, SendsAFrameAtTheEdgesOfUsualAtAnyPlaceInABurst) {
    // The length is that of the frame before the extra bytes are uncovered: {129, 59} comes in
    // with 59 bytes and goes out with 188.
    struct edge {
        size_t uncovered, length;
    };
    static constexpr edge edges[] = {{0, 59},   {0, 60},   {0, 61},   {127, 60}, {128, 59},
                                     {128, 60}, {129, 60}, {129, 59}, {129, 64}};
    constexpr size_t BURST = 9;
    // Static so that the callback, which captures nothing, can read them while the loops below
    // move them on.
    static size_t place, edge_at;
    on_crossing = [](auto&, vlib_buffer_t& buffer) {
        // Every frame but the one under test passes unchanged and stays an ordinary neighbour of
        // 64 bytes.
        if (buffer.current()[17] != place) return;
        const size_t uncovered = edges[edge_at].uncovered;
        buffer.advance(-int(uncovered));
        std::fill_n(buffer.current(), uncovered, 0xEE);
    };
    start();
    u64 bytes = 0;
    for (edge_at = 0; edge_at < std::size(edges); edge_at++) {
        const edge& edge = edges[edge_at];
        for (place = 0; place < BURST; place++) {
            std::vector<frame_bytes> expected;
            for (size_t at = 0; at < BURST; at++) {
                frame_bytes frame =
                    make_frame({0x0800, u16(edge_at), u16(at)}, at == place ? edge.length : 64);
                ASSERT_TRUE(left->send(frame));
                if (at == place) frame.insert(frame.begin(), edge.uncovered, 0xEE);
                // Padding applies after the uncovered bytes are added, so of these edges only {0,
                // 59} needs it.
                frame.resize(std::max<size_t>(frame.size(), 60));
                bytes += frame.size();
                expected.push_back(frame);
            }
            host_run_once();
            ASSERT_EQ(right->receive_all(), expected) << edge_at << " " << place;
        }
    }
    const interface_stats out = dpdk_get_hw_interface_stats(RIGHT);
    // Nine edges, nine places and nine frames in each burst make 729 packets.
    EXPECT_EQ(std::tuple(out.opackets, out.obytes), std::tuple(std::size(edges) * BURST * BURST, bytes));
}

TEST_F(Host, SendsAPacketThatFillsItsWholeHeadroomAndRoom) {
    on_crossing = [](auto&, vlib_buffer_t& buffer) {
        // Moves the start to the very front of the buffer's headroom, the furthest that a packet
        // can grow forward.
        buffer.advance(-BUFFER_HEADROOM);
        std::fill_n(buffer.current(), BUFFER_HEADROOM, 0xEE);
    };
    start();
    // At 3000 bytes the packet does not fit in the 2048 bytes of one buffer, so the full headroom
    // is combined with a chain.
    frame_bytes expected = make_frame({0x0800}, 3000);
    const auto out = cross(expected);
    expected.insert(expected.begin(), BUFFER_HEADROOM, 0xEE);
    EXPECT_THAT(out, ElementsAre(expected));
}

TEST_F(Host, KeepsWhatADeviceRefusesUpToALimit) {
    // Static because the callback captures nothing; it keeps the last number of waiting packets
    // that was reported.
    static u32 reported;
    dpdk_set_flowcontrol_callback([](vlib_main_t&, u32 hw_if_index, u32 pending) {
        EXPECT_EQ(hw_if_index, RIGHT);
        reported = pending;
    });
    start("", 16);
    const auto numbered = [](u32 number) { return make_frame({0x0800, u16(number)}); };
    // A DPDK ring of 16 entries holds 15. These go to the device, MAX_PENDING_PACKETS more wait in
    // the host, and the three sent beyond that are dropped.
    constexpr u32 KEPT = 15 + MAX_PENDING_PACKETS;
    for (u32 number = 0; number < KEPT + 3; number++) {
        // One frame for each turn and nobody receiving, so the ring fills first and the waiting
        // packets build up after it.
        left->send(numbered(number));
        host_run_once();
    }
    EXPECT_EQ(reported, MAX_PENDING_PACKETS);
    EXPECT_EQ(vlib_error_count("net_ring_right-output", "transmit queue full"), 3);

    ASSERT_EQ(right->receive(), numbered(0));
    // Taking frame 0 freed one entry, and this call moves one waiting packet into it and returns
    // how many still wait.
    EXPECT_EQ(dpdk_interface_tx_vector(vlib_global_main(), RIGHT), MAX_PENDING_PACKETS - 1);
    for (u32 number = 1; number < KEPT; number++) {
        // Each frame taken makes room for one waiting packet, which the following turn sends. The
        // numbers prove that packets kept back neither overtake one another nor get lost.
        ASSERT_EQ(right->receive(), numbered(number));
        host_run_once();
    }
    EXPECT_EQ(dpdk_get_hw_interface_stats(RIGHT).opackets, KEPT);
}

TEST_F(Host, CarriesNothingOnAPortThatIsDownOrHasNoLink) {
    start();
    dpdk_set_link_state_poll_interval(0.05);
    // Lets the first link reports arrive before the list is cleared, so that it holds just the
    // changes made below.
    host_run_once();
    link_changes.clear();

    post_sw_interface_set_flags(LEFT, 0);
    // The change is merely posted and waits for a turn of the main loop; cross takes that turn,
    // after which nothing is in progress.
    EXPECT_TRUE(dpdk_get_admin_up_down_in_progress());
    EXPECT_THAT(cross(make_frame()), IsEmpty());
    EXPECT_FALSE(dpdk_get_admin_up_down_in_progress());
    vnet_sw_interface_set_flags(LEFT, SW_INTERFACE_ADMIN_UP);

    right->set_link(false);
    // The loss of the link is noticed by polling, so the clock has to move on by one interval
    // before the host knows of it.
    turn_after(0.05);
    EXPECT_THAT(cross(make_frame()), IsEmpty());
    // The frame is taken in on the left and fails at the output, so it counts as an error of the
    // right port.
    EXPECT_EQ(dpdk_get_hw_interface_stats(RIGHT).oerrors, 1);
    right->set_link(true);
    turn_after(0.05);
    EXPECT_THAT(cross(make_frame()), ElementsAre(make_frame()));
    using testing::Pair;
    // Taking a port down or up by its flags is reported just like a change of its link.
    EXPECT_THAT(link_changes, ElementsAre(Pair(LEFT, 0), Pair(LEFT, 1), Pair(RIGHT, 0), Pair(RIGHT, 1)));
}

TEST_F(Host, StandsInForWhatADriverLacks) {
    start();
    const vnet_hw_interface_t& loopback = vnet_create_loopback_interface();
    EXPECT_EQ(loopback.name, "loop0");
    for (const u32 port : {LEFT, loopback.hw_if_index}) {
        // A reference, so the check further down sees the address that was set in the meantime.
        const mac_addr_t& address = vnet_get_hw_interface(port)->hw_address;
        // The bit 0x02 in the first byte marks an address as locally administered, as one made up
        // by the host should be.
        EXPECT_EQ(address[0], 0x02);
        EXPECT_NE(address, vnet_get_hw_interface(RIGHT)->hw_address);

        const mac_addr_t chosen{0, 1, 2, 3, 4, 5};
        EXPECT_EQ(dpdk_set_mac_address(port, chosen), std::nullopt);
        // The lowest bit of the first byte makes this a multicast address, which no port may have
        // as its own; the refusal must leave the chosen address in place.
        EXPECT_NE(dpdk_set_mac_address(port, {1, 0, 0x5e, 0, 0, 1}), std::nullopt);
        EXPECT_EQ(address, chosen);
        EXPECT_EQ(dpdk_add_mac_address(port, {0, 0, 0x5e, 0, 1, 1}), std::nullopt);
        module_info module;
        EXPECT_EQ(dpdk_i40e_get_module_info(port, module), -19);
    }
}

TEST_F(Host, DiscardsLowPrioritiesEarlyOnlyWhileAPortIsCongested) {
    start("", 2048);
    efd_config(1, 4, 0, 0, 0, 0, 0);
    // The second word begins the IPv4 header: 0x45, then the type of service, whose top three bits
    // give precedence 3 for 0x60 and 4 for 0x80.
    const frame_bytes low = make_frame({0x0800, 0x4560}), high = make_frame({0x0800, 0x4580});
    // A single low frame meets no congestion and passes even though discarding is configured.
    EXPECT_THAT(cross(low), ElementsAre(low));
    // All 2000 frames are queued before the first turn, which is what congests the port.
    for (int i = 0; i < 1000; i++) left->send(low), left->send(high);
    while (host_run_once()) continue;

    const auto out = right->receive_all();
    EXPECT_EQ(std::ranges::count(out, high), 1000);
    EXPECT_LT(out.size(), 2000);
    // The discards reported have to account for every missing frame, so a loss anywhere else would
    // fail here.
    EXPECT_THAT(show_efd(LEFT), HasSubstr(fmt::format(" {} frames discarded", 2000 - out.size())));
}

TEST_F(Host, GeneratesStreamsInOrderUpToTheirLimits) {
    start();
    const frame_bytes small = make_frame(), large = make_frame({0x0806}, 5000);
    EXPECT_EQ(pg_stream_add({"a", "ethernet-input", small, LEFT, 300}), std::nullopt);
    // Carries the same frame as "a", so if deleting it had no effect, one small frame too many
    // would come out.
    EXPECT_EQ(pg_stream_add({"gone", "ethernet-input", small, LEFT}), std::nullopt);
    EXPECT_EQ(pg_stream_add({"b", "ethernet-input", large, LEFT}), std::nullopt);
    EXPECT_EQ(pg_stream_add({"c", "nowhere", small}), "nowhere node is missing");
    pg_stream_del("gone");
    // Streams stay idle until they are enabled, so this turn finds nothing to do.
    EXPECT_FALSE(host_run_once());

    pg_enable_streams();
    while (pg_any_stream_enabled()) host_run_once();
    // Stream "a" stops at its limit of 300; "b", added without a limit, gives one frame, and does
    // so after all those of "a".
    std::vector<frame_bytes> expected(300, small);
    expected.push_back(large);
    EXPECT_EQ(right->receive_all(), expected);
}

}  // namespace
}  // namespace fwd
