// Hardware BFD: what a session's packets become over IPv4, IPv6 and a bundle's members, its detection of
// silence, and its packets sent on demand.
#include "dplane/oam/bfd.h"

#include "base/clock.h"
#include "dplane/oam/common.h"
#include "oam_router.h"
#include "support/packet_in_hand.h"
#include "tables/bfd/logical.h"
#include "tables/bfd/physical.h"
#include "tables/global/logical.h"
#include "wire/l2_protocols.h"

namespace fwd {
namespace {

using f = punt_hdr_f;
using ctx_f = hvx_hwbfd_async_session_ctx_result_st;
using host_f = hvx_hwbfd_host_ctx_st;
using pkt_f = hvx_hwbfd_async_session_pkt_result_st;
using parts_f = hvx_hwbfd_packet_parts_st;
using async_f = bfd_async_pkt_st;
using echo_pkt_f = bfd_echo_pkt_st;

// Drives a hardware BFD engine through received packets, timer entries and control messages, and
// checks what it punts, sends, drops and counts. The fixture turns the engine on and stores
// sessions as three linked entries: a packet template, a context that points to it, and a
// discriminator key that points to the context. Packets and messages reach a session by
// discriminator, while timer entries and direct table access use the index that the add functions
// return. Reports depend on state kept between calls, such as the last packet seen and the
// intervals missed, so the order of steps within a test matters.
constexpr u32 discriminator = 77;
// 14 + 20 + 4 = 38, which is right for an untagged IPv4 frame without options.
constexpr size_t udp_length_at = sizeof(ether_hdr) + sizeof(ipv4_hdr_st) + offsetof(udp_hdr_st, length);

struct control_flags {
    bool final = false;
    bool multipoint = false;
};

// A control packet of RFC 5880 from the peer, which is up and whose own discriminator is 0x1111.
frame_bytes control_packet(u32 your_discr, control_flags flags = {}) {
    frame_bytes bfd = from_hex("20 c0 03 18 00001111 00000000 000f4240 000f4240 00000000");
    // Writes through a view into the buffer itself. In the second byte, 0xc0 (state Up), Final
    // adds 0x10 and multipoint 0x01.
    bfd_async_pkt_st::at(bfd.data())
        .set(async_f::your_discr, your_discr)
        .set(async_f::final, flags.final)
        .set(async_f::multipoint, flags.multipoint);
    return bfd;
}

// The echo that a peer returns, or that the session sends.
frame_bytes echo_packet(u32 sequence, u32 timestamp = 0) {
    return frame_bytes{} + bytes_of(echo_pkt_f{}
                                        .set(echo_pkt_f::version, 1)
                                        .set(echo_pkt_f::local_discr, discriminator)
                                        .set(echo_pkt_f::seq_num, sequence)
                                        .set(echo_pkt_f::timestamp, timestamp));
}

// Runs with the engine on and software sessions refused unless a test calls `configure` again.
// Frames from the peer come in by port0, and the sessions' own packets leave by port1.
class HardwareBfd : public Oam {
protected:
    HardwareBfd() { configure(true, false); }

    // `software_too` decides what becomes of a packet whose discriminator finds no session while
    // the engine is on: punted if true, dropped if false. With `enabled` false such a packet is
    // punted either way.
    void configure(bool enabled, bool software_too) {
        using g = global_cfg_st;
        cp.write<HVY_TID_GLOBAL_CFG>(GLOBAL_BFD_INDEX, g{}.set(g::type, GLOBAL_BFD_INDEX)
                                                           .set(g::bfd::hwbfd_enabled, enabled)
                                                           .set(g::bfd::concurent_sw_hw, software_too));
    }

    // The headers of a frame that leaves by port1, its UDP checksum left for the data plane to fill.
    parts_f headers_of(const frame_bytes& frame) const {
        const u8* const ip = frame.data() + sizeof(ether_hdr);
        // One byte is enough, as the IP version sits in the top half of the header's first byte.
        // Nothing else tells the families apart here, so the frame must be untagged.
        const bool v6 = ip_version_of({ip, 1}) == 6;
        const u8* const udp = ip + (v6 ? sizeof(ipv6_hdr_st) : sizeof(ipv4_hdr_st));
        // The UDP copy stops after 6 of its 8 bytes, which leaves the checksum 0. A test that then
        // expects the complete frame also proves that the data plane worked the checksum out.
        parts_f parts = parts_f{}
                            .set(parts_f::output_ifh, port1.handle)
                            .set(parts_f::mac_len, sizeof(ether_hdr))
                            .set(parts_f::mac_string, leading<60>(frame.data(), sizeof(ether_hdr)))
                            .set(parts_f::udp_header, leading<8>(udp, offsetof(udp_hdr_st, checksum)));
        return v6 ? parts.set(parts_f::ipv6_header, leading<40>(ip))
                  : parts.set(parts_f::ipv4_header, leading<20>(ip));
    }

