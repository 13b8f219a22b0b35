// The statistics export and its commands.
#include <atomic>
#include <random>

#include "base/clock.h"
#include "dpa/stats/state.h"
#include "host/process.h"
#include "support/router.h"

namespace fwd {
namespace {

using testing::Ge;
using testing::Le;

// The static counters fill the indices below this one; from here on each index is a pair that
// counts packets and bytes. The internal report further down shows its value, 10240.
constexpr u32 first_pair = num_static_counters;

class Statistics : public Router {
protected:
    explicit Statistics(const router_options& options = {}) : Router(options) {}

    // The number of records in each message of the next pass.
    std::vector<u32> next_pass() {
        // Five seconds is the export period, so this makes one pass due.
        advance(5);
        cp.request(DPA_REQ_HELLO);
        settle();
        std::vector<u32> sizes;
        for (const cp_message& message : cp.take(DPA_DUAL_STATS)) {
            sizes.push_back(message.body<dpa_dual_stats_t>().num_stats);
            // A message is a 4-byte head and 28 bytes a record. 2340 records make 65,524 bytes;
            // one more would make 65,552 and go past 64 KiB.
            EXPECT_EQ(message.data.size(), 4 + 28 * sizes.back());
        }
        return sizes;
    }
    // Pair i gets one packet of i bytes on the first worker, so each pair carries a value of its
    // own. Pair 0 gets no bytes and still has to count as changed, by its packet alone.
    static void raise_pairs(u32 count) {
        for (u32 i = 0; i < count; ++i) count_pair(worker_envs()[0], first_pair + i, i);
    }
};

// Two `worker0` threads give two worker environments, so a total is right only if it is summed
// over both.
struct TwoWorkersStatistics : Statistics {
    TwoWorkersStatistics() : Statistics({.threads = {{"rx0", 1}, {"worker0", 2}, {"tx0", 1}}}) {}
};

TEST_F(TwoWorkersStatistics, AreSummedAndOnlyIncreasesAreSent) {
    // The highest valid index, 262143, so that the end of the table is exported too.
    const u32 last = num_dual_stats() - 1;
    for (const env_t worker : worker_envs()) {
        for (int i = 0; i < 3; ++i) count_pair(worker, last, 100);
        count(worker, counter::invalid_stats_pointer_5);
    }
    // The agent's own environment counts as well: one from each worker and one from here make the
    // 3 expected below. A static counter has no bytes, hence the 0.
    count(dpa_env(), counter::invalid_stats_pointer_5);
    EXPECT_THAT(next_pass(), ElementsAre(2));
    EXPECT_EQ(cp.counter(last), (cp_count{6, 600}));
    EXPECT_EQ(cp.counter(u32(counter::invalid_stats_pointer_5)), (cp_count{3, 0}));
    EXPECT_THAT(next_pass(), IsEmpty());

    // One more packet on one worker only: the sum goes from 6 packets and 600 bytes to 7 and 601.
    count_pair(worker_envs()[1], last, 1);
    advance(5);
    const auto record = *cp.next(DPA_DUAL_STATS).view().item<dpa_dual_stats_t, dpa_dual_sub_stat_t>(0);
    EXPECT_EQ(cp.counter(last), (cp_count{7, 601}));
    EXPECT_NEAR(double(record.milliseconds), double(wall_clock_ns()) / 1e6, 2);

    EXPECT_EQ(run(fmt::format("show dpa stat dual {} 1", last)),
              "262143              601 bytes                7 packets\n");
    // The first range starts on the last counter and runs one past it. In the second, index plus
    // count wraps round to 1 in 32 bits, so a check of the plain sum would let it through. The
    // third asks for nothing.
    for (const char* range : {"262143 2", "4294967295 2", "0 0"})
        EXPECT_EQ(run_failing(fmt::format("show dpa stat dual {}", range)), "out of range");
}

TEST_F(Statistics, FillEachMessage) {
    // One pair more than a message holds, so a second message must carry the last.
    raise_pairs(2341);
    EXPECT_THAT(next_pass(), ElementsAre(2340, 1));
}

// With the clock held, a pass never pauses for the poll to empty the ring.
TEST_F(Statistics, ThatAFullRingRefusesAreSentLater) {
    allow_log_errors("stats ring buffer write returned");
    constexpr u32 pairs = 25 * 2340;
    raise_pairs(pairs);
    // The condition runs a whole pass each time it is tried, through the comma operator, because
    // what the ring refused goes out only in a later pass.
    cp.wait_until("all of them", [&] { return next_pass(), cp.counters().size() == pairs; });
    for (u32 i = 0; i < pairs; ++i) ASSERT_EQ(cp.counter(first_pair + i), (cp_count{1, i}));
    // Without a refused write the test would pass and show nothing about sending again.
    EXPECT_GT(internal_stats.ring_buffer_write_failures, 0);
}

TEST_F(Statistics, OfAPortAreSentWhenTheyChange) {
    for (const u64 total : {1, 2}) {
        send(port1, frame_bytes(100));
        // The helper takes only the messages of the dual statistics, so the port's own message is
        // still there for the next line.
        next_pass();
        ASSERT_THAT(cp.take(DPA_NIC_STATS), ElementsAre(testing::Field(&cp_message::data, SizeIs(4 + 76))));
        // The port's figures are running totals: 1 packet and 100 bytes after the first round, 2
        // and 200 after the second.
        EXPECT_EQ(port1.port->stats, (dpa_port_stat_t{.input_packets = total, .input_bytes = 100 * total}));
    }
    next_pass();
    EXPECT_THAT(cp.take(DPA_NIC_STATS), IsEmpty());
}

TEST_F(Statistics, AccumulateWhileTheExportIsOff) {
    run("test dpa stat-thread off");
    // The count is made while no pass sends anything. It has to wait in the worker and go out in
    // the first pass after the export is on again, where it is the delta of 1 at index 10240.
    raise_pairs(1);
    EXPECT_THAT(next_pass(), IsEmpty());
    run("test dpa stat-thread on");
    EXPECT_THAT(next_pass(), ElementsAre(1));
    EXPECT_THAT(run("show dpa stat internal"),
                HasSubstr("Max pkt delta:   0x0000000000000001 (1) Index: 10240"));
    EXPECT_THAT(run_failing("test dpa stat-thread sideways"), HasSubstr("Usage"));
}

TEST_F(Statistics, AreShownByKindAndCanBeCleared) {
    count(dpa_env(), punt_counter(PUNT_ARP));
    // The last static counter has no name, and a count on it must still be shown.
    constexpr u32 unnamed = num_static_counters - 1;
    count(worker_envs()[0], counter(unnamed));
    const std::string rule = "Count\n" + std::string(76, '-') + '\n';
    // Argument 0 is an empty string that serves only as padding: `{0:59}` prints 59 spaces.
    // Counters that are zero get no line.
    EXPECT_EQ(run("show dpa stat global"),
              fmt::format(
                  "Index  Debug{0:59}{1}{2}  <unnamed stat>{0:54}1\n\nIndex  Punt{0:60}{1} {3}  ARP{0:65}1\n",
                  "", rule, unnamed, u32(punt_counter(PUNT_ARP))));
    // This pass sends the counts before the clear, so the control plane already holds 1 for ARP.
    // The clear empties what the command shows but takes nothing back there, so one more packet
    // makes 2.
    next_pass();

    run("clear dpa stat global");
    EXPECT_EQ(run("show dpa stat global"), "All counters are 0\n");
    count(dpa_env(), punt_counter(PUNT_ARP));
    EXPECT_THAT(next_pass(), ElementsAre(1));
    EXPECT_EQ(cp.counter(u32(punt_counter(PUNT_ARP))).packets, 2);
}

// A pass's working time is the whole of its bursts, the last one too, however long a burst may be.
TEST_F(Statistics, CountEveryBurstOfAPassAsItsWork) {
    struct worked_case {
        u32 burst_usec;
        u32 bursts;  // of 6 us each, before a last one of 4 us
    };
    // With a limit of 5 us each burst of 6 us is over it, so the pacer may pause after every one;
    // with a limit of a second it has no cause to. The expected work is 64, 4 and 22 us.
    static constexpr std::array cases{worked_case{5, 10}, worked_case{5, 0}, worked_case{1'000'000, 3}};
    // The process takes a lambda without captures, so what it shares with the test has to be
    // static.
    static stats_pacer pacer;
    static std::vector<double> worked;
    static const process paced{
        "paced", [] {
            for (const worked_case& pass : cases) {
                pacer.set_active_burst(pass.burst_usec);
                pacer.stats_export_period_ticks = 1;  // so that it ends without a sleep
                pacer.begin_pass();
                for (u32 i = 0; i < pass.bursts; ++i)
                    advance_clock(6e-6), pacer.dpa_stats_timeout_if_needed();
                // No timeout check follows this burst, so only the end of the pass can add it to
                // the work.
                advance_clock(4e-6);
                pacer.end_pass();
                worked.push_back(double(internal_stats.active_period_ticks.last) / clock_hz());
            }
            for (;;) vlib_process_suspend(1);
        }};
    while (worked.size() < cases.size()) advance(0.001);
    // The tolerance of 0.1 us is far below the shortest burst, so leaving one out fails.
    for (size_t n = 0; n < cases.size(); ++n)
        EXPECT_NEAR(worked[n], cases[n].bursts * 6e-6 + 4e-6, 1e-7)
            << cases[n].burst_usec << " " << cases[n].bursts;
}

// How the main loop gives the process its turns: the clock moves by up to `step` between two rounds of
// turns, at random, so that a sleep ends up to a step late, and another task holds the loop for `hold` in
// every turn.
struct pacing_case {
    const char* name;
    u32 bursts;
    double step, hold;
    bool random_steps;
};

class Pacing : public Statistics, public testing::WithParamInterface<pacing_case> {};

TEST_P(Pacing, StartsEachPassAPeriodAfterTheLastAndSpreadsItsBursts) {
    // These are static for the lambdas without captures below. A static is set once in a run of
    // the program, so each case counts on a run of its own.
    static const pacing_case& paced_case = GetParam();
    static stats_pacer pacer;
    struct pass {
        double start, middle_burst, last_burst;  // the bursts since the start
    };
    static std::vector<pass> passes;
    pacer.set_active_burst(5);
    static const process paced{"paced", [] {
                                   for (;;) {
                                       pacer.begin_pass();
                                       // The reference stays good across the sleeps, since only
                                       // this process adds passes and it adds the next one after
                                       // its last use of `now`.
                                       pass& now = passes.emplace_back(pass{clock_seconds()});
                                       for (u32 i = 1; i <= paced_case.bursts; ++i) {
                                           advance_clock(6e-6);
                                           pacer.dpa_stats_timeout_if_needed();
                                           if (i == paced_case.bursts / 2) now.middle_burst = clock_seconds();
                                       }
                                       // Both times are read as clock times after the pacer's
                                       // check, so they include its pause, and are then made
                                       // relative to the start.
                                       now.last_burst = clock_seconds() - now.start;
                                       now.middle_burst -= now.start;
                                       pacer.end_pass();
                                   }
                               }};
    static const process busy{"busy", [] {
                                  for (;;) advance_clock(paced_case.hold), vlib_process_yield();
                              }};
    // A fixed seed gives the same steps in every run.
    std::mt19937 random(1);
    while (passes.size() < 20)
        advance(paced_case.random_steps ? std::uniform_real_distribution(0.0, paced_case.step)(random)
                                        : paced_case.step);

    // The first pass has no plan yet: it works at once and sleeps what is left of its period. The last
    // has only begun.
    for (size_t n = 2; n + 1 < passes.size(); ++n) {
        SCOPED_TRACE(n);
        // A period may run late by up to a twentieth but must not be short. The middle burst has
        // to fall near half of it and the last in its final fifth, so a pass that works at once
        // and then sleeps fails.
        EXPECT_THAT(passes[n].start - passes[n - 1].start, AllOf(Ge(5.0), Le(5.25)));
        EXPECT_THAT(passes[n].middle_burst, AllOf(Ge(2.0), Le(3.0)));
        EXPECT_THAT(passes[n].last_burst, AllOf(Ge(4.0), Le(5.0)));
    }
}

// In the two hard cases a sleep after every burst cannot be relied on. 400 turns that are held for
// 0.02 s take 8 s, more than the 5 s period, and 100 sleeps that end up to 0.08 s late can add as
// much. The pacer has to do several bursts between sleeps to keep its time.
INSTANTIATE_TEST_SUITE_P(Statistics, Pacing,
                         testing::Values(pacing_case{"OnAQuietMainLoop", 400, 0.001, 0, false},
                                         pacing_case{"WhenSleepsRunLong", 100, 0.08, 0, true},
                                         pacing_case{"OnABusyMainLoop", 400, 0.001, 0.02, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fwd
