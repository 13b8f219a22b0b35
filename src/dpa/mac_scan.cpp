// The process that ages the MAC table. It spreads a round over 30 seconds, by a sleep between the steps that
// it adapts after every round.
#include "dplane/l2/bridge/learning.h"
#include "host/cli.h"
#include "host/process.h"
#include "host/startup.h"
#include "lookup/hash/index_queue.h"

namespace fwd {

namespace {

// All in seconds, the unit that the sleep is given in. The minimum bounds the target that
// scan_once works out, not the time of a step.
constexpr double scan_goal = 30, suspend_min = 50e-6, first_suspend = 100e-6, suspend_while_empty = 10;

// In clock ticks.
struct scan_statistics {
    u64 scan_count = 0, last_scan_ticks = 0;
    // The minimum starts huge so that the first measured call replaces it. Until then, and after a
    // clear, the show command prints this start value.
    u64 min_call_duration = 9'999'999'999, max_call_duration = 0;
} statistics;
// Both describe the last completed round. Like suspend_secs they stand outside statistics, so the
// clear command leaves them and the adaptation alone.
u64 active_ticks, calls_per_scan;
double suspend_secs = first_suspend;

void scan_once() {
    const u64 scan_start = clock_ticks();
    u64 active = 0, calls = 0;
    for (bool end_of_scan = false; !end_of_scan; ++calls) {
        // No sleep comes before the first step, so a round of n calls sleeps n - 1 times. The
        // clock is read after the sleep, which keeps it out of the call's duration.
        if (calls) vlib_process_suspend(suspend_secs);
        const u64 start = clock_ticks();
        end_of_scan = age_mac_indexes();
        const u64 duration = clock_ticks() - start;
        active += duration;
        statistics.min_call_duration = std::min(statistics.min_call_duration, duration);
        statistics.max_call_duration = std::max(statistics.max_call_duration, duration);
    }
    statistics.scan_count++;
    statistics.last_scan_ticks = clock_ticks() - scan_start;
    active_ticks = active;
    calls_per_scan = calls;
    // Spreads what the work leaves of the 30 seconds over the calls, then goes halfway to that
    // target, which damps swings. With 3 s of work in 300 calls the target is 27 / 300 = 0.09 s,
    // and a sleep of 0.0001 s becomes 0.04505 s. Work beyond 30 s makes the quotient negative, and
    // suspend_min takes its place. The loop body runs at least once, so calls is not 0 here.
    suspend_secs =
        (suspend_secs + std::max((scan_goal - double(active) / clock_hz()) / calls, suspend_min)) / 2;
}

void dpa_mac_scan_process() {
    for (;;) l2fib_entries_in_use ? scan_once() : vlib_process_suspend(suspend_while_empty);
}

const process scanner{"dpa-mac_scan-process", dpa_mac_scan_process};

maybe_error show_dpa_mac_scan(unformat_input_t&, cli_output& out) {
    const auto number = [&](std::string_view name, u64 value) { out.line("{:<26}{}", name, value); };
    const auto ticks = [&](std::string_view name, u64 value) {
        out.line("{:<26}{} ({:f} usec)", name, value, value * 1e6 / clock_hz());
    };
    const auto queue = [&](std::string_view name, memaddr_t descriptor) {
        const q_index_q_st& q = index_q_at(descriptor);
        out.line("{:<29}{}", fmt::format("mac entry {}queue size", name), q[queue_f::index_array_size]);
        out.line("{:<29}{}", fmt::format("mac entry {}free count", name), q[queue_f::free_count]);
    };
    number("mac entries in use", l2fib_entries_in_use);
    number("mac scan count", statistics.scan_count);
    number("on-demand mac scan count", 0);  // nothing asks for a scan out of turn
    ticks("scan goal ticks", scan_goal * clock_hz());
    ticks("last scan ticks", statistics.last_scan_ticks);
    ticks("active ticks", active_ticks);
    number("calls per scan", calls_per_scan);
    ticks("min call duration", statistics.min_call_duration);
    ticks("max call duration", statistics.max_call_duration);
    ticks("average call duration", calls_per_scan ? active_ticks / calls_per_scan : 0);
    ticks("suspend per call ticks", suspend_secs * clock_hz());
    number("suspend per call usecs", suspend_secs * 1e6);
    ticks("suspend ticks min", suspend_min * clock_hz());
    out.line("suspend on demand         {:.0f} usec", first_suspend * 1e6);

    // Held to the end of the function, so that a queue's size and free count are read with the
    // workers stopped.
    const barrier_guard workers_stopped;
    queue("", mac_table.hash.index_q_addr);
    queue("bucket ", dplane_hash_infra.bucket_index_q);
    out.line("current 30sec time           {}", mac_clock());
    return {};
}

const cli_command commands[] = {
    {"show dpa mac scan", "show dpa mac scan", show_dpa_mac_scan},
    {"clear dpa mac scan", "clear dpa mac scan", [](auto&, auto&) { return statistics = {}, maybe_error{}; }},
};

}  // namespace

}  // namespace fwd
