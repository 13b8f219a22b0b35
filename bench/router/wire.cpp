#include "wire.h"

#include <rte_ethdev.h>

#include "base/pages.h"
#include "host/threads.h"

namespace fwd {

namespace {

constexpr u32 bursts_between_samples = 251;
constexpr size_t max_samples = 2000;
constexpr u64 max_copies_under_way = 1024;

rte_mempool* pool;
std::span<bench_frame> frames;
size_t next_frame;
u32 copies;
thread_counter received;
std::atomic<bool> stopped;

struct alignas(cache_line_bytes) sender {
    thread_counter sent, astray;
    u32 bursts = 0;
    std::vector<std::vector<u8>> samples;
};
std::vector<sender> senders;  // by thread

// A flood of frames that multiply would only empty the pool, so they come as fast as their copies leave.
u16 paced(u16 count) {
    const u64 under_way = received * copies - frames_sent();
    return std::min<u64>(count, (max_copies_under_way - under_way) / copies);
}

// As a vector driver works: one bulk get, and fields set by stores alone.
u16 receive(void*, rte_mbuf** mbufs, u16 count) {
    if (stopped.load(std::memory_order_relaxed)) return 0;
    if (copies > 1) count = paced(count);
    if (!count || rte_mempool_get_bulk(pool, reinterpret_cast<void**>(mbufs), count) != 0) return 0;
    size_t next = next_frame;
    for (rte_mbuf* const mbuf : std::span(mbufs, count)) {
        mbuf->data_off = RTE_PKTMBUF_HEADROOM;
        mbuf->ol_flags = 0;
        mbuf->pkt_len = mbuf->data_len = sizeof(bench_frame);
        store_le<bench_frame>(static_cast<u8*>(mbuf->buf_addr) + RTE_PKTMBUF_HEADROOM, frames[next]);
        if (++next == frames.size()) next = 0;
    }
    next_frame = next;
    received += count;
    return count;
}

u16 transmit(void*, rte_mbuf** mbufs, u16 count) {
    sender& own = senders[vlib_thread_index()];
    if (count && own.bursts++ % bursts_between_samples == 0 && own.samples.size() < max_samples) {
        const rte_mbuf* const sample = mbufs[own.bursts % count];
        const u8* const bytes = rte_pktmbuf_mtod(sample, const u8*);
        own.samples.emplace_back(bytes, bytes + sample->data_len);
    }
    rte_mempool_put_bulk(pool, reinterpret_cast<void**>(mbufs), count);
    own.sent += count;
    return count;
}

u16 transmit_astray(void*, rte_mbuf** mbufs, u16 count) {
    rte_pktmbuf_free_bulk(mbufs, count);
    senders[vlib_thread_index()].astray += count;
    return count;
}

}  // namespace

void start_traffic(const traffic& offered) {
    frames = {reinterpret_cast<bench_frame*>(map_pages(offered.count * sizeof(bench_frame)).data()),
              offered.count};
    for (u32 n = 0; n < offered.count; ++n) {
        frames[n] = offered.frame(n);
        store_le<u32>(&frames[n][sizeof(bench_frame) - frame_number_bytes], n);
    }
    copies = offered.copies;
    pool = vlib_buffer_pools()[0].mempool;
    senders = std::vector<sender>(vlib_worker_threads().size());
    rte_eth_fp_ops[0].rx_pkt_burst = receive;
    rte_eth_fp_ops[0].tx_pkt_burst = transmit_astray;
    rte_eth_fp_ops[1].tx_pkt_burst = transmit;
}

void stop_traffic() { stopped = true; }

u64 frames_received() { return received; }

u64 frames_sent() {
    u64 sum = 0;
    for (const sender& thread : senders) sum += thread.sent;
    return sum;
}

u64 frames_astray() {
    u64 sum = 0;
    for (const sender& thread : senders) sum += thread.astray;
    return sum;
}

std::vector<std::vector<u8>> sent_samples() {
    std::vector<std::vector<u8>> all;
    for (const sender& thread : senders) all.insert(all.end(), thread.samples.begin(), thread.samples.end());
    return all;
}

}  // namespace fwd
