// The scheduler beside DPDK's rte_sched: 60-byte packets at random over 64K queues, in bursts of 64,
// behind a standing backlog of the given number of packets. Both read each packet's queue from its
// mbuf, and neither is shaped.

#include <vector>

#include <benchmark/benchmark.h>
#include <rte_cycles.h>
#include <rte_eal.h>
#include <rte_sched.h>

#include "base/check.h"
#include "base/pages.h"
#include "tm/config.h"

namespace fwd {
namespace {

constexpr u32 queues = 64 * 1024, burst = 64, packet_length = 60;

// Packets that the scheduler has let out come round again, for another queue.
struct traffic {
    // One burst more than the backlog, so that with the whole backlog inside the scheduler there
    // is still a full burst to offer. The mbufs are mapped pages and belong to no mempool.
    explicit traffic(u32 backlog)
        : block(map_pages((backlog + burst) * sizeof(rte_mbuf))),
          mbufs(reinterpret_cast<rte_mbuf*>(block.data())) {
        for (u32 i = 0; i < backlog + burst; i++) {
            mbufs[i].pkt_len = packet_length;
            spare.push_back(&mbufs[i]);
        }
    }
    ~traffic() { unmap_pages(block); }

    // A view of the tail of `spare`, shorter than a burst if fewer are left. It must be copied
    // before `spare` changes.
    std::span<rte_mbuf*> next_burst() { return std::span(spare).last(std::min<size_t>(burst, spare.size())); }
    // The top 16 bits of a 64-bit state give 0 to 65535, which is just the range of `queues`; the
    // shift has to follow if that changes. The first draw is 22609, and each run starts from the
    // same seed, so both schedulers get the same sequence of queues.
    u32 random_queue() { return (seed = seed * 6364136223846793005 + 1) >> 48; }

