#include "dpa/stats/state.h"

#include "base/clock.h"
#include "host/process.h"

namespace fwd {

dpa_stats_export_cache last_reported_stats;
dpa_stats_internal internal_stats;
stats_pacer stats_pacing;

u64 dpa_sum_single_stat(u32 index) {
    u64 sum = dpa_env()->stats.single[index];
    for (const env_t worker : worker_envs()) sum += worker->stats.single[index];
    return sum;
}

void dpa_sum_dual_stats(u32 first, std::span<dpa_dual_stat> sums) {
    std::fill(sums.begin(), sums.end(), dpa_dual_stat{});
    for (const env_t worker : worker_envs()) {
        const dual_64b_stats_st* pair = worker->stats.dual.subspan(first, sums.size()).data();
        for (dpa_dual_stat& sum : sums) {
            sum.byte_count += pair->byte_count;
            sum.pkt_count += pair++->pkt_count;
        }
    }
}

u32 num_dual_stats() { return worker_envs().empty() ? 0 : worker_envs().front()->stats.dual.size(); }

namespace {

constexpr u32 shortest_sleep_usec = 10;

u64 ticks_of(u64 usec) { return usec * (clock_hz() / 1e6); }
void sleep_ticks(u64 ticks) { vlib_process_suspend(double(ticks) / clock_hz()); }

}  // namespace

// Sleeps that were fitted to bursts of another length start afresh.
void stats_pacer::set_active_burst(u32 usec) {
    stats_export_period_ticks = period_seconds * clock_hz();
    active_burst_ticks = ticks_of(usec);
    inactive_burst_ticks = ticks_of(shortest_sleep_usec);
}

void stats_pacer::begin_pass() {
    while (!stats_thread_enable) vlib_process_suspend(period_seconds);
    pass_start_ = active_burst_start_time_ = clock_ticks();
    current_active_period_ticks_ = 0;
    bursts_ = 1;
}

void stats_pacer::dpa_stats_timeout_if_needed() {
    const u64 elapsed = clock_ticks() - active_burst_start_time_;
    if (elapsed <= active_burst_ticks) return;
    ++bursts_;
    current_active_period_ticks_ += elapsed;
    internal_stats.active_burst_ticks.note(elapsed);
    sleep_ticks(inactive_burst_ticks);
    active_burst_start_time_ = clock_ticks();
}

// Half of the error is corrected each time. Until the sleeps have grown to fill the period, what is
// left of it is slept at the end.
void stats_pacer::end_pass() {
    internal_stats.period_timeouts.note(bursts_);
    internal_stats.active_period_ticks.note(current_active_period_ticks_);

    const u64 duration = clock_ticks() - pass_start_;
    if (duration >= stats_export_period_ticks) {
        const u64 overtime = duration - stats_export_period_ticks;
        internal_stats.period_overtime_ticks.note(overtime);
        inactive_burst_ticks -=
            std::min(overtime / bursts_ / 2, inactive_burst_ticks - ticks_of(shortest_sleep_usec));
        return;
    }
    const u64 undertime = stats_export_period_ticks - duration;
    internal_stats.period_undertime_ticks.note(undertime);
    inactive_burst_ticks += undertime / bursts_ / 2;
    internal_stats.inactive_burst_ticks.note(inactive_burst_ticks);
    sleep_ticks(undertime);
}

}  // namespace fwd
