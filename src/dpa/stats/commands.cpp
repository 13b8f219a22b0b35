// The commands that show and clear the counters, and those of the export itself, with its telemetry.
#include <cmath>
#include <utility>

#include "base/clock.h"
#include "base/log.h"
#include "dpa/stats/state.h"
#include "host/cli.h"
#include "host/telemetry.h"
#include "host/threads.h"
#include "npu/settings.h"
#include "tables/regions.h"

namespace fwd {
namespace {

maybe_error show_global(unformat_input_t&, cli_output& out) {
    std::array<std::string, NUM_STATIC_STATS_TYPES> rows;
    auto named = hvx_static_stats_data().begin();
    for (u32 index = 0; index < num_static_counters; ++index) {
        const bool has_name = named != hvx_static_stats_data().end() && u32(named->index) == index;
        if (const u64 total = dpa_sum_single_stat(index))
            rows[has_name ? named->type : STATS_STATIC_DEBUG] += fmt::format(
                "{:5}  {:<50}   {:16}\n", index, has_name ? named->string : "<unnamed stat>", total);
        named += has_name;
    }

    constexpr std::pair<hvx_static_stats_type_e, const char*> sections[] = {{STATS_STATIC_DEBUG, "Debug"},
                                                                            {STATS_STATIC_PUNT, "Punt"},
                                                                            {STATS_STATIC_INJECT, "Inject"},
                                                                            {STATS_STATIC_DROP, "Drop"}};
    bool any = false;
    for (const auto& [type, title] : sections)
        if (!rows[type].empty())
            out.print("{}Index  {:<50}              Count\n{:-<76}\n{}", std::exchange(any, true) ? "\n" : "",
                      title, "", rows[type]);
    if (!any) out.line("All counters are 0");
    return {};
}

maybe_error show_dual(unformat_input_t& in, cli_output& out) {
    u32 start = 0, count = 0;
    if (!in.match(start, count)) return in.unknown();
    if (const auto error = in.expect_end()) return error;
    if (u64{start} + count - 1 >= num_dual_stats()) return failure("out of range");

    out.in_pieces([next = start, end = u64{start} + count](cli_output& out) mutable {
        std::array<dpa_dual_stat, 1024> sums;
        while (next < end && !out.piece_full()) {
            const std::span batch = std::span(sums).first(std::min<u64>(sums.size(), end - next));
            dpa_sum_dual_stats(next, batch);
            for (const dpa_dual_stat& sum : batch)
                out.line("{:5} {:16} bytes {:16} packets", next++, sum.byte_count, sum.pkt_count);
        }
        return next < end;
    });
    return {};
}

void show_maxima(std::string_view title, const dpa_max_stats_t& maxima, cli_output& out) {
    out.line("    {}:", title);
    out.line("      Max byte delta:  0x{0:016x} ({0}) Index: {1}", maxima.max_byte_delta, maxima.byte_index);
    out.line("      Max pkt delta:   0x{0:016x} ({0}) Index: {1}", maxima.max_pkt_delta, maxima.pkt_index);
}

// What the export has done, for the command and the telemetry alike.
struct export_figures {
    bool started;
    u32 exports, write_failures, max_stats_exported;
    u64 last_export_time;  // wall_clock_ns(), 0 before the first
    double last_active_usec, max_active_usec;
    u64 last_bursts;
};

export_figures figures_now() {
    const dpa_stats_internal& stats = internal_stats;
    const auto usec = [](u64 ticks) { return ticks * 1e6 / clock_hz(); };
    return {stats.export_thread_started,
            stats.num_exports,
            stats.ring_buffer_write_failures,
            stats.max_stats_exported,
            stats.num_exports ? stats.last_export_time : 0,
            usec(stats.active_period_ticks.last),
            usec(stats.active_period_ticks.max),
            stats.period_timeouts.last};
}

void show_timing(cli_output& out) {
    const dpa_stats_internal& stats = internal_stats;
    const auto usec = [](u64 ticks) { return ticks * 1e6 / clock_hz(); };
    const auto setting = [&](const char* label, u64 ticks) {
        out.line("{:<33}{:f} ticks ({:f} usec)", label, double(ticks), usec(ticks));
    };
    const auto burst = [&](const char* label, u64 ticks) {
        out.line("{:<33}{} ticks ({:f} usec)", label, ticks, usec(ticks));
    };
    const auto period = [&](const char* label, u64 ticks) {
        out.line("{:<33}{:f} usec", label, usec(ticks));
    };

    out.line("\nCPU clocks_per_second:           {:f}", double(clock_hz()));
    setting("stats_export_period(config):", stats_pacing.stats_export_period_ticks);
    setting("active_burst_ticks(config):", stats_pacing.active_burst_ticks);
    setting("inactive_burst:", stats_pacing.inactive_burst_ticks);
    burst("max_inactive_burst:", stats.inactive_burst_ticks.max);
    burst("max_active_burst:", stats.active_burst_ticks.max);
    period("max_active_period:", stats.active_period_ticks.max);
    period("max_period_overtime:", stats.period_overtime_ticks.max);
    period("max_period_undertime:", stats.period_undertime_ticks.max);
    out.line("max_period_timeouts:             {}\n\n", stats.period_timeouts.max);
    period("last_period_overtime:", stats.period_overtime_ticks.last);
    period("last_period_undertime:", stats.period_undertime_ticks.last);
    out.line("{:<33}{:f} usec", "last_active_period:", figures_now().last_active_usec);
    out.line("last_period_timeouts:            {}", stats.period_timeouts.last);
}

maybe_error show_internal(unformat_input_t&, cli_output& out) {
    const dpa_stats_internal& stats = internal_stats;
    const auto& cache = last_reported_stats;
    out.line("Internal stats export metrics:");
    out.line("  Num stats:");
    out.line("    Singles:           {}", num_static_counters);
    out.line("    Dual:              {}", num_dual_stats());
    out.line("  Mem Usage:");
    out.line("    Cache:             {} MB",
             (cache.global_stats.size_bytes() + cache.dual_stats.size_bytes()) >> 20);
    out.line("    Per Core:          {} MB",
             region_phys_size(HVX_RGN_STATS_STATIC, plane_settings.lite_mode) >> 20);
    out.line("    Num Cores:         {}\n\n", worker_envs().size());
    const export_figures figures = figures_now();
    out.line("  Thread spawned:      {}", figures.started ? "Yes" : "No");
    out.line("  Number of clears:    {}", stats.num_times_cleared);
    out.line("  Number of exports:   {}", figures.exports);
    out.line("  Last export time:    {}",
             figures.exports ? time_of_day_text(figures.last_export_time) : "Never");
    out.line("  Max stats exported:  {}", figures.max_stats_exported);
    // Neither summing the counters nor taking a whole message from a ring can fail.
    out.line("  Collection failures: 0");
    out.line("  Export failures:     0");
    out.line("  Write failures:      {}", figures.write_failures);
    out.line("  Max Deltas:");
    show_maxima("Global", stats.global, out);
    show_maxima("Dual", stats.dual, out);
    show_timing(out);
    return {};
}

maybe_error clear_global(unformat_input_t&, cli_output&) {
    ++internal_stats.num_times_cleared;
    log_info("Clearing global stats\n");

    // A worker in the middle of counting would write the old total back.
    const barrier_guard workers_stopped;
    for (u32 index = 0; index < num_static_counters; ++index) {
        dpa_env()->stats.single[index].set(0);
        for (const env_t worker : worker_envs()) worker->stats.single[index].set(0);
    }
    for (dpa_dual_stat& cached : last_reported_stats.global_stats) cached = {};
    return {};
}

maybe_error clear_internal(unformat_input_t&, cli_output&) {
    internal_stats = {.export_thread_started = internal_stats.export_thread_started};
    return {};
}

maybe_error test_stat_thread(unformat_input_t& in, cli_output&) {
    if (in.match("on")) {
        if (const auto error = in.expect_end()) return error;
        stats_pacing.stats_thread_enable = true;
    } else if (in.match("off")) {
        if (const auto error = in.expect_end()) return error;
        stats_pacing.stats_thread_enable = false;
    } else if (in.match("active_burst_usec")) {
        u32 usec = 0;
        if (!in.match(usec)) return in.unknown();
        if (const auto error = in.expect_end()) return error;
        stats_pacing.set_active_burst(usec);
    } else if (in.match("defaults")) {
        if (const auto error = in.expect_end()) return error;
        stats_pacing.set_active_burst(stats_pacer::default_burst_usec);
        stats_pacing.stats_thread_enable = true;
    } else {
        return failure(
            "{}\nUsage: \n  test dpa stat-thread <on|off>\n  test dpa stat-thread active_burst_usec <value>\n"
            "  test dpa stat-thread defaults\n",
            *in.unknown());
    }
    return {};
}

const telemetry_endpoint export_endpoint{
    "/fwdplane/stats_export",
    "The statistics export: passes, the last one's time and length, as show dpa stat internal",
    [](telemetry_dict& out, std::string_view) {
        const export_figures figures = figures_now();
        out.add("running", figures.started);
        out.add("exports", u64{figures.exports});
        out.add("last_export_time_ns", figures.last_export_time);
        out.add("last_active_usec", u64(std::llround(figures.last_active_usec)));
        out.add("max_active_usec", u64(std::llround(figures.max_active_usec)));
        out.add("last_bursts", figures.last_bursts);
        out.add("max_stats_exported", u64{figures.max_stats_exported});
        out.add("write_failures", u64{figures.write_failures});
        return maybe_error{};
    }};

const cli_command commands[] = {
    {"show dpa stat global", "show dpa stat global", show_global},
    {"show dpa stat dual", "show dpa stat dual <start> <count>", show_dual},
    {"show dpa stat internal", "show dpa stat internal", show_internal},
    {"clear dpa stat global", "clear dpa stat global", clear_global},
    {"clear dpa stat internal", "clear dpa stat internal", clear_internal},
    {"test dpa stat-thread", "test dpa stat-thread <on|off|defaults|active_burst_usec <value>>",
     test_stat_thread},
};

}  // namespace
}  // namespace fwd
