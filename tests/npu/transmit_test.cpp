/*
 * Checks what transmit() and drop_packet() leave behind: the packet's bytes, its metadata and the
 * count of failed allocations. The tests build a packet in hand and call the function directly on
 * its env. With keep_gpm set the result is a copy and the packet itself stays as it was; without
 * it the packet's own buffer is rewritten and carries the disposition.
 */
#include "npu/transmit.h"

#include "npu/tail.h"
#include "support/packet_in_hand.h"
#include "support/router.h"

namespace fwd {
namespace {

using Transmit = BareRouter;

frame_bytes slice(const frame_bytes& bytes, size_t offset, size_t count) {
    return {bytes.begin() + offset, bytes.begin() + offset + count};
}

TEST_F(Transmit, PutsHeadersOfAnySizeAndOriginInFrontOfThePayload) {
    const frame_bytes bytes = counting_bytes(200);
    for (size_t first = 0; first <= 40; ++first) {
        for (const size_t second : {0, 9, 20}) {
            // Both headers come from where the other is going.
            const packet_in_hand packet(bytes);
            const u8* const start = packet.env->pkt_start;
            // With first = 40 and second = 20 the headers fill the 60 bytes in front of the
            // payload: the first belongs on 0 to 39, over the second's source at 20, and the
            // second on 40 to 59, over the first's source at 50. Written in place, neither may go
            // down before the other has been read.
            transmit(packet.env, {{start + 50, first}, {start + 20, second}, start + 60, 100}, DISP_TO_LINE);
            ASSERT_EQ(content_of(packet.buffer()),
                      slice(bytes, 50, first) + slice(bytes, 20, second) + slice(bytes, 60, 100));
            ASSERT_EQ(packet.env->metadata().disposition, DISP_TO_LINE);
        }
    }
}

TEST_F(Transmit, CopiesAKeptChainAndLeavesItAsItWas) {
    const frame_bytes bytes = counting_bytes(11000), header(26, 0xee);
    const packet_in_hand packet(bytes);
    packet.env->flags.keep_gpm = true;
    packet.env->metadata().queue = 77;
    // Bytes 14 to 10993 are sent, so the copy has to end 6 bytes short of the chain.
    transmit(packet.env, {header, {}, packet.env->pkt_start + 14, 10980}, DISP_TO_FAB);

    ASSERT_EQ(packet.env->new_buffer_count, 1);
    EXPECT_EQ(content_of(packet.copy(0)), header + slice(bytes, 14, 10980));
    EXPECT_EQ(vek_buffer(packet.copy(0)).disposition, DISP_TO_FAB);
    EXPECT_EQ(vek_buffer(packet.copy(0)).queue, 77);
    EXPECT_EQ(content_of(packet.buffer()), bytes);
    EXPECT_EQ(packet.env->metadata().disposition, DISP_NOT_SET);
}

TEST_F(Transmit, CountsWhatItHasNoRoomOrBufferFor) {
    const auto failures = [&] { return counted(counter::packet_memory_allocation_failure); };
    const packet_in_hand packet(counting_bytes(5000));
    const env_t env = packet.env;
    const frame_bytes too_long(BUFFER_HEADROOM + 1);

    env->flags.keep_gpm = true;
    transmit(env, {too_long, {}, env->pkt_start, 60}, DISP_TO_LINE);
    EXPECT_EQ(failures(), 1);

    std::vector<u32> pool(10000);
    pool.resize(vlib_buffer_alloc(pool));
    vlib_buffer_free(std::span(pool).first(2));  // the copy needs three
    transmit(env, {{}, {}, env->pkt_start, 5000}, DISP_TO_LINE);
    // The first two are free already; the rest go back before the copies below, which need buffers
    // of their own.
    vlib_buffer_free(std::span(pool).subspan(2));
    EXPECT_EQ(failures(), 2);

    // One call more than max_copies: the last is refused and counted, and the two failures above
    // took no place among the copies.
    for (u32 n = 0; n <= max_copies; ++n) transmit(env, {{}, {}, env->pkt_start, 60}, DISP_TO_LINE);
    EXPECT_EQ(env->new_buffer_count, max_copies);
    EXPECT_EQ(failures(), 3);

    env->flags.keep_gpm = false;
    transmit(env, {too_long, {}, env->pkt_start, 60}, DISP_TO_LINE);
    EXPECT_EQ(env->metadata().disposition, DISP_DROP);
    EXPECT_EQ(failures(), 4);
}

TEST_F(Transmit, ADropWithdrawsOnlyThePassesThatWouldCarryThePacketOn) {
    for (const auto& [pass, survives] :
         {std::pair{BVI_L3_ING, false}, {BVI_L2_ING, true}, {VNI_FROM_L2_ING, false}}) {
        const packet_in_hand packet(counting_bytes(60));
        packet.env->multipass_param.entry_code = pass;
        enable_tail_processing(packet.env, tail_proc_multipass);
        drop_packet(packet.env, counter::issu_version_mismatch);
        // A pass that survives also leaves the packet's disposition unset.
        EXPECT_EQ(tail_pending(packet.env, tail_proc_multipass), survives) << int(pass);
        EXPECT_EQ(packet.env->metadata().disposition, survives ? DISP_NOT_SET : DISP_DROP) << int(pass);
    }
}

}  // namespace
}  // namespace fwd