    // Declared before `mbufs`, which is initialized from it.
    bytes_span block;
    rte_mbuf* mbufs;
    std::vector<rte_mbuf*> spare;
    u64 seed = 1;
};

// `exchange(in, wanted)` enqueues, then dequeues about that many packets into `spare`.
void run(benchmark::State& state, traffic& load, auto classify, auto exchange) {
    // One burst in, and about `wanted` packets out. The turns below with 0 wanted only fill: for a
    // backlog of 4096 there are 4160 mbufs, and 64 such turns leave the 64 that the first timed
    // turn offers.
    const auto turn = [&](u32 wanted) {
        rte_mbuf* in[burst];
        // Copied out first, because `exchange` appends to `spare` and would write over the places
        // that the burst had there.
        const u32 count = std::ranges::copy(load.next_burst(), in).out - in;
        load.spare.resize(load.spare.size() - count);
        for (u32 i = 0; i < count; i++) classify(*in[i], load.random_queue());
        exchange(std::span(in, count), wanted);
        return count;
    };
    while (load.spare.size() > burst) turn(0);
    // Counts the packets offered, so a turn that finds less than a burst spare counts for less.
    u64 packets = 0;
    for (auto _ : state) packets += turn(burst);
    state.SetItemsProcessed(packets);
}

void fwdplane_tm(benchmark::State& state) {
    const tm_size_t size{.num_ports = 1, .num_subports = queues / tm_subport_queues};
    const bytes_span block = map_pages(tm_sizeof(size)), wred = map_pages(queues * sizeof(tm_wred_t));
    tm_t& tm =
        *tm_init(block.data(), {reinterpret_cast<tm_wred_t*>(wred.data()), queues}, rte_get_tsc_hz(), size);
    for (u32 subport = 0; subport < size.num_subports; subport++) tm_init_subport(tm, subport, 0, 2);

    traffic load(state.range(0));
    const auto classify = [](rte_mbuf& mbuf, u32 queue) { mbuf.hash.sched.queue_id = queue; };
    run(state, load, classify, [&](std::span<rte_mbuf*> in, u32 wanted) {
        // Held off while the backlog builds, and let go once packets are wanted.
        tm_flow_control(tm, 0, TM_FC_ALL, wanted ? TM_XON : TM_XOFF);
        // In ticks of the TSC, the clock whose rate tm_init was given.
        tm_update_time(tm, rte_rdtsc());
        // The whole burst goes in first, then steps without input go on until enough are spare.
        // The test for idle ends the loop when the scheduler runs out before that, as it can with
        // no backlog.
        while (!in.empty() || (load.spare.size() < wanted && !tm_is_idle(tm))) {
            tm_packet_t packets[tm_lanes];
            const u32 count = std::min<size_t>(tm_lanes, in.size());
            // A packet's handle is the index of its mbuf, which leads back to the mbuf when the
            // packet comes out.
            for (u32 i = 0; i < count; i++)
                packets[i] = {u32(in[i] - load.mbufs), in[i]->hash.sched.queue_id, in[i]->pkt_len};
            in = in.subspan(count);
            const tm_step_t step = tm_pipeline_step(tm, {packets, count});
            // `in` has already moved past these packets, so a refusal would take their mbufs out
            // of circulation.
            FWD_CHECK(step.admitted);
            if (!step.deq_bud) continue;
            for (const u32 handle : step.deq_bud->packets()) {
                __builtin_prefetch(&load.mbufs[handle]);
                load.spare.push_back(&load.mbufs[handle]);
            }
            // Only after its handles have been read.
            tm_free_bud(tm, *step.deq_bud);
        }
    });
    unmap_pages(block);
    unmap_pages(wred);
}

rte_sched_port* make_rte_sched() {
    // 100 Gbit/s as the 12.5 billion bytes per second that rte_sched counts in. Port, subport,
    // pipe and traffic classes all get the full rate, so that no level holds back another.
    constexpr u64 rate = 100'000'000'000 / 8;
    // With 16 queues to a pipe, 4096 pipes in one subport make up the 64K queues.
    constexpr u32 pipes = queues / RTE_SCHED_QUEUES_PER_PIPE;
    rte_sched_subport_profile_params profile{.tb_rate = rate, .tb_size = 100'000'000, .tc_period = 10};
    rte_sched_pipe_params pipe{.tb_rate = rate,
                               .tb_size = 1'000'000,
                               .tc_period = 10,
                               .tc_ov_weight = 1,
                               .wrr_weights = {1, 1, 1, 1}};
    rte_sched_subport_params subport{.n_pipes_per_subport_enabled = pipes,
                                     .pipe_profiles = &pipe,
                                     .n_pipe_profiles = 1,
                                     .n_max_pipe_profiles = 1};
    std::ranges::fill(profile.tc_rate, rate);
    std::ranges::fill(pipe.tc_rate, rate);
    // In packets. The largest backlog averages one packet a queue, far below this.
    std::ranges::fill(subport.qsize, 64);
    rte_sched_port_params params{.name = "bench",
                                 .rate = rate,
                                 .mtu = 1522,
                                 .n_subports_per_port = 1,
                                 .subport_profiles = &profile,
                                 .n_subport_profiles = 1,
                                 .n_max_subport_profiles = 1,
                                 .n_pipes_per_subport = pipes};
    rte_sched_port* port = rte_sched_port_config(&params);
    FWD_CHECK(port && rte_sched_subport_config(port, 0, &subport, 0) == 0);
    for (u32 i = 0; i < pipes; i++) FWD_CHECK(rte_sched_pipe_config(port, 0, i, 0) == 0);
    return port;
}

void dpdk_rte_sched(benchmark::State& state) {
    rte_sched_port* port = make_rte_sched();
    traffic load(state.range(0));
    const auto classify = [](rte_mbuf& mbuf, u32 queue) { mbuf.hash.sched.queue_id = queue; };
    // How many packets are inside rte_sched: those it accepted less those it gave back. The drain
    // at the end relies on it to reach zero.
    size_t held = 0;
    // `wanted` may be a burst at most, the size of `out`. Fewer may come, and then the next turn
    // offers fewer.
    const auto dequeue = [&](u32 wanted) {
        rte_mbuf* out[burst];
        const int count = rte_sched_port_dequeue(port, out, wanted);
        load.spare.insert(load.spare.end(), out, out + count);
        held -= count;
    };
    run(state, load, classify, [&](std::span<rte_mbuf*> in, u32 wanted) {
        if (!in.empty()) held += rte_sched_port_enqueue(port, in.data(), in.size());
        if (wanted) dequeue(wanted);
    });
    while (held) dequeue(burst);  // or it would free them to a pool that they are not from
    rte_sched_port_free(port);
}

// The backlogs: none, one packet to 16 queues on average, and one to each queue.
BENCHMARK(fwdplane_tm)->Arg(0)->Arg(4096)->Arg(65536);
BENCHMARK(dpdk_rte_sched)->Arg(0)->Arg(4096)->Arg(65536);

}  // namespace
}  // namespace fwd

int main(int argc, char** argv) {
    // Ordinary memory in place of huge pages, 256 MB of it. Of the command line the EAL sees the
    // program's name alone; the rest is for the benchmark library.
    const char* eal[] = {argv[0],          "--no-huge", "--no-shconf", "--no-pci",
                         "--no-telemetry", "-m",        "256",         "--log-level=4"};
    // Before any benchmark runs, since rte_sched allocates from the EAL's memory.
    FWD_CHECK(rte_eal_init(std::size(eal), const_cast<char**>(eal)) >= 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
}
