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
        const dual_64b_stats_st* pair = worker->stats.dual.get().subspan(first, sums.size()).data();
        for (dpa_dual_stat& sum : sums) {
            sum.byte_count += pair->byte_count;
            sum.pkt_count += pair++->pkt_count;
        }
    }
}

u32 num_dual_stats() { return worker_envs().empty() ? 0 : worker_envs().front()->stats.dual.size(); }

namespace {

constexpr u32 shortest_sleep_usec = 10;
// The last bursts are due this much before the deadline, so that a late one still ends the pass in time
// and its records reach the control plane within two periods of what they count.
constexpr double reserve_share = 0.1;

u64 ticks_of(u64 usec) { return usec * (clock_hz() / 1e6); }
void sleep_ticks(u64 ticks) { vlib_process_suspend(double(ticks) / clock_hz()); }

}  // namespace

// A new length of burst makes a new plan: the rest of this pass takes the shortest sleeps, and the next
// is spread by its count of bursts.
void stats_pacer::set_active_burst(u32 usec) {
    stats_export_period_ticks = period_seconds * clock_hz();
    active_burst_ticks = ticks_of(usec);
    inactive_burst_ticks = ticks_of(shortest_sleep_usec);
    planned_bursts_ = 0;
    burst_interval_ = 0;
}

u64 stats_pacer::spread_ticks() const { return stats_export_period_ticks * (1 - reserve_share); }

void stats_pacer::begin_pass() {
    while (!stats_thread_enable) vlib_process_suspend(period_seconds);
    pass_start_ = active_burst_start_time_ = clock_ticks();
    current_active_period_ticks_ = 0;
    bursts_ = 1;
    burst_interval_ = planned_bursts_ > 1 ? spread_ticks() / planned_bursts_ : 0;
}

// A burst that finds itself more than one interval behind goes on at once: each burst then moves the
// plan on by an interval, so the main thread is held for a few bursts at most, and a pass on a core that
// another process keeps busy, where every sleep costs a turn of the scheduler, still ends in time.
void stats_pacer::dpa_stats_timeout_if_needed() {
    const u64 now = clock_ticks(), elapsed = now - active_burst_start_time_;
    if (elapsed <= active_burst_ticks) return;
    current_active_period_ticks_ += elapsed;
    internal_stats.active_burst_ticks.note(elapsed);
    const u64 due = pass_start_ + u64(std::min(bursts_++, planned_bursts_)) * burst_interval_;
    if (now <= due + burst_interval_ || burst_interval_ == 0) {
        const u64 sleep = std::max(due > now ? due - now : 0, ticks_of(shortest_sleep_usec));
        internal_stats.inactive_burst_ticks.note(sleep);
        sleep_ticks(sleep);
    }
    active_burst_start_time_ = clock_ticks();
}

// What is left of the period is slept at the end.
void stats_pacer::end_pass() {
    current_active_period_ticks_ += clock_ticks() - active_burst_start_time_;  // the last burst
    internal_stats.period_timeouts.note(bursts_);
    internal_stats.active_period_ticks.note(current_active_period_ticks_);
    planned_bursts_ = bursts_;
    const u64 busy = current_active_period_ticks_ / bursts_;
    const u64 interval = spread_ticks() / bursts_;
    inactive_burst_ticks = std::max(interval > busy ? interval - busy : 0, ticks_of(shortest_sleep_usec));

    const u64 duration = clock_ticks() - pass_start_;
    if (duration >= stats_export_period_ticks) {
        internal_stats.period_overtime_ticks.note(duration - stats_export_period_ticks);
        return;
    }
    const u64 undertime = stats_export_period_ticks - duration;
    internal_stats.period_undertime_ticks.note(undertime);
    sleep_ticks(undertime);
}

}  // namespace fwd
