/*
 * Compares fresh counter sums with the totals last reported and queues each difference as a
 * record. A pass sends the port counters first, in one message to a ring of their own; global
 * counters and pairs then share messages, which go out when full and once more at the end. A
 * pair's cached total moves on as its record is appended and is moved back if the ring refuses the
 * message, while port totals are stored only after the ring has taken theirs.
 * dpa_spawn_stats_thread must set up cache and pacer before the process starts, since the first
 * pass uses both.
 */
#include "dpa/stats/export.h"

#include <utility>

#include "base/clock.h"
#include "base/pages.h"
#include "dpa/ports/ports.h"
#include "dpa/ring_buffer.h"
#include "dpa/stats/state.h"
#include "host/process.h"

namespace fwd {
namespace {

constexpr u32 singles_per_step = 16;
constexpr u32 duals_per_step = 512;

ring_buffer_t stats_ring_buffer(10 * sizeof(dpa_msg_t));
// Sized for one message with a record for every possible port, so a full-sized message still
// waiting makes the next one fail.
ring_buffer_t nic_stats_ring_buffer(sizeof(dpa_msg_hdr_t) + sizeof(dpa_nic_stats_t) +
                                    max_ports * sizeof(dpa_per_port_stats_t));

// Time stamps follow the wall clock as it was at the start, and do not jump with it.
u64 timestamp_base_ms;
double f_base_time;

// Adds the milliseconds since dpa_init_stats to the base taken there: with a base of 1,000,000 and
// 2.5 seconds elapsed, the stamp is 1,002,500.
u64 dpa_stats_get_timestamp() { return timestamp_base_ms + u64((clock_seconds() - f_base_time) * 1000); }

bool queue_message(ring_buffer_t& ring, const dpa_msg_t& message) {
    const rb_retval_e result = ring.write(message.bytes());
    if (result == RB_OK) return true;
    ++internal_stats.ring_buffer_write_failures;
    log_error("Error: stats ring buffer write returned {:#x} for write of {} bytes\n", u32(result),
              message.hdr.msg_data_len);
    return false;
}

// A ring holds only whole messages.
bool dequeue_message(ring_buffer_t& ring, dpa_msg_t& tx) {
    // The header goes first because its msg_data_len tells how many bytes of the ring belong to
    // this message.
    if (ring.read(writable_bytes_of(tx.hdr)) == 0) return false;
    ring.read({tx.msg_data, tx.hdr.msg_data_len});
    return true;
}

dpa_port_stat_t read_port_stats(u32 port) {
    const interface_stats host = dpdk_get_hw_interface_stats(port_maps.port_index_to_hw_if_index[port]);
    return {.input_packets = host.ipackets,
            .input_bytes = host.ibytes,
            .input_missed = host.imissed,
            .input_errors = host.ierrors,
            .input_nobuf = host.rx_nombuf,
            .output_packets = host.opackets,
            .output_bytes = host.obytes,
            .output_errors = host.oerrors};
}

// One pass over all counters. The cache moves on only as far as the rings take the messages.
class export_pass {
public:
    void run() {
        dpa_export_nic_stats();
        begin_message();
        dpa_export_global_stats();
        dpa_export_dual_stats();
        dpa_flush_stats_record();

        internal_stats.last_export_time = wall_clock_ns();
        ++internal_stats.num_exports;
        internal_stats.max_stats_exported = std::max(internal_stats.max_stats_exported, total_reported_);
    }

private:
    void dpa_export_nic_stats() {
        auto totals = last_reported_stats.port_stats;
        dpa_nic_stats_t head{};
        // Puts the head down with a count of zero to reserve its place before the records; update
        // overwrites it once the count is known.
        message_.put(DPA_NIC_STATS, head);
        for (u32 port = 0; port < dpa_port_count(); ++port) {
            if (!dpa_port_interface(port)) continue;
            const dpa_port_stat_t now = read_port_stats(port), before = std::exchange(totals[port], now);
            if (now == before) continue;
            message_.append(
                bytes_of(dpa_per_port_stats_t{combine_port_stats(now, before, std::minus{}), port}));
            ++head.num_stats;
        }
        if (head.num_stats == 0) return;
        message_.update(head);
        log_debug(debug_area::stats, "Performing a NIC stats export, num: {}\n", head.num_stats);
        if (queue_message(nic_stats_ring_buffer, message_)) last_reported_stats.port_stats = totals;
    }

