#include <map>

#include <gmock/gmock.h>

#include "base/clock.h"
#include "host/detail/mbuf.h"
#include "support/router.h"
#include "vek/threads/idle.h"
#include "vek/threads/layout.h"

namespace fwd {
namespace {

using roles = std::vector<std::pair<std::string_view, u32>>;

// Numbers the threads as the host would, in the order given.
maybe_error lay_out(const roles& counts, multicore_t& layout) {
    std::map<std::string_view, thread_range> threads;
    for (u32 next = 1; const auto& [role, count] : counts)
        threads[role] = {std::exchange(next, next + count), count};
    return multicore_layout(
        [&](std::string_view role) { return threads.contains(role) ? threads[role] : thread_range{}; },
        layout);
}

TEST(ThreadLayout, FindsWorkersSchedulersAndPollers) {
    const struct {
        roles counts;
        std::array<u32, 6> workers_tx_input;  // first and count of each
    } cases[] = {
        {{}, {0, 1, no_thread, 0, 0, 1}},
        {{{"superworker", 1}}, {1, 1, no_thread, 0, 1, 1}},
        {{{"superrx", 1}, {"workerx", 3}}, {2, 3, 1, 1, 2, 3}},
        {{{"rx0", 1}, {"rx2", 1}, {"worker0", 2}, {"worker2", 3}, {"tx1", 1}, {"tx3", 1}},
         {3, 5, 8, 2, 1, 2}},
    };
    multicore_t layout;
    for (const auto& [counts, expected] : cases) {
        ASSERT_EQ(lay_out(counts, layout), std::nullopt);
        const thread_range input = hvx_dpdk_determine_input_threads(layout);
        EXPECT_EQ(expected, (std::array{layout.first_worker_thread, layout.num_worker_thread,
                                        layout.first_tx_type_thread, layout.num_tx_type_thread, input.first,
                                        input.count}));
    }
    EXPECT_THAT(std::span(layout.socket, 10), ElementsAre(0, 0, 2, 0, 0, 2, 2, 2, 1, 3));
    EXPECT_THAT(layout.num_worker_per_socket, ElementsAre(2, 0, 3, 0));
    EXPECT_THAT(layout.first_worker_per_socket, ElementsAre(3, 0, 5, 0));
}

TEST(ThreadLayout, RefusesWhatCouldNotForward) {
    const std::pair<roles, std::string> cases[] = {
        {{{"tx0", 1}, {"superrx", 1}, {"workerx", 1}}, "Cannot specify tx with superworker or superrx"},
        {{{"tx0", 20}, {"tx1", 5}}, "Only 24 TX cores are currently supported"},
        {{{"rx1", 1}, {"worker1", 1}}, "Need a superrx or superworker or tx"},
        {{{"superworker", 2}}, "Only one superrx or superworker allowed"},
        {{{"rx0", 1}, {"superrx", 1}}, "Can only specify an rx or superrx, not both"},
        {{{"worker3", 1}, {"superworker", 1}}, "Can only specify workers or superworker, not both"},
        {{{"workerx", 1}, {"superworker", 1}}, "Can only specify workers or workerx, not both"},
        {{{"rx2", 1}, {"superworker", 1}}, "Can only specify rx or superworker, not both"},
        {{{"superrx", 1}}, "Need at least one workerx with a superrx"},
        {{{"tx0", 1}, {"workerx", 1}}, "Can't specify a workerx without a superrx"},
        {{{"worker0", 1}, {"tx0", 1}}, "rx thread numbering problem"},
        {{{"rx0", 1}, {"worker0", 300}, {"tx0", 1}}, "Only 255 threads"},
    };
    multicore_t layout;
    for (const auto& [counts, message] : cases)
        EXPECT_THAT(lay_out(counts, layout), testing::Optional(testing::StartsWith(message)));
}

TEST(IdlePacing, SleepsOnlyAfterTheLoopsAndThenTheTime) {
    hold_clock(1'000'000);
    idle_core_t idle;
    idle.threshold.set(300 * clock_hz());
    const auto sleeps_after = [&](int loops, double seconds) {
        advance_clock(seconds);
        while (loops--) idle.pace(false);
        return u64{idle.sleeps};
    };
    EXPECT_EQ(sleeps_after(1024, 0), 0u);
    EXPECT_EQ(sleeps_after(1, 1000), 0u);  // the time runs from here
    EXPECT_EQ(sleeps_after(5, 299), 0u);
    EXPECT_EQ(sleeps_after(2, 1), 2u);
    EXPECT_TRUE(idle.is_sleeping);

    idle.pace(true);
    EXPECT_FALSE(idle.is_sleeping);
    EXPECT_EQ(sleeps_after(2000, 1000), 2u);
}

struct IdleThreads : BareRouter {
    IdleThreads() : BareRouter({.threads = {{"rx0", 1}, {"worker0", 1}, {"tx0", 1}}}) {}
};

TEST_F(IdleThreads, AllButTheMainThreadSleep) {
    run("test dpa thread idle 0");
    for (const u32 thread : {1, 2, 3})
        cp.wait_until("a thread to sleep", [&] { return idle_core_info[thread].sleeps > 0; });
    EXPECT_THAT(run("show dpa thread idle"),
                AllOf(HasSubstr("Thread   0         main :                0 sleeps   is_sleeping 0\n"),
                      testing::EndsWith("is_sleeping 1\n")));
}

// A small pool shared by many threads leaves each a cache in it that holds less than two bursts, which
// the I/O thread must not read beyond when it asks for the buffers of its next burst.
struct SmallPoolThreads : Router {
    SmallPoolThreads() : Router({.threads = {{"rx0", 1}, {"worker0", 7}, {"tx0", 1}}, .buffers = 1024}) {}
};

TEST_F(SmallPoolThreads, ForwardEveryFrame) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    std::vector<frame_bytes> in, out;
    for (u32 flow = 0; flow < 300; flow++) {
        const auto packet = ip_udp("10.0.0.2", fmt::format("10.1.{}.{}", flow / 200, flow % 200 + 1));
        in.push_back(arriving(port0, packet));
        out.push_back(leaving(port1, hop(packet)));
    }
    EXPECT_THAT(send(port0, in).sent_on(port1), testing::UnorderedElementsAreArray(out));
}

// The same for caches of every size about two bursts: one whose refill would overflow it, one whose
// threshold for flushing holds two bursts though the cache itself does not, and one that holds them.
// No buffer may be lost (the fixture counts them), nor any frame.
struct PoolThreads : Router, testing::WithParamInterface<unsigned> {
    PoolThreads() : Router({.threads = {{"rx0", 1}, {"worker0", 7}, {"tx0", 1}}, .buffers = GetParam()}) {}
};

TEST_P(PoolThreads, ForwardEveryFrameWhateverTheirCache) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    for (int round = 0; round < 3; round++) {
        std::vector<frame_bytes> in, out;
        for (u32 flow = 0; flow < 300; flow++) {
            const auto packet = ip_udp("10.0.0.2", fmt::format("10.1.{}.{}", flow / 200, flow % 200 + 1));
            in.push_back(arriving(port0, packet));
            out.push_back(leaving(port1, hop(packet)));
        }
        EXPECT_THAT(send(port0, in).sent_on(port1), testing::UnorderedElementsAreArray(out)) << round;
    }
}

// 4 * 10 threads and a cache each of 25, 51 (flushed beyond 76) and 102 buffers.
INSTANTIATE_TEST_SUITE_P(CacheSizes, PoolThreads, testing::Values(1024U, 2048U, 4096U));

}  // namespace
}  // namespace fwd
