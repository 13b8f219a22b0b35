/*
 * Sends numbered frames in at the left port and reads them back at the right while the host runs
 * under several thread layouts, to show that each flow keeps its order and that nothing crosses
 * during a barrier. The on_crossing hook runs for crossing packets and shares counters with the
 * test's thread, which itself drives the host through host_run_once. Two smaller tests pin how
 * threads are numbered and how a blocked thread holds back its producer.
 */
#include <set>

#include <sched.h>

#include "host/device.h"
#include "host/generator.h"
#include "host_fixture.h"

namespace fwd {
namespace {

constexpr u32 FLOWS = 16;

// Numbered within its flow. Every other flow is tagged, and so takes the longer way through the graph.
frame_bytes numbered_frame(u32 number) {
    const u32 flow = number % FLOWS;
    frame_bytes frame = flow % 2 ? make_frame({0x8100, 7, 0x0800}) : make_frame();
    // An IPv4 source address ends at byte 14 + 12 + 3 = 29, and the four-byte tag moves that to
    // 33. Byte 60 lies past the IPv4 header in both forms.
    frame[flow % 2 ? 33 : 29] = flow;  // in the source address
    store_le<u32>(&frame[60], number);
    return frame;
}

struct layout {
    const char* name;
    const char* sections;
    size_t threads_that_cross;
};

class Layouts : public Host, public testing::WithParamInterface<layout> {};

// The right ring is small, and the test slower than the host, so queues fill and drain all the time.
TEST_P(Layouts, KeepEveryFlowInOrderWhileTheBarrierHolds) {
    constexpr u32 TOTAL = 40'000;
    u64 first = 0, second = 0;  // equal, except under the barrier
    std::atomic<u32> torn_reads = 0, threads_seen = 0;
    on_crossing = [&](vlib_node_runtime_t& node, vlib_buffer_t&) {
        if (first != second) torn_reads++;
        threads_seen.fetch_or(1 << node.vm().thread_index, std::memory_order_relaxed);
    };
    start(GetParam().sections, 256);
    u32 sub = 0;
    ASSERT_EQ(vnet_create_sw_interface(LEFT, 7, {.num_tags = 1, .outer_vlan_id = 7}, sub), std::nullopt);

    std::array<u32, FLOWS> expected{};
    // Flow 3 must deliver 3, 19, 35 and so on, as each receipt raises its flow's next number by
    // FLOWS. A lost, repeated or overtaking frame breaks the sequence.
    std::iota(expected.begin(), expected.end(), 0);
    for (u32 sent = 0, received = 0, next_barrier = 0; received < TOTAL;) {
        // A refused send leaves sent as it is, so the same number is tried again and no gap
        // appears.
        while (sent < TOTAL && sent - received < MAX_PENDING_PACKETS && left->send(numbered_frame(sent)))
            sent++;
        if (!host_run_once()) sched_yield();
        if (received >= next_barrier) {
            const barrier_guard outer;
            first++;
            { const barrier_guard inner; }
            // first and second differ here, and yielding gives other threads time to run the hook
            // if ending the inner barrier had released them too early.
            sched_yield();
            second++;
            run("show errors");
            next_barrier += 1000;
        }
        for (const frame_bytes& frame : right->receive_all()) {
            const u32 number = load_le<u32>(&frame.at(60));
            ASSERT_EQ(number, expected[number % FLOWS]);
            ASSERT_EQ(frame, numbered_frame(number));
            expected[number % FLOWS] += FLOWS;
            received++;
        }
    }
    host_stop();
    EXPECT_EQ(torn_reads, 0);
    EXPECT_EQ(std::popcount(threads_seen.load()), GetParam().threads_that_cross);
    EXPECT_EQ(vlib_error_count("cross", "packets crossed"), TOTAL);
}

INSTANTIATE_TEST_SUITE_P(, Layouts,
                         testing::Values(layout{"MainThreadAlone", "", 1},
                                         layout{"OneWorker", "cpu { solo any }", 1},
                                         layout{"WorkersThatAllSend", "cpu { rx any worker any,any,any }", 3},
                                         layout{"ThreeStages", "cpu { rx any,any worker any,any tx any }", 2},
                                         layout{"ThreadsThatFeedEachOther",
                                                "cpu { rx any worker any,any } cross { send-through-rx }",
                                                2}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Host, NumbersThreadsByRoleAndLetsThemShareACore) {
    const int core = sched_getcpu();
    start(fmt::format("cpu {{ tx any  worker {0},{0}-{0}  rx any }}", core));
    // Worker 0 has index 2 and worker 1 index 3, the row looked for in the output below.
    EXPECT_EQ(vlib_threads_of_role("worker").first, 2);
    EXPECT_EQ(vlib_threads_of_role("worker").count, 2);
    EXPECT_EQ(vlib_threads_of_role("solo").count, 0);
    EXPECT_THAT(run("show threads"), testing::ContainsRegex(fmt::format("3 +wk_1 +worker +{} ", core)));
}

TEST_F(Host, HoldsBackAProducerWhoseTargetIsStuckAndFreesItsBacklogOnStopping) {
    std::atomic<bool> stuck = true;
    on_crossing = [&](auto&, auto&) {
        while (stuck) sched_yield();
    };
    start("cpu { solo any }");
    ASSERT_EQ(pg_stream_add({.name = "flood", .node = "cross", .packet = make_frame(), .limit = 1'000'000}),
              std::nullopt);
    pg_enable_streams();
    for (int turn = 0; turn < 100; turn++) host_run_once();
    EXPECT_LT(vlib_global_main().node(vlib_node_by_name("pg-input")).vectors, 2000);
    // The hook spins until this clears, so it must come before host_stop, or the thread inside the
    // hook could not finish.
    stuck = false;
    host_stop();
    left->receive_all();
}

}  // namespace
}  // namespace fwd