    void dpa_export_global_stats() {
        for (u32 index = 0; index < num_static_counters; ++index) {
            const dpa_dual_stat sum{.pkt_count = dpa_sum_single_stat(index)};
            dpa_dual_stat& cached = last_reported_stats.global_stats[index];
            if (cached.pkt_count > sum.pkt_count)
                log_error("Global stat {} wrap, cache: {} new_value: {}\n", index, cached.pkt_count,
                          sum.pkt_count);
            if (sum != cached) dpa_add_stats_record(index, sum, cached, internal_stats.global);
            if (index % singles_per_step == 0) stats_pacing.dpa_stats_timeout_if_needed();
        }
    }

    void dpa_export_dual_stats() {
        std::array<dpa_dual_stat, duals_per_step> sums;
        // Each step sums and compares a full 512 pairs, so the size of dual_stats has to be a
        // multiple of duals_per_step.
        for (u32 first = 0; first < last_reported_stats.dual_stats.size(); first += duals_per_step) {
            dpa_sum_dual_stats(first, sums);
            // Most counters belong to nothing, so most steps end here.
            if (std::memcmp(sums.data(), &last_reported_stats.dual_stats[first], sizeof sums) != 0)
                for (u32 i = 0; i < duals_per_step; ++i) export_pair(first + i, sums[i]);
            // The pause comes between steps, when sums is used up; the next step sums afresh and
            // so reports no figures from before a sleep.
            stats_pacing.dpa_stats_timeout_if_needed();
        }
    }

    void export_pair(u32 index, dpa_dual_stat sum) {
        dpa_dual_stat& cached = last_reported_stats.dual_stats[index];
        if (cached.pkt_count > sum.pkt_count)
            log_error("Dynamic stat {} pkt wrap, cache: {} new_value: {}\n", index, cached.pkt_count,
                      sum.pkt_count);
        if (cached.byte_count > sum.byte_count)
            log_error("Dynamic stat {} byte wrap, cache: {} new_value: {}\n", index, cached.byte_count,
                      sum.byte_count);
        if (sum != cached) dpa_add_stats_record(index, sum, cached, internal_stats.dual);
    }

    void dpa_add_stats_record(u32 index, dpa_dual_stat sum, dpa_dual_stat& cached, dpa_max_stats_t& maxima) {
        // Unsigned subtraction also holds for a counter that fell: from 100 to 40 gives 2^64 - 60,
        // which added to 100 modulo 2^64 is 40 again.
        const u64 bytes = sum.byte_count - cached.byte_count, packets = sum.pkt_count - cached.pkt_count;
        message_.append(bytes_of(dpa_dual_sub_stat_t{index, dpa_stats_get_timestamp(), bytes, packets}));
        cached = sum;
        // Remembering the address of the cache entry lets a refused message be undone; entry i
        // here must belong to record i of the message.
        reported_.push_back(&cached);

        if (bytes > maxima.max_byte_delta) maxima.max_byte_delta = bytes, maxima.byte_index = index;
        if (packets > maxima.max_pkt_delta) maxima.max_pkt_delta = packets, maxima.pkt_index = index;
        // Flushing here, after the cache and reported_ are updated, keeps the rule that there is
        // room for one more record on entry, so append needs no check.
        if (message_.room() < sizeof(dpa_dual_sub_stat_t)) dpa_flush_stats_record();
    }

