/*
 * Decides, loop by loop, whether the calling thread should nap. Two judges, the graph's packet
 * window and the count of packets received, reduce a loop to work or no work for pace(), which
 * keeps the thread's record in idle_core_info. The node applies the graph judge on threads other
 * than thread 0, and the CLI commands print the sleeps, change the threshold or clear the counts.
 */
#include "vek/threads/idle.h"

#include <ctime>
#include <utility>

#include "base/clock.h"
#include "host/cli.h"

namespace fwd {

idle_core_t idle_core_info[max_threads];

void idle_core_t::wake() {
    consec_no_work.set(0);
    is_sleeping.set(0);
}

void idle_core_t::pace(bool has_work) {
    constexpr u64 loops_before_timing = 1024;
    if (has_work) return wake();

    const u64 idle_loops = consec_no_work;
    consec_no_work += 1;
    // The counter is read before it is incremented, so the 1025th idle loop in a row sees 1024 and
    // starts the timing, and the 1026th is the first that can sleep. Until then the clock is not
    // compared, which keeps short gaps cheap.
    if (idle_loops == loops_before_timing) start_time = clock_ticks();
    if (idle_loops <= loops_before_timing || clock_ticks() - start_time < threshold) return;

    is_sleeping.set(1);
    sleeps += 1;
    constexpr timespec nap{.tv_nsec = 100};
    nanosleep(&nap, nullptr);
}

void pace_by_graph(const vlib_main_t& vm) {
    // An average above one packet per node call counts as work: 11 vectors in 10 calls do, 10 in
    // 10 do not.
    idle_core_info[vm.thread_index].pace(vm.window.vectors > vm.window.node_calls);
}

void pace_by_received(vlib_main_t& vm) {
    idle_core_t& idle = idle_core_info[vm.thread_index];
    const u64 received = vm.aggregate_rx_packets;
    idle.pace(received - std::exchange(idle.last_count, received) > 1);
}

namespace {

void set_idle_threshold(u32 seconds) {
    for (idle_core_t& idle : idle_core_info) idle.threshold.set(seconds * clock_hz());
}

// The main thread has the agent's sockets to wait on, and paces itself by those.
u32 idle_core(vlib_node_runtime_t& node) {
    if (node.vm().thread_index == 0)
        node.set_polling(false);
    else
        pace_by_graph(node.vm());
    return 0;
}

const graph_node idle_core_node{{.name = "idle-core", .poll = idle_core}};

maybe_error dpa_show_thread_idle(unformat_input_t&, cli_output& out) {
    for (u32 thread = 0; const vlib_worker_thread_t& worker : vlib_worker_threads()) {
        const idle_core_t& idle = idle_core_info[thread];
        out.line("Thread {:3} {:>12} : {:16} sleeps   is_sleeping {}", thread++, worker.name,
                 u64{idle.sleeps}, u64{idle.is_sleeping});
    }
    return {};
}

maybe_error dpa_test_thread_idle(unformat_input_t& in, cli_output&) {
    u32 seconds = 0;
    if (!in.match(seconds)) return in.unknown();
    // Checked before the change, so trailing words leave the old thresholds in force.
    if (const auto error = in.expect_end()) return error;
    set_idle_threshold(seconds);
    return {};
}

maybe_error dpa_clear_thread_idle(unformat_input_t&, cli_output&) {
    for (idle_core_t& idle : idle_core_info) idle.sleeps.set(0);
    return {};
}

const cli_command commands[] = {
    {"show dpa thread idle", "show dpa thread idle", dpa_show_thread_idle},
    {"test dpa thread idle", "test dpa thread idle <seconds>", dpa_test_thread_idle},
    {"clear dpa thread idle", "clear dpa thread idle", dpa_clear_thread_idle},
};

}  // namespace

void idle_core_init() { set_idle_threshold(300); }

}  // namespace fwd
