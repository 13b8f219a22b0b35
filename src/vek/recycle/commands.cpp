// The commands of the recycle queues, and their telemetry. While traffic flows their figures are approximate.
#include <utility>

#include <fmt/format.h>

#include "base/clock.h"
#include "host/cli.h"
#include "host/telemetry.h"
#include "npu/thread_layout.h"
#include "vek/recycle/queues.h"

namespace fwd {

namespace {

using columns = std::array<u32, 2 * recycle_priorities>;

// Where the rates count from.
double show_re_last_time;
columns show_re_last_totals;

// For a debugger to read: no feature forces recycling.
struct {
    i32 count;
    u32 ord, priority;
} dbg_recycle;

// Calls `row(thread, its name, one figure of each of its queues)` for every worker.
void for_each_worker(u32 recycle_worker_st::queue_figures::*figure, auto row) {
    // The walk stops at the first thread that is not a worker, so it relies on the workers'
    // indices being consecutive.
    for (u32 thread = config.first_worker_thread; config.workers().contains(thread); ++thread) {
        columns values;
        // The member pointer serves as the operation: it picks the same figure out of each of the
        // eight queues, local ones first.
        std::ranges::transform(recycle_worker(thread).figures(), values.begin(), figure);
        row(thread, vlib_worker_threads()[thread].name, values);
    }
}

maybe_error show_enqueue(unformat_input_t&, cli_output& out) {
    out.line("Number of enqueues to recycle queues");
    out.line(
        " Id      Thread         L0         L1         L2         L3         R0         R1         R2        "
        " R3");
    // The rates start at zero and are printed so when no time has passed since the last reading.
    columns totals{}, rates{};
    for_each_worker(&recycle_worker_st::queue_figures::enqueued,
                    [&](u32 id, auto& name, const columns& values) {
                        // The width in the braces applies to each joined value, which keeps the
                        // eight figures under their headings.
                        out.line("{:3} {:>12} {:10}", id, name, fmt::join(values, " "));
                        std::ranges::transform(totals, values, totals.begin(), std::plus{});
                    });

    // The exchange makes this call the start of the next interval. Before any earlier call or
    // clear the stored time is zero, so the first interval is the whole clock reading.
    const double now = clock_seconds(), elapsed = now - std::exchange(show_re_last_time, now);
    // The test of elapsed avoids a division by zero. A total that went from 2,000,000 to 5,000,000
    // in 2 seconds gives 3,000,000 / 2 / 1000 = 1500 Kpps; the fraction is cut off on the way into
    // a u32. The subtraction is unsigned, so it stays right when a total wraps once.
    for (size_t i = 0; i < rates.size() && elapsed > 0; ++i)
        rates[i] = (totals[i] - show_re_last_totals[i]) / elapsed / 1000;
    // Replaced only after the rates have been worked out from the old totals.
    show_re_last_totals = totals;
    out.line("Total           {:10}", fmt::join(totals, " "));
    out.line("Rate (Kpps)     {:10}", fmt::join(rates, " "));
    return {};
}

maybe_error show_queue(unformat_input_t&, cli_output& out) {
    out.line("Number of packets on recycle queues");
    out.line(" Id      Thread     L0   L1   L2   L3   R0   R1   R2   R3");
    for_each_worker(&recycle_worker_st::queue_figures::waiting,
                    [&](u32 id, auto& name, const columns& values) {
                        out.line("{:3} {:>12}   {:4}", id, name, fmt::join(values, " "));
                    });
    return {};
}

// Each worker's queues, by the names of the commands' columns: L0 to L3 its own, R0 to R3 the rings that the
// other workers fill.
maybe_error recycle_telemetry(telemetry_dict& out, std::string_view) {
    using figures = recycle_worker_st::queue_figures;
    constexpr std::pair<const char*, u32 figures::*> shown[] = {{"waiting", &figures::waiting},
                                                                {"enqueued", &figures::enqueued}};
    for (const auto& [title, figure] : shown) {
        telemetry_dict of_figure = out.dict(title);
        for_each_worker(figure, [&](u32, auto& name, const columns& values) {
            telemetry_dict row = of_figure.dict(name);
            // The first four values are the local queues and the rest the rings, so n = 5 is named
            // R1.
            for (size_t n = 0; n < values.size(); n++)
                row.add(fmt::format("{}{}", n < recycle_priorities ? 'L' : 'R', n % recycle_priorities),
                        u64{values[n]});
        });
    }
    return {};
}

const telemetry_endpoint recycle_endpoint{
    "/fwdplane/recycle",
    "Packets waiting on and put on each worker's recycle queues, as show dpa recycle has them",
    recycle_telemetry};

maybe_error clear_enqueue(unformat_input_t&, cli_output&) {
    for (u32 thread = config.first_worker_thread; config.workers().contains(thread); ++thread)
        recycle_worker(thread).clear_counters();
    // The time and totals must be reset along with the counters: against the old totals, the next
    // unsigned difference would wrap to a huge rate.
    show_re_last_time = clock_seconds();
    show_re_last_totals = {};
    return {};
}

maybe_error test_recycle(unformat_input_t& in, cli_output& out) {
    // A copy, so that input refused further down leaves the stored values as they were. The
    // arguments are positional: a priority is looked for only after an ordinal.
    auto [count, ord, priority] = dbg_recycle;
    if (!in.match(count)) return in.unknown();
    const bool with_ord = in.match(ord), with_priority = with_ord && in.match(priority);
    if (const auto error = in.expect_end()) return error;
    // An ordinal of 300 is stored and reported as 255.
    if (with_ord) ord = std::min(ord, 255U);
    dbg_recycle = {count, ord, priority};
    if (with_priority)
        out.line("Recycling packets {} times with ord {} and priority {}", count, ord, priority);
    else if (with_ord)
        out.line("Recycling packets {} times with ord {} ", count, ord);
    else
        out.line("Recycling packets {} times", count);
    return {};
}

const cli_command commands[] = {
    {"show dpa recycle enqueue", "show dpa recycle enqueue", show_enqueue},
    {"show dpa recycle queue", "show dpa recycle queue", show_queue},
    {"clear dpa recycle enqueue", "clear dpa recycle enqueue", clear_enqueue},
    {"test dpa recycle", " N recycles to force per packet [ordinal [priority]]", test_recycle},
};

}  // namespace

}  // namespace fwd