    void dpa_flush_stats_record() {
        if (reported_.empty()) return;
        message_.update(dpa_dual_stats_t{u32(reported_.size())});
        if (debug_on(debug_area::stats)) print_dual_stat_buffer();
        if (queue_message(stats_ring_buffer, message_))
            total_reported_ += reported_.size();
        else
            take_back_records();
        // Needed after success and failure alike: the old records and their cache pointers must
        // not be counted or taken back again.
        begin_message();
    }

    void take_back_records() {
        // Subtracting each delta restores the old total. Say a counter went from 100 to 130: the
        // refused record holds 30, the cache returns to 100, and a later pass that finds 150
        // reports 50.
        for (u32 i = 0; const auto record = record_at(i); ++i) {
            reported_[i]->byte_count -= record->bytes;
            reported_[i]->pkt_count -= record->packets;
        }
    }

    void print_dual_stat_buffer() const {
        const u32 length = message_.hdr.msg_data_len;
        log_debug(debug_area::stats, "Performing a dual export, size: {}\n", length);
        log_debug(debug_area::stats, "DUAL STATS EXPORT:\n");
        log_debug(debug_area::stats, "  HDR: type: {:3} length: {}\n", u32(message_.hdr.msg_type), length);
        log_debug(debug_area::stats, "  MSG:\n");
        for (u32 i = 0; const auto record = record_at(i); ++i)
            log_debug(debug_area::stats, "     Index [{:6}]: pkts: {:5} bytes: {:8}\n", record->index,
                      record->packets, record->bytes);
    }

    void begin_message() {
        message_.put(DPA_DUAL_STATS, dpa_dual_stats_t{});
        reported_.clear();
    }
    std::optional<dpa_dual_sub_stat_t> record_at(u32 i) const {
        return message_.view().item<dpa_dual_stats_t, dpa_dual_sub_stat_t>(i);
    }

    dpa_msg_t message_;
    std::vector<dpa_dual_stat*> reported_;  // the cache entry of each record in the message
    u32 total_reported_ = 0;
};

void vlib_stats_process() {
    for (;;) {
        stats_pacing.begin_pass();
        // A new object for each pass starts with no records and a zero total, and keeps the
        // message buffer off the process's stack.
        std::make_unique<export_pass>()->run();
        stats_pacing.end_pass();
    }
}

}  // namespace

void dpa_init_stats() {
    // The process, once spawned, runs on.
    internal_stats = {.export_thread_started = internal_stats.export_thread_started};
    timestamp_base_ms = wall_clock_ns() / 1'000'000;
    f_base_time = clock_seconds();
}

bool dpa_spawn_stats_thread() {
    // Pages of counters that never move are never written, and so cost nothing.
    const bytes_span pages = map_pages((num_static_counters + num_dual_stats()) * sizeof(dpa_dual_stat));
    if (pages.empty()) {
        log_error("Error: unable to allocate stats export cache\n");
        return false;
    }
    auto* const cache = reinterpret_cast<dpa_dual_stat*>(pages.data());
    // One mapping serves both: the first num_static_counters entries hold the global totals and
    // the pairs follow, which is why the size above is the sum of the two counts.
    last_reported_stats.global_stats = {cache, num_static_counters};
    last_reported_stats.dual_stats = {cache + num_static_counters, num_dual_stats()};
    // Gives the pacer its period in ticks, which is zero until now; a pass begun before would have
    // no time to spread over.
    stats_pacing.set_active_burst(stats_pacer::default_burst_usec);

    log_info("registering vlib_stats_process\n");
    static const process exporter{"vlib-stats-process", vlib_stats_process};
    internal_stats.export_thread_started = true;
    log_info("Stats export vlib process created successfully\n");
    return true;
}

bool dpa_handle_nic_stats_export_ring_buffer(dpa_msg_t& tx) {
    return dequeue_message(nic_stats_ring_buffer, tx);
}

bool dpa_handle_stats_export_ring_buffer(dpa_msg_t& tx) { return dequeue_message(stats_ring_buffer, tx); }

}  // namespace fwd