    // The first `count` of `Size` bytes from `from`, the rest 0.
    template <size_t Size>
    static std::array<u8, Size> leading(const u8* from, size_t count = Size) {
        // The braces zero the whole array, so the bytes past `count` are defined. `count` must not
        // exceed `Size`, or the copy would run past the array's end.
        std::array<u8, Size> bytes{};
        std::copy_n(from, count, bytes.begin());
        return bytes;
    }

    // The session's index, once its discriminator finds it.
    u32 find_by_discriminator(bool is_echo, hvx_lptr_t session, u32 discr = discriminator) {
        using key_f = hvx_hwbfd_session_key_st;
        // `is_echo` is part of the key, so an echo session and an asynchronous one can both use
        // discriminator 77 without meeting.
        cp.insert<HVY_TID_HWBFD_SESSION>(
            key_f{}.set(key_f::is_echo, is_echo).set(key_f::discriminator, discr),
            hvx_hwbfd_session_result_st{}.set(hvx_hwbfd_session_result_st::session_ctx_hndl, session));
        cp.sync();
        return session[hvx_lptr_t::index];
    }

    // A session whose packets leave by port1, as `sent` shows them.
    u32 add_session(bool start_detection = false) {
        return add_session(sent, BFD_PD_SH_IPV4, discriminator, start_detection);
    }
    u32 add_session(const frame_bytes& leaving_as, bfd_pd_rxtx_info_t type, u32 discr,
                    bool start_detection = false) {
        std::array<u8, 24> bfd{};
        // Takes the BFD packet from the frame's tail, which spares working out its offset per
        // family. The frame must therefore end with the 24-byte control packet, with no padding
        // behind it.
        std::copy(leaving_as.end() - bfd.size(), leaving_as.end(), bfd.begin());
        const auto packet = cp.add<HVY_TID_HWBFD_ASYNC_SESSION_PKT>(
            pkt_f{}
                .set(pkt_f::pd_info_type, type)
                .set(pkt_f::parts, headers_of(leaving_as).set(parts_f::bfd_pak, bfd)));
        // Kept for the test that damages the stored template. Each call overwrites it, so it
        // refers to the session added last.
        template_index = packet.handle()[hvx_lptr_t::index];

        const host_f host = host_f{}
                                .set(host_f::local_discr, discr)
                                .set(host_f::pd_info_type, type)
                                .set(host_f::start_detection, start_detection);
        const auto session = cp.add<HVY_TID_HWBFD_ASYNC_SESSION_CTX>(
            ctx_f{}.set(ctx_f::host_ctx, host).set(ctx_f::hwbfd_async_pkt_hndl, packet.handle()));
        return find_by_discriminator(false, session.handle(), discr);
    }

    // An echo session whose echoes leave by port1, as `echo_sent` shows them.
    u32 add_echo_session() {
        using epkt_f = hvx_hwbfd_echo_session_pkt_result_st;
        using ectx_f = hvx_hwbfd_echo_session_ctx_result_st;
        // An echo template holds headers and no payload, since the data plane writes a new
        // sequence number and timestamp into each echo.
        const auto packet =
            cp.add<HVY_TID_HWBFD_ECHO_SESSION_PKT>(epkt_f{}
                                                       .set(epkt_f::pd_info_type, BFD_PD_SH_IPV4_ECHO)
                                                       .set(epkt_f::parts, headers_of(echo_sent)));
        const host_f host =
            host_f{}.set(host_f::local_discr, discriminator).set(host_f::pd_info_type, BFD_PD_SH_IPV4_ECHO);
        const auto session = cp.add<HVY_TID_HWBFD_ECHO_SESSION_CTX>(
            ectx_f{}.set(ectx_f::host_ctx, host).set(ectx_f::hwbfd_echo_pkt_hndl, packet.handle()));
        return find_by_discriminator(true, session.handle());
    }

