// What the statistics process shares with its commands.
#pragma once

#include "npu/env.h"
#include "npu/ports.h"
#include "protocol/bodies.h"

namespace fwd {

struct dpa_dual_stat {
    u64 byte_count, pkt_count;
    bool operator==(const dpa_dual_stat&) const = default;
};

// A single counter summed over every thread, and consecutive pairs summed over the workers.
u64 dpa_sum_single_stat(u32 index);
void dpa_sum_dual_stats(u32 first, std::span<dpa_dual_stat> sums);
u32 num_dual_stats();

// The totals that have been reported. A single counter is a pair without bytes.
struct dpa_stats_export_cache {
    std::array<dpa_port_stat_t, max_ports> port_stats;
    std::span<dpa_dual_stat> global_stats, dual_stats;  // empty until the process is spawned
};
extern dpa_stats_export_cache last_reported_stats;

struct dpa_max_stats_t {
    u64 max_byte_delta, max_pkt_delta;
    u32 byte_index, pkt_index;
};

// A figure of the latest pass, and the highest so far.
struct dpa_pass_figure {
    u64 last, max;
    void note(u64 value) { max = std::max(max, last = value); }
};

// The export's own metrics.
struct dpa_stats_internal {
    bool export_thread_started;
    u32 num_times_cleared;
    u32 num_exports;
    u64 last_export_time;  // wall_clock_ns()
    u32 max_stats_exported;
    u32 ring_buffer_write_failures;
    dpa_pass_figure inactive_burst_ticks, active_burst_ticks, active_period_ticks;
    dpa_pass_figure period_overtime_ticks, period_undertime_ticks, period_timeouts;
    dpa_max_stats_t global, dual;
};
extern dpa_stats_internal internal_stats;

// Spreads each pass over the export period: the process works for a burst and then sleeps until the
// next burst is due. Each pass keeps to a deadline of its own, its start and the period: the bursts are
// due at equal shares of the period, as many as the last pass had, so that a sleep that ran long is made
// up by the sleeps after it, and the next pass starts at the deadline.
class stats_pacer {
public:
    static constexpr double period_seconds = 5;
    static constexpr u32 default_burst_usec = 5;

    bool stats_thread_enable = true;
    // The sleep planned between two bursts follows from the last pass.
    u64 stats_export_period_ticks = 0, active_burst_ticks = 0, inactive_burst_ticks = 0;

    void set_active_burst(u32 usec);

    // These are for the process, and may suspend it.
    void begin_pass();
    void dpa_stats_timeout_if_needed();
    void end_pass();

private:
    u64 spread_ticks() const;  // from the start of a pass to when its last burst is due

    u64 pass_start_ = 0, active_burst_start_time_ = 0;
    u64 current_active_period_ticks_ = 0;
    u64 burst_interval_ = 0;  // from the start of one burst to that of the next; 0 before a pass is known
    u32 bursts_ = 0, planned_bursts_ = 0;
};
extern stats_pacer stats_pacing;

}  // namespace fwd
