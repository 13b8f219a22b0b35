/*
 * Holds the scheduler to figures worked out by hand: when a bud leaves, what it contains,
 * admission, shares, rates, deletion and the limits of arguments. The plain fixture offers exact
 * packets and compares the buds that come out, by handle. Backlogged tops up chosen queues before
 * a step, moves the clock and turns what was sent into bytes by queue; for rates, a shorter run
 * first spends the bursts.
 */
#include "tm/instance.h"

namespace fwd {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;

auto Within1Percent(double value) { return DoubleNear(value, value / 100); }

TEST_F(Scheduler, APacketLeavesFiveStepsLater) {
    offer(8 * 3 + 2, 100);
    steps(4);
    EXPECT_TRUE(sent.empty());
    step();
    EXPECT_THAT(sent, ElementsAre(sent_bud{3, {0}}));
}

TEST_F(Scheduler, ABudClosesAtSixPacketsOrAtTheByteThreshold) {
    backlog(0, 100, 7);
    drain();
    // 3000 and 100 bytes together pass the threshold of 3072, so the next 100 open a new bud. A
    // packet of 65535 fills one alone.
    for (const u32 length : {3000, 100, 100}) backlog(0, length, 1);
    backlog(1, 65535, 2);
    drain();
    EXPECT_THAT(sent, ElementsAre(sent_bud{0, {0, 1, 2, 3, 4, 5}}, sent_bud{0, {6}}, sent_bud{0, {7, 8}},
                                  sent_bud{0, {10}}, sent_bud{0, {9}}, sent_bud{0, {11}}));
    EXPECT_EQ(tm.queue(1).length, 0u);
}

TEST_F(Scheduler, RefusesWholeOffersBelowTwelveFreeBuds) {
    flow(TM_XOFF);
    while (tm.bud_list.free_count() > 12) offer(0, 4000), steps(2);
    // Packets of 4000 bytes take a bud each. The first three enter their queue in the step of the
    // third offer, so the fourth finds 9 buds free and is refused.
    const auto three = [&] { return std::array{packet(0, 4000), packet(0, 4000), packet(0, 4000)}; };
    for (int n = 0; n < 3; n++) EXPECT_TRUE(step(three()));  // their buds are taken two steps later
    EXPECT_FALSE(step(three()));
    flow(TM_XON);
    drain();
    EXPECT_EQ(sent.size(), offered.size() - 3);
}

TEST_F(Scheduler, TellsTheWredTableOfLargeChangesAndOfAnEmptyQueue) {
    wred[2] = {.aqlen_i = 100, .norm_w = 10};
    backlog(2, 4096, 1);
    EXPECT_EQ(wred[2].iqlen, 0u);
    backlog(2, 904, 1);
    // The change of 4096 bytes was not yet reported, 5000 is. The average moves by 4900 / 2^10 =
    // 4.785, to 104 and 25 thirty-seconds.
    EXPECT_EQ(std::tuple(wred[2].iqlen, wred[2].aqlen_i, wred[2].aqlen_f), std::tuple(5000, 104, 25));
    drain();
    EXPECT_EQ(std::tuple(wred[2].iqlen, wred[2].aqlen_i, wred[2].aqlen_f), std::tuple(0, 0, 0));
}

// Keeps queues backlogged while the clock moves.
struct Backlogged : Scheduler {
    std::map<u32, double> run(std::initializer_list<u32> queues, u32 length, int count,
                              u64 ticks_per_step = 0) {
        sent.clear();
        while (count--) {
            std::vector<tm_packet_t> packets;
            // A queue with fewer than 20 packets gets another, so it neither runs dry nor grows
            // without end.
            for (const u32 queue : queues)
                if (tm.queue(queue).packet_count < 20) packets.push_back(packet(queue, length));
            pass(ticks_per_step);
            step(packets);
        }
        return bytes_by_queue();
    }
    // Bytes a second, once the bursts are spent.
    std::map<u32, double> rates(std::initializer_list<u32> queues, u32 length, double seconds = 1) {
        // The second run spreads the given seconds over 20,000 steps; for one second that is
        // 102,400 ticks a step.
        constexpr int count = 20'000;
        run(queues, length, count / 10, seconds * hz / count);
        auto bytes = run(queues, length, count, seconds * hz / count);
        for (auto& [queue, sum] : bytes) sum /= seconds;
        return bytes;
    }
};

TEST_F(Backlogged, WeightsShareTheBytesAtBothLevels) {
    for (const u32 subport : {0, 1}) tm_init_subport(tm, subport, 0, 0);
    tm_set_subport_weight(tm, 0, 3);
    tm_set_queue_weight(tm, 1, 3);
    auto bytes = run({0, 1, 8}, 3100, 20'000);
    EXPECT_THAT(bytes[1] / bytes[0], Within1Percent(3));
    EXPECT_THAT((bytes[0] + bytes[1]) / bytes[8], Within1Percent(3));
}

TEST_F(Backlogged, StrictGoesFirstUnlessItsClassIsStopped) {
    for (const u32 subport : {0, 1}) tm_init_subport(tm, subport, 0, 1);
    // Queue 8 is strict in subport 1, queue 1 weighted in subport 0.
    EXPECT_THAT(run({1, 8}, 3100, 100), ElementsAre(testing::Key(8)));
    tm_flow_control(tm, 0, TM_FC_STRICT, TM_XOFF);
    // Lets buds already selected leave, so that the next run does not record them.
    steps(2);
    EXPECT_THAT(run({1, 8}, 3100, 100), ElementsAre(testing::Key(1)));
}

TEST_F(Backlogged, AVportSendsAtItsRateAndDrainsWhenUnshaped) {
    tm_set_vport_rate(tm, 0, 80'000'000, 10'000);
    EXPECT_THAT(rates({2}, 1000)[2], Within1Percent(10'000'000));
    // The least rate is one byte a microsecond, or 1,000,000 bytes a second, eight times what is
    // asked for here.
    tm_set_vport_rate(tm, 0, 1'000'000, 10'000);  // below the least rate that the shaper has
    EXPECT_THAT(rates({2}, 1000)[2], Within1Percent(1'000'000));
    ASSERT_FALSE(tm.vport[0].bucket.open());
    tm_set_vport_rate(tm, 0, 0, 0);
    // The debt must not hold back a vport without a rate, or drain would run into its limit.
    drain();

    // This asks for 65536 bytes a microsecond, one more than 16 bits can hold, and the rate stops
    // at 65535.
    tm_set_vport_rate(tm, 0, 65536 * 8'000'000ull, 0);
    EXPECT_EQ(tm.vport[0].rate, 65535);
}

TEST_F(Backlogged, ASubportSendsAtItsRate) {
    const struct {
        u64 rate;
        u32 burst;
    } cases[] = {{100'000'000, 20'000}, {64'000, 1500}, {10'000'000'000, 100'000}, {8000, 500}};
    u32 subport = 0;
    for (const auto [rate, burst] : cases) {
        for (const u32 offset : {0, 1}) {
            tm_init_subport(tm, subport, 0, 1);
            tm_set_subport_rate(tm, subport, rate, burst, burst);
            const u32 queue = 8 * subport + offset;
            // The time for 4000 buds of 3100 bytes, or for 400 where the burst is smaller than a
            // bud: 0.992 seconds at 100,000,000 bits a second.
            const double seconds = (burst < 3100 ? 400 : 4000) * 3100 * 8.0 / rate;
            EXPECT_THAT(rates({queue}, 3100, seconds)[queue], Within1Percent(rate / 8.0))
                << rate << ' ' << offset;
            tm_set_subport_rate(tm, subport++, 0, 0, 0);
            drain();
        }
    }
}

TEST_F(Backlogged, WeightedQueuesGetWhatAnExcludedQueueLeaves) {
    tm_init_subport(tm, 0, 0, 1);
    tm_set_subport_rate(tm, 0, 8'000'000, 10'000, 10'000);
    tm_set_queue_rate_mode(tm, 0, TM_Q_RATE_EXCLUDE);
    tm_set_vport_rate(tm, 0, 80'000'000, 10'000);
    // The excluded queue takes the vport's whole 10,000,000 bytes a second, ten times the
    // subport's rate, and uses up the credit that queue 1 would need.
    auto bytes = rates({0, 1}, 1000);
    EXPECT_THAT(bytes[0], Within1Percent(10'000'000));
    EXPECT_EQ(bytes[1], 0);
    EXPECT_THAT(rates({1}, 1000)[1], Within1Percent(1'000'000));
}

TEST_F(Backlogged, ADebtKeepsItsBytesWhenTheUnitChanges) {
    tm_init_subport(tm, 0, 0, 0);
    tm_set_subport_rate(tm, 0, 64'000, 100, 100);
    // Buds of 3100 bytes against a burst of 100 leave a debt. It is kept in a unit that depends on
    // the rate, so the next call has to convert it.
    run({0}, 3100, 100);
    tm_set_subport_rate(tm, 0, 100'000'000, 100'000, 100'000);
    EXPECT_THAT(rates({0}, 3100)[0], Within1Percent(12'500'000));
}

TEST_F(Scheduler, ADeletedSubportSendsOneMoreBudOfEachClass) {
    for (const u32 subport : {1, 2}) tm_init_subport(tm, subport, 1, 1);
    tm_set_queue_limit(tm, 9, 5000);
    for (const u32 queue : {8, 9, 10, 17}) backlog(queue, 100, 300);
    for (const u32 subport : {1, 2}) ASSERT_TRUE(tm_free_subport(tm, subport));
    EXPECT_EQ(tm_queue_limit(tm, 9), 0u);
    EXPECT_FALSE(tm_init_subport(tm, 1, 1, 1));
    drain();

    std::map<u8, size_t> packets;
    for (const sent_bud& bud : sent) packets[bud.port] += bud.handles.size();
    // One bud of six packets leaves for the strict class of subport 1, for its weighted class and
    // for the weighted class of subport 2: 18 packets of 1200.
    EXPECT_THAT(packets, ElementsAre(std::pair(1, 18), std::pair(tm_garbage_port, 1182)));
}

TEST_F(Scheduler, TheSweepWaitsForTheLastCharge) {
    const auto sweep = [&] {
        for (u32 n = 0; n < size.num_subports / 2; n++) tm_pipeline_step_del_subport(tm);
    };
    const u32 last = size.num_subports - 1;
    tm_init_subport(tm, last, 0, 0);
    backlog(8 * last, 100, 1);
    tm_free_subport(tm, last);
    step();  // selects the only queue
    // The selected bud still needs its subport for the charge, so the sweep must pass it over.
    sweep();
    EXPECT_TRUE(tm_is_subport_inuse(tm, last));
    step();
    sweep();
    EXPECT_FALSE(tm_is_subport_inuse(tm, last));

    pass(20 * hz - 1);
    EXPECT_TRUE(tm_subport_recently_freed(tm));
    pass(1);
    EXPECT_FALSE(tm_subport_recently_freed(tm));
}

TEST_F(Scheduler, ServesOnlyTheDequeueSet) {
    tm_vport_set_t set;
    tm_set_vport_deq_list(tm, set);
    for (const u32 subport : {0, 2, 3}) offer(8 * subport, 100);
    steps(10);
    for (const u8 vport : {3, 7, 99}) set.insert(vport);
    tm_set_vport_deq_list(tm, set);
    steps(10);
    EXPECT_THAT(sent, ElementsAre(sent_bud{0, {0}}, sent_bud{3, {2}}));
    // The search wraps from 99 to 3. 8 is no member and gets the first one, not the next above it.
    for (const auto& [vport, next] : {std::pair{3, 7}, {7, 99}, {99, 3}, {8, 3}})
        EXPECT_EQ(tm_next_vport_to_deq(tm, vport), next);
}

TEST_F(Scheduler, RefusesWhatIsOutOfRange) {
    const u32 garbage = size.num_subports;
    // 8 * 65536 + 2 would pass for queue 2 of subport 0 if its subport were cut to 16 bits. 524280
    // is 8 * 65535, one past the last queue number accepted.
    for (const bool accepted :
         {tm_map_vport(tm, 200, 0), tm_map_vport(tm, 0, size.num_ports), tm_set_vport_rate(tm, 200, 1, 1),
          tm_init_subport(tm, garbage, 0, 1), tm_init_subport(tm, 0, 200, 1), tm_init_subport(tm, 0, 0, 9),
          tm_set_subport_weight(tm, 0, 0), tm_free_subport(tm, garbage), tm_set_queue_weight(tm, 2, 0),
          tm_set_queue_weight(tm, 0, 1), tm_set_queue_weight(tm, 8 * 65536 + 2, 1),
          tm_set_queue_limit(tm, 524280, 1)})
        EXPECT_FALSE(accepted);
    EXPECT_TRUE(tm_set_queue_limit(tm, 524279, 1));
    EXPECT_TRUE(tm_get_queue_info(tm, 8 * garbage + 7));
    EXPECT_FALSE(tm_get_queue_info(tm, 8 * garbage + 8));
    EXPECT_EQ(tm_queue_limit(tm, 8 * garbage), 0u);

    // 1000 bits a second come to less than one unit of the rate and are raised to 1; so large a
    // burst leaves no room for a shift.
    tm_set_subport_rate(tm, 0, 1000, 0x8000'0000, 0);
    EXPECT_EQ(std::tuple(tm.subport[0].rate_shift, tm.subport[0].rate), std::tuple(0, 1));
}

}  // namespace
}  // namespace fwd