    outcome receive(const frame_bytes& bfd, u16 port = BFD_PORT_SINGLE_HOP) {
        return send(
            port0,
            arriving(port0,
                     ip_udp(peer, own, {.ttl = 255, .src_port = 49152, .dst_port = port, .payload = bfd})));
    }

    // A control packet between two addresses, for the session that `your_discr` names.
    static frame_bytes control_between(const char* from, const char* to, u16 port, u32 your_discr) {
        return ip_udp(
            from, to,
            {.ttl = 255, .src_port = 49152, .dst_port = port, .payload = control_packet(your_discr)});
    }

    static u8 subreason(const outcome& result) {
        // A result without punts reads as 0xff, a value that no test expects, so a lost report
        // cannot pass for one.
        return result.punts.empty() ? 0xff : u8(result.punts[0].header[f::punt_subreason]);
    }

    // A buffer for an entry that a pacer would call, and what became of it.
    template <class Entry>
    outcome paced(Entry entry) {
        // `entry` must return true when it has taken the buffer. The buffer is then released
        // before `settle` runs the packet to its end; otherwise it stays with `held` until this
        // function returns.
        packet_in_hand held(counting_bytes(64));
        const bool consumed = entry(held.env);
        if (consumed) held.release_to("vek-tx");
        return settle();
    }

