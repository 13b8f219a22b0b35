#include "wire.h"

#include <array>
#include <cstddef>
#include <deque>
#include <utility>

#include <immintrin.h>

#include <rte_ethdev.h>

#include "base/pages.h"
#include "host/threads.h"

namespace fwd {

namespace {

constexpr u32 bursts_between_samples = 251;
constexpr size_t max_samples = 2000;
constexpr u64 max_copies_under_way = 1024;
constexpr size_t frames_at_least = 256;  // a queue's, as many as a burst can take

u32 copies;
std::atomic<bool> stopped;

// What a vector driver writes into each mbuf that it fills, as two 16-byte stores: the rearm word (headroom,
// one reference, one segment, the port) with the offload flags, and the descriptor's fields (no packet type,
// the lengths, no tag, no hash).
struct received_fields {
    __m128i rearm, descriptor;
};

received_fields fields_for(u16 port) {
    static_assert(offsetof(rte_mbuf, refcnt) == offsetof(rte_mbuf, data_off) + 2 &&
                  offsetof(rte_mbuf, nb_segs) == offsetof(rte_mbuf, data_off) + 4 &&
                  offsetof(rte_mbuf, port) == offsetof(rte_mbuf, data_off) + 6 &&
                  offsetof(rte_mbuf, ol_flags) == offsetof(rte_mbuf, data_off) + 8);
    static_assert(offsetof(rte_mbuf, pkt_len) == offsetof(rte_mbuf, packet_type) + 4 &&
                  offsetof(rte_mbuf, data_len) == offsetof(rte_mbuf, packet_type) + 8 &&
                  offsetof(rte_mbuf, vlan_tci) == offsetof(rte_mbuf, packet_type) + 10 &&
                  offsetof(rte_mbuf, hash) == offsetof(rte_mbuf, packet_type) + 12);
    constexpr u32 length = sizeof(bench_frame);
    const u64 rearm = RTE_PKTMBUF_HEADROOM | u64{1} << 16 | u64{1} << 32 | u64{port} << 48;
    return {_mm_set_epi64x(0, static_cast<long long>(rearm)),
            _mm_set_epi32(0, static_cast<int>(length), static_cast<int>(length), 0)};
}

// A receive queue of an input, polled by one thread, by the index of the queue in `source_queues`.
struct alignas(cache_line_bytes) source {
    rte_mempool* pool = nullptr;  // the one that the host gave the queue
    received_fields fields{};
    std::span<bench_frame> frames;
    size_t next_frame = 0;
    thread_counter received;
};
std::deque<source> sources;
// The queue of each source, apart from the lines that their threads write, so that finding its own
// reads no line of another's.
std::vector<void*> source_queues;

struct alignas(cache_line_bytes) sender {
    thread_counter sent, astray;
    std::array<thread_counter, max_outputs> sent_by;
    u32 bursts = 0;
    std::vector<sample> samples;
};
std::vector<sender> senders;  // by thread

// As a device spreads frames over its queues: by the IP addresses or the top label, else by the MACs.
u32 flow_hash(const bench_frame& frame) {
    const u16 type = header_at<ether_hdr>(frame.data()).type.value();
    const auto [from, length] = type == ETHERTYPE_IPV4   ? std::pair(sizeof(ether_hdr) + 12, 8)
                                : type == ETHERTYPE_IPV6 ? std::pair(sizeof(ether_hdr) + 8, 32)
                                : type == ETHERTYPE_MPLS ? std::pair(sizeof(ether_hdr), 4)
                                                         : std::pair(size_t{0}, 12);
    u32 hash = 0;
    for (size_t at = from; at < from + length; at += 4)
        hash = __builtin_ia32_crc32si(hash, load_le<u32>(&frame[at]));
    return hash * 0x9E3779B1;
}

// A flood of frames that multiply would only empty the pool, so they come as fast as their copies leave.
u16 paced(u16 count) {
    const u64 under_way = frames_received() * copies - frames_sent();
    return std::min<u64>(count, (max_copies_under_way - under_way) / copies);
}

// As a vector driver works: one bulk get, and fields set by stores alone.
u16 receive(void* queue, rte_mbuf** mbufs, u16 count) {
    if (stopped.load(std::memory_order_relaxed)) return 0;
    if (copies > 1) count = paced(count);
    source& from = sources[std::ranges::find(source_queues, queue) - source_queues.begin()];
    if (!count || from.frames.empty() ||
        rte_mempool_get_bulk(from.pool, reinterpret_cast<void**>(mbufs), count) != 0)
        return 0;
    // In locals, since the compiler must take any store to an mbuf to change the source.
    const received_fields fields = from.fields;
    const bench_frame* const frames = from.frames.data();
    const size_t frame_count = from.frames.size();
    size_t next = from.next_frame;
    // In runs that end where the frames start again, so that a frame costs no test of the wrap.
    for (u16 done = 0; done < count;) {
        const u16 run = std::min<size_t>(count - done, frame_count - next);
        const bench_frame* frame = frames + next;
        for (rte_mbuf* const mbuf : std::span(mbufs + done, run)) {
            u8* const head = reinterpret_cast<u8*>(mbuf);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(head + offsetof(rte_mbuf, data_off)), fields.rearm);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(head + offsetof(rte_mbuf, packet_type)),
                             fields.descriptor);
            u8* const data = static_cast<u8*>(mbuf->buf_addr) + RTE_PKTMBUF_HEADROOM;
            const auto* const bytes = reinterpret_cast<const __m256i*>(frame++);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(data), _mm256_loadu_si256(bytes));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(data) + 1, _mm256_loadu_si256(bytes + 1));
        }
        done += run;
        next += run;
        if (next == frame_count) next = 0;
    }
    from.next_frame = next;
    from.received += count;
    return count;
}

