/*
 * Tests the services that packet processing calls on: the flow hash, the policer, the locks and
 * the hardware timers. The hash tests build frames, put each into an environment of its own and
 * compare the results, with a few values fixed as constants. The policer and lock tests work on
 * state that lasts from call to call, so their statements depend on their order, and both use
 * threads to show what happens under contention. The timer calls are expected to end the process.
 */
#include <thread>

#include "npu/flow_hash.h"
#include "npu/hw_timers.h"
#include "npu/locks.h"
#include "npu/policer.h"
#include "support/packet_in_hand.h"
#include "support/router.h"

namespace fwd {
namespace {

class FlowHash : public BareRouter {
protected:
    // The header type selects the overload of hash_lb. A new packet is made for every call, so
    // nothing that one hash notes in its environment can reach the next.
    template <class Header>
    static u32 hash(const frame_bytes& bytes, bool seven_tuple) {
        const packet_in_hand packet(bytes);
        packet.env->global_uidb_reg.ip_7tuple_lb_hash = seven_tuple;
        return hash_lb(packet.env, header_at<Header>(packet.env->pkt_start), 0, 0);
    }
};

TEST_F(FlowHash, TakesThePortsOnlyWhenAskedAndNeverOfAFragment) {
    const frame_bytes packet = ip_udp("10.0.0.1", "10.0.0.2");
    EXPECT_EQ(hash<ipv4_hdr_st>(packet, false), 0x8516EC4A);
    EXPECT_EQ(hash<ipv4_hdr_st>(packet, true), 0x1E33875C);
    // 0x2000 marks a first fragment, with more to follow, and 185 is the offset of a later one,
    // 1480 bytes in. Their source ports differ, yet the hashes must be equal: a later fragment
    // carries no ports, and all fragments of a packet should take the same path.
    EXPECT_EQ(hash<ipv4_hdr_st>(ip_udp("10.0.0.1", "10.0.0.2", {.fragment = 0x2000}), true),
              hash<ipv4_hdr_st>(ip_udp("10.0.0.1", "10.0.0.2", {.src_port = 9, .fragment = 185}), true));
}

TEST_F(FlowHash, FollowsAGtpTunnelBehindExtensionHeaders) {
    const auto gtp = [](const char* tunnel, size_t length) {
        const frame_bytes udp = ip_udp(
            "::2", "::3",
            {.dst_port = 2152, .payload = from_hex("30ff0000") + from_hex(tunnel) + frame_bytes(length)});
        // Eight bytes of destination options go in front of the UDP header. Dropping 40 bytes
        // removes the IPv6 header that ip_udp made, since ip_raw puts its own in front.
        const frame_bytes chain = from_hex("1100 0000 00000000") + bytes_view(udp).subspan(40);
        return hash<ipv6_hdr_st>(ip_raw("::2", "::3", IP_PROTO_DEST_OPTIONS, {.payload = chain}), true);
    };
    // The same tunnel with payloads of 10 and 300 bytes must hash alike, so no length may enter
    // the hash; another tunnel must change it.
    EXPECT_EQ(gtp("00000001", 10), gtp("00000001", 300));
    EXPECT_NE(gtp("00000001", 10), gtp("00000002", 10));
}

// The hash of a packet whose headers a check has found but not noted is the one that the parse gives, and
// the parse is not noted by it.
TEST_F(FlowHash, TakesAFoundChainAsTheParseWouldAndNotesNothing) {
    const frame_bytes udp = ip_udp("::2", "::3", {.src_port = 9, .payload = frame_bytes(8)});
    // This is a view into udp, which has to outlive it.
    const bytes_view behind = bytes_view(udp).subspan(40);
    // The two fragment headers differ in their offset field: 0x0001 is offset 0 with more to
    // follow, and 0x00b8 is 184 bytes in with nothing after it.
    const frame_bytes cases[] = {
        udp,
        ip_raw("::2", "::3", IP_PROTO_ICMPV6, {.payload = from_hex("80000000 00010002")}),
        ip_raw("::2", "::3", IP_PROTO_DEST_OPTIONS, {.payload = from_hex("1100 0000 00000000") + behind}),
        ip_raw("::2", "::3", IP_PROTO_FRAGMENT, {.payload = from_hex("1100 0001 00000007") + behind}),
        ip_raw("::2", "::3", IP_PROTO_FRAGMENT, {.payload = from_hex("1100 00b8 00000007") + behind}),
    };
    for (const frame_bytes& bytes : cases) {
        const u32 parsed = hash<ipv6_hdr_st>(bytes, true);
        // A second packet from the same bytes is needed, because the parsed flag checked below
        // must not come from the hash just taken.
        const packet_in_hand packet(bytes);
        packet.env->global_uidb_reg.ip_7tuple_lb_hash = true;
        const auto& ip = header_at<ipv6_hdr_st>(packet.env->pkt_start);
        ipv6_chain chain{};
        ASSERT_TRUE(ipv6_ext_hdr_found(packet.env, ip, chain));
        EXPECT_EQ(hash_lb(env_view(packet.env), ip, chain, 0, 0), parsed);
        EXPECT_FALSE(packet.env->flags.ipv6_ext_hdr_parsed);
    }
    const frame_bytes v4 = ip_udp("10.0.0.1", "10.0.0.2");
    const u32 parsed = hash<ipv4_hdr_st>(v4, true);
    const packet_in_hand packet(v4);
    packet.env->global_uidb_reg.ip_7tuple_lb_hash = true;
    // IPv4 has no extension headers, so an empty chain must give the same hash as the parse.
    EXPECT_EQ(
        hash_lb(env_view(packet.env), header_at<ipv4_hdr_st>(packet.env->pkt_start), ipv6_chain{}, 0, 0),
        parsed);
}

TEST_F(FlowHash, LooksIntoPppoeAndElseTakesTheAddresses) {
    const frame_bytes packet = ip_udp("10.0.0.1", "10.0.0.2");
    // Protocol 0021 is IPv4 within PPP, so the hash is that of the inner packet, the same
    // 0x8516EC4A as without ports above. c021 is link control, with no IP inside, and falls back
    // to the MAC addresses.
    for (const char* protocol : {"0021", "c021"}) {
        const packet_in_hand frame(ethernet(broadcast_mac, neighbour, ETHERTYPE_PPPOE_SESSION,
                                            from_hex("1100 0007 0030") + from_hex(protocol) + packet,
                                            {{5}, {6}}));
        const auto& eth = header_at<ether_hdr>(frame.env->pkt_start);
        frame.env->l2_hdr_len = 0;
        // Two MAC addresses, two VLAN tags of 4 bytes and the EtherType make 12 + 8 + 2 = 22 bytes
        // before the PPPoE header.
        frame.env->network_start = frame.env->pkt_start + 22;
        EXPECT_EQ(l2vpn_calc_hash_slow(frame.env, eth, bufhdr_l3_type_other_e, 0, 0, false, false),
                  protocol[0] == '0' ? 0x8516EC4A : hash_lb_mac(eth));
    }
}

TEST(Policer, GoesIntoDebtAndRefillsToItsLimitsAfterAnyTime) {
    const auto env = std::make_unique<vek_env_st>();
    policer_read_response_type_st policer{.scale = 4,
                                          .cir_tokens_per_period = ~0U,
                                          .pir_tokens_per_period = ~0U,
                                          .extended_limit = 40000,
                                          .current_limit = 20000,
                                          .current_bucket = 1,
                                          .extended_bucket = 30000};
    // The policer is captured by reference, so each call meets the buckets as the one before left
    // them.
    const auto meter = [&](u64 length) { return police_lookup(env.get(), length, policer); };
    EXPECT_EQ(meter(1500), POLICE_CONFORM);
    // A bucket with a single token left still lets the packet conform and goes into debt by the
    // rest: 1500 << 4 is 24000, which leaves -23999. The next packet therefore finds no committed
    // tokens and exceeds.
    EXPECT_EQ(policer.current_bucket, 1 - (1500 << 4));
    EXPECT_EQ(meter(1500), POLICE_EXCEED);
    EXPECT_EQ(meter(1), POLICE_VIOLATE);

    // 365 * 86400 is a year in seconds. With the largest rates, the refill for it is enormous and
    // must stop at the limits instead of wrapping round.
    env->police_time = 365 * 86400 * (3'000'000'000ULL >> POLICER_PERIOD_SHIFT);
    // A length of 0 refills without charging, so the buckets can be compared with their limits
    // exactly.
    EXPECT_EQ(meter(0), POLICE_CONFORM);
    EXPECT_EQ(policer.current_bucket, 20000);
    EXPECT_EQ(policer.extended_bucket, 40000);
}

TEST(Policer, UnderASingleRateACoupledPacketConformsAndNoChargeIsLost) {
    policer_read_response_type_st policer{.single_rate = 1};
    // The buckets start empty, so an uncoupled packet violates. It is not charged either, as the
    // final count shows.
    EXPECT_EQ(police_lookup(std::make_unique<vek_env_st>().get(), 1, policer), POLICE_VIOLATE);
    {
        const auto meter = [&] {
            const auto env = std::make_unique<vek_env_st>();
            for (int n = 0; n < 50000; ++n)
                ASSERT_EQ(police_lookup(env.get(), 1, policer, true), POLICE_CONFORM);
        };
        // Both threads charge one policer through environments of their own. Leaving the block
        // joins them, so the buckets are read after the last charge: 2 * 50000 packets of one byte
        // make -100000.
        const std::jthread one(meter), other(meter);
    }
    EXPECT_EQ(policer.current_bucket, -100000);
    EXPECT_EQ(policer.extended_bucket, 0);
}

TEST(Locks, IdsThatFoldTogetherExcludeEachOtherWithinAPartition) {
    {
        const auto held = npu_acquire_mutex(default_lock, 1);
        // Ids 1 and 8192 share a lock within the partition. Without LOCK_NONBLOCKING this thread
        // would wait for the lock it holds itself.
        EXPECT_FALSE(npu_acquire_mutex(default_lock, 8192, LOCK_NONBLOCKING));
        EXPECT_TRUE(npu_acquire_mutex(default_lock, 2, LOCK_NONBLOCKING));
        EXPECT_TRUE(npu_acquire_mutex(mac_lock, 1, LOCK_NONBLOCKING));
    }
    EXPECT_TRUE(npu_acquire_mutex(default_lock, 8192, LOCK_NONBLOCKING));
}

TEST(Locks, AWaitingWriterKeepsNewReadersOut) {
    std::vector<std::shared_lock<rdwr_lock_t>> readers;
    // Readers are taken until one is refused, which happens once 128 are held.
    while (auto reader = npu_acquire_read_lock(entry_lock, 0, LOCK_NONBLOCKING))
        readers.push_back(std::move(reader));
    EXPECT_EQ(readers.size(), 128);
    // One reader stays, enough to keep a writer out.
    readers.resize(1);
    EXPECT_FALSE(npu_acquire_write_lock(entry_lock, 0, LOCK_NONBLOCKING));

    std::atomic<bool> written = false;
    // This writer waits for the last reader. The loop below runs until a new reader is refused,
    // the sign that the writer has begun to wait.
    const std::jthread writer([&] { written = bool(npu_acquire_write_lock(entry_lock, 0)); });
    while (npu_acquire_read_lock(entry_lock, 0, LOCK_NONBLOCKING)) std::this_thread::yield();
    EXPECT_FALSE(written);
    // The last reader must go before the end of the test: the writer's thread is joined before
    // readers is destroyed, and would otherwise wait for ever.
    readers.clear();
}

TEST(HardwareTimers, EndTheProcessForWantOfHardware) {
    // EXPECT_DEATH runs the call in a child process and matches its error output against a regular
    // expression, hence the escaped parentheses.
    EXPECT_DEATH(replace_timer_context(nullptr, 1, 2, 3, 4),
                 "Error: replace_timer_context\\(\\) is not implemented");
    EXPECT_DEATH(timer_enable(nullptr, 1, 2, 3, true), "Error: timer_enable\\(\\) is not implemented");
}

}  // namespace
}  // namespace fwd