    u32 template_index = 0;
    // Your Discriminator is 0x1111 here, the number the peer gives as its own, because this packet
    // travels towards the peer. The session's own 77 is used for lookup.
    const frame_bytes sent = leaving(
        port1, ip_udp(own, peer,
                      {.ttl = 255, .src_port = 49152, .dst_port = 3784, .payload = control_packet(0x1111)}));
    // An echo is addressed to its own sender, so that the peer simply forwards it back. The 16
    // payload bytes matter for their number, which sets the IP and UDP lengths in the template: 44
    // and 24.
    const frame_bytes echo_sent = leaving(
        port1,
        ip_udp(own, own, {.ttl = 255, .src_port = 49152, .dst_port = 3785, .payload = frame_bytes(16)}));
};

TEST_F(HardwareBfd, ReportsOnlyWhatChanged) {
    add_session();
    const frame_bytes packet = control_packet(discriminator);
    // Nothing has been seen on this session yet, so the first packet counts as a change whatever
    // it holds.
    const outcome first = receive(packet);
    EXPECT_THAT(first, AllOf(Punted(PUNT_IPV4_BFD), Counted(hwbfd_session_payload_change)));
    EXPECT_EQ(subreason(first), 1);
    EXPECT_THAT(receive(packet), Vanished());
    // Final answers a poll, which the control plane is waiting for, so such a packet is reported
    // even when it repeats the last one exactly.
    EXPECT_THAT(receive(control_packet(discriminator, {.final = true})), Punted(PUNT_IPV4_BFD));  // Final
    EXPECT_THAT(receive(control_packet(discriminator, {.final = true})), Punted(PUNT_IPV4_BFD));

    // A packet that the control plane must see still needs its own checks.
    EXPECT_THAT(receive(control_packet(discriminator, {.multipoint = true})),
                Dropped(bfd_packet_invalid));  // multipoint
    // These four bytes look like a sound header, but they claim a length of 0x18 = 24 bytes that
    // the payload does not have.
    EXPECT_THAT(receive(from_hex("20c00318")), Dropped(bfd_packet_invalid));
}

TEST_F(HardwareBfd, LeavesSessionsItDoesNotKnowToTheControlPlaneIfAllowed) {
    // A discriminator of 0 means that the peer has not learned ours yet. There is no session to
    // look up, and the packet goes to the control plane even though software sessions are refused.
    const outcome unknown_to_peer = receive(control_packet(0));
    EXPECT_THAT(unknown_to_peer, Punted(PUNT_IPV4_BFD));
    EXPECT_EQ(subreason(unknown_to_peer), 1);
    // No session has the number 5. The same packet is sent three times, and the configuration
    // alone decides between a drop and a punt.
    EXPECT_THAT(receive(control_packet(5)), Dropped(hwbfd_session_not_found_sw_sessions_not_allowed));
    configure(true, true);
    const outcome software = receive(control_packet(5));
    EXPECT_THAT(software, AllOf(Punted(PUNT_IPV4_BFD), Counted(hwbfd_enabled_without_lc_reload)));
    // Subreason 0 sets this packet apart from the reports of the engine itself, which carry 1.
    EXPECT_EQ(subreason(software), 0);
    configure(false, false);
    EXPECT_THAT(receive(control_packet(5)), Punted(PUNT_IPV4_BFD));
}

TEST_F(HardwareBfd, ReadsNoFieldBeyondThePacket) {
    add_session();
    // The UDP header claims more than the IP packet holds.
    frame_bytes frame = arriving(
        port0,
        ip_udp(peer, own,
               {.ttl = 255, .src_port = 49152, .dst_port = 3784, .payload = control_packet(discriminator)}));
    // The true UDP length is 8 + 24 = 32. The claim of 60 would have the parser read 28 bytes past
    // the end of the IP packet.
    store_be<u16>(&frame[udp_length_at], 60);
    EXPECT_THAT(send(port0, frame), Dropped(bfd_packet_invalid));
}

TEST_F(HardwareBfd, ReportsSilenceOnceTheMultiplierIsReached) {
    // Detection runs from the start, so silence counts although no packet has ever arrived.
    const u32 session = add_session(true);
    const auto interval = [&] {
        return paced([&](env_t env) { return bfd_async_rx_expiry(env, session, 3) != FEATURE_RC_SUCCESS; });
    };
    // With a multiplier of 3, the first two calls count a miss each and leave the buffer alone.
    // The third reaches the limit and turns the buffer into the report.
    EXPECT_THAT(interval(), AllOf(Vanished(), Counted(hwbfd_tbpg_rx_interrupt)));
    EXPECT_THAT(interval(), Vanished());
    const outcome third = interval();
    ASSERT_THAT(third, AllOf(Punted(PUNT_IPV4_BFD), Counted(hwbfd_session_time_out)));
    // 2 marks a timeout, where a changed packet gives 1, so the two can be told apart under the
    // same punt reason.
    EXPECT_EQ(subreason(third), 2);
    EXPECT_EQ(third.punts[0].header[f::pkt_type], HVX_PKT_HWBFD_TIMEOUT);
    // The 64 bytes of the buffer handed in are replaced by a 16-byte record. It starts with the
    // discriminator in little-endian order, unlike a packet's own fields: 77 reads 4d 00 00 00.
    ASSERT_THAT(third.punts[0].packet, SizeIs(16));
    EXPECT_EQ(load_le<u32>(third.punts[0].packet.data()), discriminator);
    // The report repeats in each further silent interval, but the counter rises once for each loss
    // of the session.
    EXPECT_THAT(interval(), AllOf(Punted(PUNT_IPV4_BFD), Not(Counted(hwbfd_session_time_out))));

    // A packet ends the silence, and is news although it is as before.
    EXPECT_THAT(receive(control_packet(discriminator)), Punted(PUNT_IPV4_BFD));
    // The count of misses starts afresh after a packet. Had it gone on from before, this interval
    // would report again.
    EXPECT_THAT(interval(), Vanished());
}

TEST_F(HardwareBfd, SendsItsPacketWhenAMessageAsksAndGoesOnWithTheTrain) {
    add_session();
    EXPECT_THAT(messages({bfd_send_now(discriminator)}), Sent(port1, sent));
    const u32 scratch = convert_index_to_ptr(LMM_COUNTER_STR, 0);
    const u8 word[4] = {1, 2, 3, 4};
    // Both messages travel in one train. The write comes after the send, so finding its bytes in
    // memory shows that sending a packet does not end the processing of the train.
    EXPECT_THAT(messages({bfd_send_now(discriminator), memory_write(scratch, word)}), Sent(port1, sent));
    EXPECT_THAT(memory(scratch, 4), ElementsAre(1, 2, 3, 4));
    // An unknown discriminator is counted and nothing is sent, both here and for the request to
    // clear a cache.
    EXPECT_THAT(messages({bfd_send_now(5)}),
                AllOf(Vanished(), Counted(npu_action_message_for_non_existent_session)));
    EXPECT_THAT(messages({bfd_clear_cache(5)}), Counted(npu_action_message_for_non_existent_session));
}

TEST_F(HardwareBfd, SendsNothingOfATemplateWhoseHeadersDoNotFit) {
    add_session();
    // A reference to the live entry, so a change takes effect on the next send. `good` is a copy
    // made before any damage.
    hwbfd_packet_st& stored = *table_entry<HWBFD_ASYNC_PACKET_STR>(template_index);
    const hwbfd_packet_st good = stored;
    // Puts the good template back after each attempt, so every case fails for its own fault and
    // not for one left by the case before.
    const auto refused = [&] {
        EXPECT_THAT(messages({bfd_send_now(discriminator)}), Dropped(drop_due_to_invalid_table_content));
        stored = good;
    };
    // The frame is 14 + 20 + 8 + 24 = 66 bytes long, so neither this length nor the start below
    // agrees with it.
    stored.set(hwbfd_packet_st::length, 113);
    refused();
    stored.set(hwbfd_packet_st::bfd_start, 100);  // behind the frame's end
    refused();
    // Works on a copy of the bytes and stores it back whole. From the UDP header at offset 34 the
    // frame has 32 bytes left, far fewer than the 200 claimed.
    stored.set(hwbfd_packet_st::pkt, [&] {
        auto bytes = good[hwbfd_packet_st::pkt];
        store_be<u16>(&bytes[udp_length_at], 200);  // a UDP length past the frame
        return bytes;
    }());
    refused();
    // Shows that the refusals came from the damage alone and left the session able to send.
    EXPECT_THAT(messages({bfd_send_now(discriminator)}), Sent(port1, sent));
}

TEST_F(HardwareBfd, RaisesTheLatencyAlarmOfAnEchoOnceAndThenOnlyCounts) {
    using echo_f = hvx_hwbfd_echo_session_ctx_result_st;
    const host_f host =
        host_f{}.set(host_f::local_discr, discriminator).set(host_f::pd_info_type, BFD_PD_SH_IPV6_ECHO);
    // Needs no packet template, as this session just receives. An echo is late when it is older
    // than 0x1000, one second on this clock, and the alarm takes two late ones.
    const auto session = cp.add<HVY_TID_HWBFD_ECHO_SESSION_CTX>(echo_f{}
                                                                    .set(echo_f::host_ctx, host)
                                                                    .set(echo_f::latency_threshold, 0x1000)
                                                                    .set(echo_f::latency_pkt_cnt, 2));
    find_by_discriminator(true, session.handle());
    // The parameter `sent` is the time stamped into the echo and hides the fixture's frame of that
    // name.
    const auto echo = [&](u32 sent) {
        return send(
            port0,
            arriving(
                port0,
                ip_udp(peer6, own6,
                       {.ttl = 255, .src_port = 49152, .dst_port = 3785, .payload = echo_packet(0, sent)})));
    };
    // Read once, so that all the echoes are measured from the same moment. `now - 0x3000` is three
    // seconds old, against a limit of one.
    const u32 now = offload_time();
    EXPECT_THAT(echo(now), Vanished());
    EXPECT_THAT(echo(now - 0x3000), Vanished());  // late, but once is not enough
    // The second late echo reaches the count of 2. The alarm shows up here as a drop with this
    // reason, while the echoes around it are consumed silently.
    EXPECT_THAT(echo(now - 0x3000), Dropped(packet_format_could_not_be_determined));
    EXPECT_THAT(echo(now - 0x3000), Vanished());
    EXPECT_THAT(echo(now), Vanished());
}

TEST_F(HardwareBfd, ReportsTheNextPacketOnceTheCacheIsCleared) {
    add_session();
    const frame_bytes packet = control_packet(discriminator);
    // Fills the cache. Without this the packet below would be news anyway, and clearing would
    // prove nothing.
    receive(packet);
    EXPECT_THAT(messages({bfd_clear_cache(discriminator)}), Vanished());
    EXPECT_THAT(receive(packet), Punted(PUNT_IPV4_BFD));
}

TEST_F(HardwareBfd, CallsAnEchoLateOnlyPastItsDeadlineEvenWhereTheClockWraps) {
    // Moves the clock to 10 microseconds past the next full second. From 0.25 s into a second,
    // that is 0.75001 s.
    advance(double(1'000'000'000 - wall_clock_ns() % 1'000'000'000) / 1e9 + 1e-5);  // into a new second
    const u32 now = offload_time(), second = 0x1000;
    // The low 12 bits count steps within a second and the higher bits count seconds. The cases
    // below rely on starting at step 0.
    ASSERT_EQ(now % second, 0U);
    // Sent at step 3000 of the previous second, with 200 steps allowed: the deadline, step 3200,
    // still falls in that second and has passed.
    EXPECT_TRUE(check_echo_latency_exceeded(now - second + 3000, 200));
    // A second has fewer steps than the 4096 that its 12 bits could hold. Step 3000 + 1000
    // therefore lands in the current second, not yet over. Plain addition would give now - 96 and
    // wrongly call the echo late.
    EXPECT_FALSE(check_echo_latency_exceeded(now - second + 3000, 1000));  // the steps carry into a second
    EXPECT_TRUE(check_echo_latency_exceeded(now + 100, 200));              // sent after now
    // Deadlines that wrap past 2^32: late only between the deadline and the send.
    const u32 almost_all = 0 - 2 * second;
    // The deadline is now + 0x1000 - 0x2000 = now - 0x1000, taken modulo 2^32. The present lies
    // after it and before the send time, so the echo is late.
    EXPECT_TRUE(check_echo_latency_exceeded(now + second, almost_all));
    // Here the deadline is now + 0x3000 - 0x2000 = now + 0x1000, which is still to come.
    EXPECT_FALSE(check_echo_latency_exceeded(now + 3 * second, almost_all));
}

TEST_F(HardwareBfd, SendsEchoesInTurnAndTimesTheirSessionOutOnce) {
    const u32 session = add_echo_session();
    // Each echo carries the session's discriminator and the next sequence number.
    for (u32 seq : {0U, 1U}) {
        // The comma makes the lambda return true whatever the entry returns, as sending always
        // uses up the buffer.
        const outcome result = paced([&](env_t env) { return bfd_echo_tx_expiry(env, session), true; });
        ASSERT_THAT(result.sent, SizeIs(1));
        const frame_bytes& echo = result.sent[0].bytes;
        constexpr size_t payload_at = sizeof(ether_hdr) + sizeof(ipv4_hdr_st) + sizeof(udp_hdr_st);
        // Checked before the timestamp is read out of the payload, which would otherwise run past
        // a frame that is too short.
        ASSERT_GE(echo.size(), payload_at + echo_pkt_f::size);
        // The timestamp comes from the clock and cannot be foretold, so it is copied from the echo
        // itself. The comparison below then covers every other byte, including checksums and
        // lengths.
        const frame_bytes payload =
            echo_packet(seq, echo_pkt_f::at(&echo[payload_at])[echo_pkt_f::timestamp]);
        EXPECT_EQ(echo,
                  padded(leaving(
                      port1, ip_udp(own, own,
                                    {.ttl = 255, .src_port = 49152, .dst_port = 3785, .payload = payload}))));
    }

    // Silence times an echo session out once, at its multiplier.
    std::vector<bool> timed_out;
    // Only the return value counts here. The second silent interval reaches the multiplier of 2,
    // and the later ones stay quiet, whereas an asynchronous session repeats its report.
    for (int i = 0; i < 4; ++i) {
        packet_in_hand held(counting_bytes(64));
        timed_out.push_back(bfd_echo_rx_expiry(held.env, session, 2) != FEATURE_RC_SUCCESS);
    }
    EXPECT_THAT(timed_out, ElementsAre(false, true, false, false));
}

TEST_F(HardwareBfd, SendsOnItsTimerAndRecordsHowManyWentInTheInterval) {
    const u32 session = add_session();
    const auto timer = [&] {
        return paced([&](env_t env) { return bfd_async_tx_expiry(env, session, false), true; });
    };
    hwbfd_async_st& stored = *table_entry<HWBFD_ASYNC_SESSION_STR>(session);
    // Reads the entry anew at each call, so every check sees what the data plane wrote last.
    const auto tx = [&] { return stored[hwbfd_async_st::ucode_tx]; };
    EXPECT_THAT(messages({bfd_send_now(discriminator)}), Sent(port1, sent));
    EXPECT_EQ(tx()[hwbfd_ucode_tx_st::tx_pkt_history], 0U);  // sent at once, outside the history
    EXPECT_THAT(timer(), AllOf(Sent(port1, sent), Counted(hwbfd_tbpg_tx_interrupt)));
    // The interval held two packets, one sent by message and one by the timer. The timer moves
    // their number into the history and sets `sent_cnt` back to 0, while `tx_stats` keeps the
    // running total.
    EXPECT_EQ(tx()[hwbfd_ucode_tx_st::tx_pkt_history], 2U);
    EXPECT_EQ(tx()[hwbfd_ucode_tx_st::sent_cnt], 0U);
    EXPECT_EQ(tx()[hwbfd_ucode_tx_st::tx_stats], 2U);

    // The inner `set` changes a copy of the host part, so the result has to be stored back into
    // the entry.
    stored.set(hwbfd_async_st::host, stored[hwbfd_async_st::host].set(hwbfd_host_st::path_type, 1));
    // The timer is counted before the path type is looked at, so a refused send still shows up as
    // an interrupt.
    EXPECT_THAT(timer(), AllOf(Dropped(hwbfd_multipath_not_supported), Counted(hwbfd_tbpg_tx_interrupt)));
}

TEST_F(HardwareBfd, RunsAnIpv6SessionAsAnIpv4One) {
    const frame_bytes sent6 = leaving(port1, control_between(own6, peer6, BFD_PORT_SINGLE_HOP, 0x1111));
    // Detection is on from the start, which the timeouts at the end of the test depend on.
    const u32 session = add_session(sent6, BFD_PD_SH_IPV6, discriminator, true);
    const frame_bytes arrived =
        arriving(port0, control_between(peer6, own6, BFD_PORT_SINGLE_HOP, discriminator));

    const outcome first = send(port0, arrived);
    EXPECT_THAT(first, AllOf(Punted(PUNT_IPV6_BFD, arrived), Counted(hwbfd_session_payload_change)));
    EXPECT_EQ(subreason(first), 1);
    EXPECT_THAT(send(port0, arrived), Vanished());

    // Its packets leave with their UDP checksum over the IPv6 pseudo-header.
    EXPECT_THAT(messages({bfd_send_now(discriminator)}), Sent(port1, sent6));

    std::vector<hvx_punt_reason> timed_out;
    // With a multiplier of 2, the packets just received cover the first interval and the second is
    // a single miss. The third and fourth each bring a report.
    for (int interval = 0; interval < 4; ++interval) {
        const outcome result =
            paced([&](env_t env) { return bfd_async_rx_expiry(env, session, 2) != FEATURE_RC_SUCCESS; });
        if (!result.punts.empty()) timed_out.push_back(result.punts[0].reason());
    }
    EXPECT_THAT(timed_out, ElementsAre(PUNT_IPV6_BFD, PUNT_IPV6_BFD));
}

// A member's session is its own, whatever the member's routing says, and reports under its own reason.
TEST_F(HardwareBfd, HandsMicroBfdOnABundleMemberToTheEngine) {
    // Each row gives the addresses as the arriving frame has them. The numbers 92 and 93 must
    // differ, as both sessions are in the tables during the second pass.
    const struct {
        const char *from, *to;
        u16 type;
        bfd_pd_rxtx_info_t session;
        u32 discr;
        hvx_punt_reason reason;
    } families[] = {
        {peer, own, ETHERTYPE_IPV4, BFD_PD_IETFBOB_IPV4, 92, PUNT_IPV4_BOB},
        {peer6, own6, ETHERTYPE_IPV6, BFD_PD_IETFBOB_IPV6, 93, PUNT_IPV6_BOB},
    };
    for (const auto& family : families) {
        SCOPED_TRACE(family.to);
        // The packet that the session would send goes the other way and names the peer's 0x1111,
        // while `family.discr` is what arriving packets must carry.
        add_session(leaving(port1, control_between(family.to, family.from, BFD_PORT_MICRO, 0x1111)),
                    family.session, family.discr);
        const frame_bytes frame =
            ethernet(micro_bfd_mac, neighbour, family.type,
                     control_between(family.from, family.to, BFD_PORT_MICRO, family.discr));
        const outcome first = send(port0, frame);
        EXPECT_THAT(first, Punted(family.reason, frame));
        EXPECT_EQ(subreason(first), 1);
        EXPECT_THAT(send(port0, frame), Vanished());

        // With its routing off, the member still brings its packets to the engine, which has seen this one.
        const auto route = [&](bool on) {
            if (family.type == ETHERTYPE_IPV4)
                port0.set(uidb_ing_l3_st::ipv4_en_bit, on);
            else
                port0.set(uidb_ing_l3_st::ipv6_en_bit, on);
        };
        route(false);
        EXPECT_THAT(send(port0, frame),
                    AllOf(Vanished(), Counted(family.type == ETHERTYPE_IPV4
                                                  ? bfd_packet_rx_with_ipv4_disabled_on_l3_ingress
                                                  : bfd_packet_rx_with_ipv6_disabled_on_l3_ingress)));
        // Switched back on before the next pass, so that the IPv6 member is not tested with IPv4
        // routing still off.
        route(true);
    }
}

}  // namespace
}  // namespace fwd