// Each mbuf to the pool that it came from, in runs, as a driver frees what it has sent. A burst is
// nearly always of one pool, so its mbufs are compared four at a time.
void give_back(std::span<rte_mbuf*> mbufs) {
    while (!mbufs.empty()) {
        rte_mempool* const pool = mbufs[0]->pool;
        // As a number, so that the four are or'ed without a branch each.
        const auto other = [&](size_t n) -> unsigned { return mbufs[n]->pool != pool; };
        size_t end = 1;
        for (; end + 4 <= mbufs.size(); end += 4)
            if ((other(end) | other(end + 1) | other(end + 2) | other(end + 3)) != 0) break;
        while (end < mbufs.size() && mbufs[end]->pool == pool) ++end;
        rte_mempool_put_bulk(pool, reinterpret_cast<void**>(mbufs.data()), end);
        mbufs = mbufs.subspan(end);
    }
}

template <size_t output>
u16 transmit(void*, rte_mbuf** mbufs, u16 count) {
    sender& own = senders[vlib_thread_index()];
    if (count && own.bursts++ % bursts_between_samples == 0 && own.samples.size() < max_samples) {
        const rte_mbuf* const taken = mbufs[own.bursts % count];
        const u8* const bytes = rte_pktmbuf_mtod(taken, const u8*);
        own.samples.push_back({output, {bytes, bytes + taken->data_len}});
    }
    give_back({mbufs, count});
    own.sent += count;
    own.sent_by[output] += count;
    return count;
}

constexpr auto transmit_by = []<size_t... output>(std::index_sequence<output...>) {
    return std::array<eth_tx_burst_t, max_outputs>{transmit<output>...};
}(std::make_index_sequence<max_outputs>());

u16 transmit_astray(void*, rte_mbuf** mbufs, u16 count) {
    rte_pktmbuf_free_bulk(mbufs, count);
    senders[vlib_thread_index()].astray += count;
    return count;
}

// The host gives the nth receive queue of every port the nth lane's buffers.
rte_mempool* pool_of_lane(size_t queue) {
    const std::vector<buffer_pool_info> pools = vlib_buffer_pools();
    const auto lane = std::ranges::find(pools, queue, &buffer_pool_info::lane);
    return (lane == pools.end() ? pools.front() : *lane).mempool;
}

u16 port_id(const std::string& name) {
    u16 id = 0;
    if (rte_eth_dev_get_port_by_name(name.c_str(), &id) != 0) throw control_error("there is no port " + name);
    return id;
}

}  // namespace

void start_traffic(const traffic& offered, std::span<const bench_input> inputs,
                   std::span<const std::string> outputs) {
    sources.clear();
    source_queues.clear();
    for (size_t input = 0; input < inputs.size(); ++input) {
        const u16 id = port_id(inputs[input].name);
        rte_eth_dev_info info{};
        rte_eth_dev_info_get(id, &info);
        std::vector<std::vector<bench_frame>> by_queue(info.nb_rx_queues);
        for (u32 n = 0; n < offered.count; ++n) {
            bench_frame frame = offered.frame(n);
            if (auto& eth = header_at<ether_hdr>(frame.data()); eth.dst == inputs[0].mac)
                eth.dst = inputs[input].mac;
            store_le<u32>(&frame[sizeof(bench_frame) - frame_number_bytes], n);
            by_queue[u64{flow_hash(frame)} * by_queue.size() >> 32].push_back(frame);
        }
        for (size_t queue = 0; queue < by_queue.size(); ++queue) {
            // A few frames are repeated in order, so that a burst meets the end of them once at most.
            const std::vector<bench_frame>& own = by_queue[queue];
            const size_t repeats = own.empty() ? 0 : (frames_at_least + own.size() - 1) / own.size();
            const std::span<bench_frame> frames{
                reinterpret_cast<bench_frame*>(map_pages(repeats * own.size() * sizeof(bench_frame)).data()),
                repeats * own.size()};
            for (size_t copy = 0; copy < repeats; ++copy)
                std::ranges::copy(own, frames.begin() + copy * own.size());
            source& added = sources.emplace_back();
            source_queues.push_back(rte_eth_fp_ops[id].rxq.data[queue]);
            added.pool = pool_of_lane(queue);
            added.fields = fields_for(id);
            added.frames = frames;
        }
        rte_eth_fp_ops[id].rx_pkt_burst = receive;
        rte_eth_fp_ops[id].tx_pkt_burst = transmit_astray;
    }
    copies = offered.copies;
    senders = std::vector<sender>(vlib_worker_threads().size());
    if (outputs.size() > max_outputs) throw control_error("too many outputs");
    for (size_t output = 0; output < outputs.size(); ++output)
        rte_eth_fp_ops[port_id(outputs[output])].tx_pkt_burst = transmit_by[output];
}

void stop_traffic() { stopped = true; }

u64 frames_received() {
    u64 sum = 0;
    for (const source& input : sources) sum += input.received;
    return sum;
}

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

std::vector<u64> sent_by_thread(size_t output) {
    std::vector<u64> by_thread;
    for (const sender& thread : senders) by_thread.push_back(thread.sent_by.at(output));
    return by_thread;
}

std::vector<sample> sent_samples() {
    std::vector<sample> all;
    for (const sender& thread : senders) all.insert(all.end(), thread.samples.begin(), thread.samples.end());
    return all;
}

}  // namespace fwd
