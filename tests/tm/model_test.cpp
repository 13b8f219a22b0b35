/*
 * Drives the scheduler and its model with the same random packets, clock and settings, and demands
 * the same bud from both in each step. Configuration goes to both sides, the model copying the
 * rates back from the scheduler. During the run, flow control changes and subports are freed or
 * set up anew. At the end the ports are opened and both step on until the scheduler is idle, when
 * its buds must be back. The seed comes from the scenario, so a run repeats.
 */
#include "tm/model.h"

#include <random>

namespace fwd {
namespace {

struct scenario {
    u32 subports, shaped_percent, ticks_per_step;
};

struct AgainstModel : Scheduler, testing::WithParamInterface<scenario> {
    // Numbers on both sides of 64, and 199, the last one below the garbage's 200.
    static constexpr u8 vports[] = {0, 1, 63, 64, 199};
    std::mt19937 generator{GetParam().subports};
    scheduler_model model;

    u32 below(u32 limit) { return generator() % limit; }

    // The model takes the rates as the scheduler has rounded them; other tests hold those to the clock.
    void configure_vport(u8 v) {
        ASSERT_TRUE(tm_map_vport(tm, v, v % size.num_ports));
        ASSERT_TRUE(tm_set_vport_rate(tm, v, v % 2 ? 0 : 2'000'000'000, 5000));
        model.vports[v] = {.port = tm.vport[v].port, .rate = tm.vport[v].rate, .clip = v % 2 ? 0 : 5000};
    }

    void configure_subport(u32 s) {
        const u32 strict_queues = below(4);
        auto& twin = model.subports[s] = {};
        twin.vport = vports[below(std::size(vports))];
        twin.weight = 1 + below(1000);
        ASSERT_TRUE(tm_init_subport(tm, s, twin.vport, strict_queues));
        ASSERT_TRUE(tm_set_subport_weight(tm, s, twin.weight));
        if (below(100) < GetParam().shaped_percent) {
            const u32 burst = below(20'000);
            ASSERT_TRUE(tm_set_subport_rate(tm, s, 1'000'000 + below(50'000'000), burst, burst));
            twin.rate = tm.subport[s].rate;
            twin.shift = tm.subport[s].rate_shift;
            twin.clip = i64{burst} << twin.shift;
        }
        for (u32 q = 0; q < 8; q++) {
            twin.queue[q].weight = q < strict_queues ? 0 : 1 + below(255);
            twin.queue[q].excluded = below(3) == 0;
            // A strict queue refuses a weight, so the call succeeds from strict_queues on.
            EXPECT_EQ(tm_set_queue_weight(tm, 8 * s + q, twin.queue[q].weight), q >= strict_queues);
            tm_set_queue_rate_mode(tm, 8 * s + q, tm_q_rate_mode_t(twin.queue[q].excluded));
        }
    }

    void disturb() {
        const u32 s = below(GetParam().subports);
        auto& twin = model.subports[s];
        // Seven times in eight flow control changes; otherwise a subport is set up anew if idle,
        // or freed.
        if (below(8)) {
            const u8 port = below(size.num_ports);
            model.stopped[port] = below(2) ? below(4) : 0;
            // Opening both classes first makes the new mask, 0 to 3, the port's whole state.
            tm_flow_control(tm, port, TM_FC_ALL, TM_XON);
            tm_flow_control(tm, port, tm_fc_class_t(model.stopped[port]), TM_XOFF);
        } else if (tm.subport[s].idle()) {
            configure_subport(s);
        } else {
            tm_free_subport(tm, s);
            twin.marked = true;
            // A freed subport is no longer shaped, so its credits go back to plain bytes.
            twin.rate = 0;
            twin.pri >>= twin.shift;
            twin.be >>= std::exchange(twin.shift, 0);
        }
    }

    void step_both(u32 count) {
        std::vector<tm_packet_t> packets;
        while (count--)
            packets.push_back(packet(below(8 * GetParam().subports), 60 + below(below(9) ? 1500 : 9000)));
        pass(below(2 * GetParam().ticks_per_step));
        // Read before the step, which can change both numbers: garbage goes first in one step of
        // four while fewer than 1024 buds are free.
        const bool pressed =
            tm.bud_list.free_count() < size.num_buds / 4 && tm.stats.pipe_step_counter % 4 == 0;
        sent.clear();
        // A refused offer must not reach the model either.
        if (!step(packets)) packets.clear();
        const auto expected = model.step(packets, tm.current_time, pressed);
        ASSERT_EQ(sent, expected ? std::vector{*expected} : std::vector<sent_bud>{})
            << "in step " << tm.stats.pipe_step_counter;
    }
};

TEST_P(AgainstModel, EveryStepHandsOutTheSameBud) {
    for (const u8 v : vports) configure_vport(v);
    for (u32 s = 0; s < GetParam().subports; s++) configure_subport(s);

    // Overload, which runs out of buds, alternates with a trickle.
    for (u32 n = 0; n < 48'000 && !HasFailure(); n++) {
        if (below(200) == 0) disturb();
        // Phases of 8000 steps take turns: up to three packets a step, then one packet in about
        // ten steps.
        step_both(n / 8000 % 2 ? below(10) == 0 : below(4) | below(2));
    }
    flow(TM_XON);
    model.stopped.clear();
    for (int limit = 500'000; !tm_is_idle(tm) && !HasFailure(); step_both(0)) {
        ASSERT_GT(--limit, 0);
        pass(100'000);
    }
    EXPECT_EQ(tm.bud_list.free_count(), all_buds);
}

// From three subports without a rate to the full 700, each of them shaped.
INSTANTIATE_TEST_SUITE_P(, AgainstModel,
                         testing::Values(scenario{3, 0, 5000}, scenario{40, 50, 20'000},
                                         scenario{700, 100, 1000}));

}  // namespace
}  // namespace fwd
