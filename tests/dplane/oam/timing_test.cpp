// Time stamps of the timing protocols as they arrive, and the follow-up punts of their departures.
#include "dplane/timing.h"

#include "base/clock.h"
#include "controlplane/lpts.h"
#include "dplane/oam/followup.h"
#include "oam_router.h"
#include "support/packet_in_hand.h"

namespace fwd {
namespace {

// Stamps are compared for equality, some down to the nanosecond, which needs a clock that stands
// still between a punt and its check.
u32 seconds() { return wall_clock_ns() / 1'000'000'000; }

TEST_F(Oam, StampsATimingPuntWithTheClocksOwnSeconds) {
    cp_lpts lpts{cp};
    lpts.add(lpts_flow(LPTS_L3PROTO_IPV4, IP_PROTO_UDP), lpts.deliver());
    // UDP port 319 carries PTP event messages, the ones whose arrival time matters.
    const outcome event =
        send(port0, arriving(port0, ip_udp(peer, own, {.dst_port = 319, .payload = frame_bytes(44)})));
    ASSERT_THAT(event, Punted(PUNT_PTP_IPV4));
    const auto& stamp = event.punts[0].feature_header;
    ASSERT_THAT(stamp, SizeIs(16));
    // The words are little-endian here: zero, then seconds, then nanoseconds.
    EXPECT_EQ(load_le<u32>(&stamp[0]), 0U);
    EXPECT_EQ(load_le<u32>(&stamp[4]), seconds());
    EXPECT_EQ(load_le<u32>(&stamp[8]), wall_clock_ns() % 1'000'000'000);
}

TEST_F(Oam, RebuildsTheSecondFromItsLowBits) {
    const u32 now = seconds();
    // Two bits name a second only within four, so the latest one not after the present is taken.
    // With now = 1001, whose low bits are 1, bits of 2 give 998 and bits of 0 give 1000.
    EXPECT_EQ(cmn_timing_get_timestamps(now & 3).seconds, now);
    EXPECT_EQ(cmn_timing_get_timestamps((now + 1) & 3).seconds, now - 3);
    EXPECT_EQ(cmn_timing_get_timestamps((now + 3) & 3).seconds, now - 1);
}

TEST_F(Oam, PuntsAFollowUpForEachDepartureThatItLists) {
    const u32 now = seconds();
    follow_up_pkt_type list{};
    list.f_str[3] = list.f_str[7] = 1;
    // Nonzero like the other two, yet it must give no punt: three marked slots, two follow-ups.
    list.f_str[5] = 0xfe;  // not valid
    // The top two bits hold the low bits of the second, the other 30 the nanoseconds; the second
    // value is the context that comes back as pkt_ctx.
    list.f_str1[3] = {(now & 3) << 30 | 500, 0xaaaa};
    list.f_str1[7] = {((now + 1) & 3) << 30 | 0x3fff'ffff, 0xbbbb};

    cp.sync();
    packet_in_hand held(arriving(port0, ip_udp(peer, own, {.dst_port = 320})));
    const env_t env = held.env;
    // Set beforehand so that the check after the call proves it was cleared.
    env->flags.keep_gpm = true;
    punt_fields_st fields{};
    fields.punt_reason = PUNT_PTP_IPV4;
    fields.packet_type = HVX_PKT_IPV4;
    fields.set_payload(env, env->pkt_start);
    punt_ts_st record{};
    punt_followup_ipv4_ing(env, fields, record, list);
    EXPECT_FALSE(env->flags.keep_gpm);
    ASSERT_EQ(env->new_buffer_count, 2);
    vlib_node_runtime_t& tx = vlib_global_main().node(vlib_node_by_name("vek-tx"));
    // Hands the copies on by hand, since the function was called outside the graph. The count is
    // then cleared, as these buffers now belong to the transmit node.
    for (u32 i = 0; i < env->new_buffer_count; ++i) tx.accept(env->new_buffers[i]);
    env->new_buffer_count = 0;
    held.release_to("vek-tx");

    const outcome result = settle();
    ASSERT_THAT(result.punts, SizeIs(2));
    const auto stamp_of = [&](u32 n) {
        punt_ts_st stamp{};
        std::memcpy(&stamp, result.punts[n].feature_header.data(),
                    std::min<size_t>(sizeof stamp, result.punts[n].feature_header.size()));
        return stamp;
    };
    EXPECT_EQ(stamp_of(0).pkt_ctx, 0xaaaa);
    EXPECT_EQ(stamp_of(0).rtc_sec, now);
    EXPECT_EQ(stamp_of(0).mac_nano, 500U);
    EXPECT_EQ(stamp_of(1).pkt_ctx, 0xbbbb);
    // Its low bits lie one ahead of the clock's, so they mean three seconds ago, not one second
    // from now.
    EXPECT_EQ(stamp_of(1).rtc_sec, now - 3);
    EXPECT_EQ(stamp_of(1).rtc_nano, wall_clock_ns() % 1'000'000'000);
}

}  // namespace
}  // namespace fwd
