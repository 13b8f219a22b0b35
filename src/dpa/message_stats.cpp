/*
 * Keeps totals and rates of messages in one table, with a slot per direction and type. Counting
 * adds a message both to a total and to an increment. The rate step turns the increments into
 * rates and zeroes them, while the totals run on until they are cleared. The report reads the
 * totals as they stand beside the rates of the last completed interval, so the two can cover
 * different times.
 */
#include "dpa/message_stats.h"

#include <utility>

#include <fmt/core.h>

#include "base/clock.h"

namespace fwd {

namespace {

constexpr u64 rate_interval_usec = 10'000'000;
// One past the last named type. The table has this extra slot for numbers that have no name.
constexpr u32 out_of_range_slot = std::size(msg_type_str);

struct dpa_msg_stats_t {
    u32 total_count, incr_count;
    u64 total_bytes, incr_bytes;
    float pps, Bps;
};

std::array<std::array<dpa_msg_stats_t, out_of_range_slot + 1>, 2> dpa_msg_stats;
u64 pps_cycle_init_time;

// The widths and the four spaces add up to 94, the length of the rules in the report.
std::string stats_line(std::string_view name, const dpa_msg_stats_t& stats) {
    return fmt::format("{:<40} {:12} {:10.2f} {:16} {:12.2f}\n", name, stats.total_count, stats.pps,
                       stats.total_bytes, stats.Bps);
}

}  // namespace

void dpa_count_msg_stats(const dpa_msg_view& msg, dpa_msg_dir_e dir) {
    dpa_msg_stats_t& stats = dpa_msg_stats[dir][std::min<u32>(msg.type, out_of_range_slot)];
    const size_t bytes = sizeof(dpa_msg_hdr_t) + msg.data.size();
    ++stats.total_count;
    ++stats.incr_count;
    stats.total_bytes += bytes;
    stats.incr_bytes += bytes;
}

void dpa_compute_msg_rate() {
    const u64 elapsed = clock_usec() - pps_cycle_init_time;
    if (elapsed < rate_interval_usec) return;
    for (auto& row : dpa_msg_stats) {
        for (dpa_msg_stats_t& stats : row) {
            // Reading an increment also zeroes it for the next interval. 500 messages in
            // 10,000,000 usec give 500 / 10,000,000 * 1e6 = 50 per second.
            stats.pps = float(std::exchange(stats.incr_count, 0)) / elapsed * 1e6f;
            stats.Bps = float(std::exchange(stats.incr_bytes, 0)) / elapsed * 1e6f;
        }
    }
    // Moves the start to the time read above, so that the time the loop takes counts towards the
    // next interval.
    pps_cycle_init_time += elapsed;
}

void dpa_clear_msg_stats() {
    dpa_msg_stats = {};
    pps_cycle_init_time = clock_usec();
}

std::string dpa_display_msg_stats() {
    std::string text;
    for (const dpa_msg_dir_e dir : {DPA_MSG_RX, DPA_MSG_TX}) {
        text += fmt::format("\n{} message stats:\n{:<40} {:>12} {:>10} {:>16} {:>12}\n{:=<94}\n",
                            direction_name(dir), "Message", "Count", "Rate(pps)", "Bytes", "Rate(Bps)", "");
        dpa_msg_stats_t sum{};
        for (u32 slot = 0; slot <= out_of_range_slot; ++slot) {
            const dpa_msg_stats_t& stats = dpa_msg_stats[dir][slot];
            if (stats.total_count == 0) continue;
            text += stats_line(slot < out_of_range_slot ? msg_type_str[slot] : "Out of range type", stats);
            sum.total_count += stats.total_count;
            sum.total_bytes += stats.total_bytes;
            sum.pps += stats.pps;
            sum.Bps += stats.Bps;
        }
        text += fmt::format("{:.<94}\n", "") + stats_line("TOTAL", sum);
    }
    return text;
}

}  // namespace fwd
