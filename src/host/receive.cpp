// "dpdk-input": takes frames from the thread's device queues and makes buffers of them, each marked
// with a slot of the hand-off node, which passes them on. An I/O thread makes no buffers: it passes the
// frames of a burst, as the device filled them, to the worker of their flow, whose own "dpdk-input" takes
// them in. The fields of a buffer are then written by workers alone, and the I/O thread touches no line
// of a buffer but those that the device writes.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include <rte_ethdev.h>
#include <rte_ring.h>

#include "host/cli.h"
#include "host/detail/lifecycle.h"
#include "host/detail/mbuf.h"
#include "host/detail/port.h"
#include "host/detail/settings.h"
#include "host/detail/wait.h"
#include "host/ethernet.h"
#include "host/format.h"
#include "host/handoff.h"
#include "wire/ethernet.h"
#include "wire/ip.h"
#include "wire/mpls.h"

namespace fwd {

namespace {

constexpr u32 BURST_SIZE = 32;  // vector drivers give no more at a time
constexpr u32 PREFETCH_AHEAD = 8;
constexpr u32 FULL_POLLS_WHEN_CONGESTED = 4;
constexpr u32 INBOX_SIZE = 8 * FRAME_SIZE;  // words

enum input_error_e : u32 { ERROR_LENGTH, ERROR_PORT_DOWN, ERROR_EARLY_DISCARD, ERROR_HELD };

// A receive queue of a port, and the workers among which an I/O thread spreads its flows.
struct polled_queue {
    struct port* port;
    u16 number;
    thread_range workers;  // none: the polling thread forwards the frames itself
};

// Frames from I/O threads to a worker go as bursts: a word of the port and the count, then the
// frames' buffer indexes. A burst is posted whole or not at all, so those of several I/O threads never
// mix.
struct burst_header {
    u32 word;

    burst_header(u32 hw_if_index, u32 count) : word(hw_if_index << 16 | count) {}
    explicit burst_header(u32 raw) : word(raw) {}
    u32 hw_if_index() const { return word >> 16; }
    u32 count() const { return word & 0xffff; }
};

struct alignas(cache_line_bytes) input_thread {
    std::vector<polled_queue> queues;
    u32 turn = 0;               // the queue that is asked first
    rte_ring* inbox = nullptr;  // of a worker that I/O threads feed
    // An I/O thread's, by worker: the burst being made, and those that the worker's inbox had no room for.
    std::vector<std::vector<u32>> shares, held;
    bool holding = false;
    // Of the inbox. A lock, because producers that share a ring wait for each other without ever
    // yielding the core.
    alignas(cache_line_bytes) spin_lock producers;
};

struct next_slots {
    u8 ip4, ip6, mpls, ethernet;
};

std::vector<input_thread> input_threads;  // by thread index
std::array<std::string, 3> direct_nodes;  // by dpdk_rx_next_e
next_slots slots;
thread_range (*determine_input_threads)();
u32 packet_thread;

// By addresses or labels. Not by ports: a datagram's fragments have none, and must stay in order with
// the rest of their flow.
u32 flow_hash(bytes_view frame) {
    constexpr size_t MAX_DEPTH = 8;
    u32 hash = 0;
    const auto mix = [&](u64 word) { hash = __builtin_ia32_crc32di(hash, word); };

    const vlan_walk walk = walk_vlan_tags(frame, MAX_DEPTH);
    const bytes_view packet = skip(frame, walk.l2_length());
    if (const auto* const ip = header_in<ipv4_hdr_st>(packet); ip && walk.type == ETHERTYPE_IPV4) {
        mix(u64{ip->src.raw} << 32 | ip->dst.raw);
    } else if (const auto* const ip6 = header_in<ipv6_hdr_st>(packet); ip6 && walk.type == ETHERTYPE_IPV6) {
        for (const u8* const half : {&ip6->src[0], &ip6->src[8], &ip6->dst[0], &ip6->dst[8]})
            mix(load_le<u64>(half));
    } else if (walk.type == ETHERTYPE_MPLS) {
        for (const mpls_hdr_st& entry : label_stack(packet, MAX_DEPTH)) mix(entry.label());
    } else {
        mix(mac_word(header_at<ether_hdr>(frame.data()).dst));
        mix(mac_word(header_at<ether_hdr>(frame.data()).src));
    }
    return hash * 0x9E3779B1;  // so that the high bits depend on all of them
}

bytes_view first_segment(const rte_mbuf* mbuf) { return {rte_pktmbuf_mtod(mbuf, const u8*), mbuf->data_len}; }

u32 index_of(rte_mbuf* mbuf) { return vlib_buffer_index(buffer_of(mbuf)); }

// In one buffer, where the device put it: the offset and the count of segments are tested as one word
// of the mbuf's rearm data, which the device has just written.
static_assert(offsetof(rte_mbuf, nb_segs) == offsetof(rte_mbuf, data_off) + 4);
constexpr u64 OFFSET_AND_SEGMENTS = 0xffff'0000'ffffULL;
constexpr u64 ONE_AT_HEADROOM = 1ULL << 32 | RTE_PKTMBUF_HEADROOM;

FWD_INLINE bool is_usual(const rte_mbuf* mbuf) {
    u64 rearm;
    std::memcpy(&rearm, reinterpret_cast<const u8*>(mbuf) + offsetof(rte_mbuf, data_off), sizeof rearm);
    return ((rearm & OFFSET_AND_SEGMENTS) == ONE_AT_HEADROOM) & (mbuf->data_len >= sizeof(ether_hdr));
}

// Whether four frames are each in one buffer where the device put it, as `is_usual` finds: their words of
// rearm data tested together. Their lengths are left to be tested one by one.
FWD_INLINE bool are_in_place(rte_mbuf* const* mbufs) {
    const auto rearm = [&](size_t lane) {
        return reinterpret_cast<const long long*>(reinterpret_cast<const u8*>(mbufs[lane]) +
                                                  offsetof(rte_mbuf, data_off));
    };
    const auto pair = [&](size_t lane) {
        return _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rearm(lane))),
                                *rearm(lane + 1), 1);
    };
    const __m256i words = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(0)), pair(2), 1);
    const __m256i apart = _mm256_xor_si256(words, _mm256_set1_epi64x(i64(ONE_AT_HEADROOM)));
    return _mm256_testz_si256(apart, _mm256_set1_epi64x(i64(OFFSET_AND_SEGMENTS)));
}

FWD_COLD bool is_possible(const rte_mbuf* first) {
    bool possible = first->data_len >= sizeof(ether_hdr) && first->pkt_len <= MAX_PACKET_SIZE;
    for (const rte_mbuf* segment = first; segment; segment = segment->next)
        possible &= segment->data_len <= BUFFER_DATA_SIZE;
    return possible;
}

FWD_COLD void free_impossible(rte_mbuf* first) { free_mbufs({&first, 1}); }

// A chain, or a frame that the driver has moved, put into the usual form.
FWD_COLD void adopt_unusual(rte_mbuf* first) {
    for (rte_mbuf *segment = first, *next = nullptr; segment; segment = next) {
        vlib_buffer_t& buffer = buffer_of(segment);
        if (segment->data_off != RTE_PKTMBUF_HEADROOM)
            std::memmove(buffer.data(), rte_pktmbuf_mtod(segment, u8*), segment->data_len);
        reset_buffer(buffer, segment->data_len, 0);
        next = std::exchange(segment->next, nullptr);
        segment->nb_segs = 1;
        if (next) link_buffers(buffer, buffer_of(next));
    }
    buffer_of(first).total_length_not_including_first_buffer = first->pkt_len - first->data_len;
}

struct batch {
    u32 buffers[FRAME_SIZE];
    u32 count = 0;
    u32 slots_seen = 0;  // a bit for each
};

// Where the frames of one Ethernet type go: the hand-off node's slot, the interface that the buffer is
// marked with, what a usual frame's buffer is set to with them, and the slot's bit in `batch::slots_seen`.
struct input_way {
    u8 slot;
    u32 sw_if_index;
    __m128i reset;
    u32 seen;
};

// Frames as the device left them, or as `receive` left them: counted, and each one possible.
enum class frames_are { as_received, checked };

// What `adopt` found of frames as received: their bytes, and how many it freed as impossible.
struct adopted {
    u32 bytes = 0;
    u32 refused = 0;
};

// Makes buffers of frames. Frames as received are counted here and the impossible ones freed, in the one
// pass that reads each mbuf's fields.
template <frames_are Frames>
adopted adopt(const port& port, std::span<rte_mbuf* const> mbufs, batch& batch) {
    constexpr bool AS_RECEIVED = Frames == frames_are::as_received;
    // In locals, since the compiler must take any store to a buffer to change a global.
    const next_slots next = slots;
    const u32 main_interface = port.hw.sw_if_index;
    const u32 untagged_interface = ethernet_match_interface(port.hw.hw_if_index, {});
    const auto way_of = [&](u8 slot) {
        const u32 interface = slot == next.ethernet ? main_interface : untagged_interface;
        return input_way{slot, interface, packed(buffer_reset_for(interface, sizeof(ether_hdr), slot)),
                         1U << slot % 32};
    };
    const input_way ways[] = {way_of(next.ip4), way_of(next.ip6), way_of(next.mpls), way_of(next.ethernet)};
    // Every frame's index first, four at a time; a frame freed as impossible leaves a hole, closed once the
    // burst is taken.
    u32* const out = batch.buffers + batch.count;
    indexes_of(mbufs, out);
    u32 slots_seen = 0, bytes = 0, refused = 0;

    const auto way_of_frame = [&](const vlib_buffer_t& buffer) __attribute__((always_inline))->const auto& {
        const u16 type = header_at<ether_hdr>(buffer.data()).type.value();
        return ways[type == ETHERTYPE_IPV4 ? 0 : type == ETHERTYPE_IPV6 ? 1 : type == ETHERTYPE_MPLS ? 2 : 3];
    };
    // The frames of a burst are mostly of one type: the way of the last one's stays in registers through the
    // loop, and a frame of another type looks its own up. The type as it lies in the frame; none is the
    // first's.
    u32 last_type = 1U << 16;
    __m128i last_reset{};
    // `in_place` if the frame is known to be in one buffer where the device put it.
    const auto take_mbuf = [&](size_t at, rte_mbuf* const mbuf, bool in_place)
        __attribute__((always_inline)) {
        vlib_buffer_t& buffer = buffer_of(mbuf);
        const u32 length = mbuf->data_len;
        if (in_place ? length >= sizeof(ether_hdr) : is_usual(mbuf)) [[likely]] {
            if (AS_RECEIVED) bytes += length;
            const u16 type = header_at<ether_hdr>(buffer.data()).type.raw;
            if (type != last_type) [[unlikely]] {
                const input_way& way = way_of_frame(buffer);
                last_type = type;
                last_reset = way.reset;
                slots_seen |= way.seen;
            }
            reset_buffer(buffer, length, last_reset);
        } else {
            if (AS_RECEIVED) {
                if (!is_possible(mbuf)) [[unlikely]] {
                    free_impossible(mbuf);
                    out[at] = INVALID_INDEX;
                    ++refused;
                    return;
                }
                bytes += mbuf->pkt_len;
            }
            adopt_unusual(mbuf);
            const input_way& way = way_of_frame(buffer);
            buffer.l2_len = sizeof(ether_hdr);
            buffer.io_handoff_next_index = way.slot;
            buffer.sw_if_index[RX] = way.sw_if_index;
            slots_seen |= way.seen;
        }
    };
    const auto take = [&](size_t at) __attribute__((always_inline)) { take_mbuf(at, mbufs[at], false); };
    size_t i = 0;
    // A device on this thread has just written each mbuf's header, which is still near; its buffer's fields
    // and its data may not be. What an I/O thread passed on, it wrote on another core.
    const auto look_ahead = [&](size_t at) __attribute__((always_inline)) {
        rte_mbuf* const ahead = mbufs[at + PREFETCH_AHEAD];
        if (!AS_RECEIVED) __builtin_prefetch(ahead);
        __builtin_prefetch(&buffer_of(ahead), 1);
        __builtin_prefetch(buffer_of(ahead).data());
    };
    // Four a step, for the loop's own steps and the test of where the four are.
    for (; i + 3 + PREFETCH_AHEAD < mbufs.size(); i += 4) {
#pragma GCC unroll 4
        for (size_t lane = 0; lane < 4; ++lane) look_ahead(i + lane);
        // In locals, which no store to a buffer can change.
        rte_mbuf* const four[4] = {mbufs[i], mbufs[i + 1], mbufs[i + 2], mbufs[i + 3]};
        if (are_in_place(four)) [[likely]] {
#pragma GCC unroll 4
            for (size_t lane = 0; lane < 4; ++lane) take_mbuf(i + lane, four[lane], true);
        } else {
#pragma GCC unroll 4
            for (size_t lane = 0; lane < 4; ++lane) take(i + lane);
        }
    }
    for (; i + PREFETCH_AHEAD < mbufs.size(); i++) {
        look_ahead(i);
        take(i);
    }
    for (; i < mbufs.size(); i++) take(i);
    if (refused) [[unlikely]]
        std::remove(out, out + mbufs.size(), INVALID_INDEX);
    batch.count += mbufs.size() - refused;
    batch.slots_seen |= slots_seen;
    return {bytes, refused};
}

// Into the graph, on this thread.
void deliver(vlib_node_runtime_t& node, batch& batch) {
    if (batch.count == 0) return;
    const std::span<const u32> buffers(batch.buffers, batch.count);
    node.trace_new(buffers);
    vlib_main_t& vm = node.vm();
    if (std::has_single_bit(batch.slots_seen))
        vm.node(dpdk_get_handoff_node_index())
            .enqueue(vlib_get_buffer(buffers[0]).io_handoff_next_index, buffers);
    else
        vlib_handoff(vm, vm.thread_index, buffers);
    batch.count = batch.slots_seen = 0;
}

// Returns how many of the frames it kept.
FWD_COLD u32 discard_early(vlib_node_runtime_t& node, rx_queue& counted, std::span<rte_mbuf*> mbufs) {
    u32 kept = 0;
    for (rte_mbuf* const mbuf : mbufs)
        if (efd_discards(first_segment(mbuf)))
            free_mbufs({const_cast<rte_mbuf**>(&mbuf), 1});
        else
            mbufs[kept++] = mbuf;
    node.count(ERROR_EARLY_DISCARD, mbufs.size() - kept);
    counted.early_discards += mbufs.size() - kept;
    return kept;
}

// A device that fills buffers as it receives takes them from the top of this thread's cache in the
// pool, and its first write to each is to the mbuf's header: a line that the worker which sent the
// buffer wrote last, and that is no longer in this core's cache. Asked for a burst ahead, those lines
// are on their way while this burst is taken in.
void ask_for_next_burst(rte_mempool* pool) {
    rte_mempool_cache* const cache = rte_mempool_default_cache(pool, rte_lcore_id());
    if (!cache || cache->flushthresh < 2 * BURST_SIZE) return;  // none, or one that cannot hold two bursts
    if (cache->len < 2 * BURST_SIZE) {
        void* refill[2 * BURST_SIZE];
        if (rte_mempool_generic_get(pool, refill, std::size(refill), cache) != 0) return;
        rte_mempool_generic_put(pool, refill, std::size(refill), cache);
    }
    void* const* const next = cache->objs + cache->len - 2 * BURST_SIZE;
#pragma GCC unroll 8
    for (u32 i = 0; i < BURST_SIZE; i++) __builtin_prefetch(next[i], 1);
}

struct taken {
    u32 received = 0;  // from the device
    u32 kept = 0;      // at the front of the mbufs
    frames_are frames = frames_are::checked;
};

// Counts the frames that a queue kept, and those that were too short or too long.
void count_kept(vlib_node_runtime_t& node, rx_queue& counted, u32 kept, u32 bytes, u32 refused) {
    node.count(ERROR_LENGTH, refused);
    counted.errors += refused;
    counted.packets += kept;
    counted.bytes += bytes;
}

// Takes frames from a device queue. Those that this thread forwards go on as the device left them, for
// `adopt` to count and check in its one pass over them; the others, for another thread or to be discarded
// early, are counted here, and those that go no further are freed.
taken receive(vlib_node_runtime_t& node, const polled_queue& from, u32 room, rte_mbuf** mbufs) {
    port& port = *from.port;
    rx_queue& counted = port.rx[from.number];
    rte_mempool* const pool = buffer_pool_near(port.socket, from.number);
    u32 count = 0, burst = BURST_SIZE;
    while (burst == BURST_SIZE && count + BURST_SIZE <= room) {
        ask_for_next_burst(pool);
        count += burst = rte_eth_rx_burst(port.device(), from.number, mbufs + count, BURST_SIZE);
    }
    counted.full_polls = burst == BURST_SIZE ? counted.full_polls + 1 : 0;
    if (count == 0) return {};
    taken_from_dpdk({mbufs, count});

    // A port that is down is emptied all the same, or old frames would appear when it comes up.
    if (!port.admin_up) [[unlikely]] {
        free_mbufs({mbufs, count});
        node.count(ERROR_PORT_DOWN, count);
        return {count, 0};
    }
    const bool discarding = counted.full_polls >= FULL_POLLS_WHEN_CONGESTED && efd_enabled();
    if (from.workers.count == 0 && !discarding) [[likely]]
        return {count, count, frames_are::as_received};
    // The usual frames at the front, as they are; from the first other one on, those possible are moved up.
    size_t usual_count = 0;
    u32 bytes = 0;
    while (usual_count < count && is_usual(mbufs[usual_count])) bytes += mbufs[usual_count++]->pkt_len;
    u32 kept = usual_count;
    for (u32 i = kept; i < count; i++) {
        rte_mbuf* const mbuf = mbufs[i];
        if (!is_usual(mbuf) && !is_possible(mbuf)) {
            free_impossible(mbuf);
            continue;
        }
        bytes += mbuf->pkt_len;
        mbufs[kept++] = mbuf;
    }
    count_kept(node, counted, kept, bytes, count - kept);
    if (discarding) kept = discard_early(node, counted, {mbufs, kept});
    return {count, kept};
}

// Returns whether the worker's inbox took the whole burst.
bool enqueue(u32 worker, std::span<const u32> words) {
    input_thread& fed = input_threads[worker];
    const std::lock_guard lock(fed.producers);
    return rte_ring_sp_enqueue_bulk_elem(fed.inbox, words.data(), sizeof(u32), words.size(), nullptr) ==
           words.size();
}

// Returns whether the worker's inbox took the burst; if not, it waits in order with the rest, and the
// thread takes in no more until it has gone: the device's queue fills meanwhile, and the device drops
// and counts what it has no room for.
bool post(vlib_node_runtime_t& node, input_thread& self, u32 worker, std::span<const u32> words) {
    std::vector<u32>& held = self.held[worker];
    if (held.empty() && enqueue(worker, words)) return true;
    held.insert(held.end(), words.begin(), words.end());
    self.holding = true;
    node.count(ERROR_HELD, words.size() - 1);
    return false;
}

// Returns whether every burst held has gone.
bool post_held(input_thread& self) {
    bool all_gone = true;
    for (u32 worker = 0; worker < self.held.size(); worker++) {
        std::vector<u32>& held = self.held[worker];
        size_t sent = 0;
        while (sent < held.size()) {
            const u32 words = 1 + burst_header(held[sent]).count();
            if (!enqueue(worker, {&held[sent], words})) break;
            sent += words;
        }
        held.erase(held.begin(), held.begin() + sent);
        all_gone &= held.empty();
    }
    self.holding = !all_gone;
    return all_gone;
}

// Spreads the frames of one queue over its workers, by flow.
void pass_on(vlib_node_runtime_t& node, input_thread& self, const polled_queue& from,
             std::span<rte_mbuf* const> mbufs) {
    const u32 hw_if_index = from.port->hw.hw_if_index;
    if (from.workers.count == 1) {
        u32 words[1 + FRAME_SIZE];
        words[0] = burst_header(hw_if_index, mbufs.size()).word;
        indexes_of(mbufs, &words[1]);
        post(node, self, from.workers.first, {words, 1 + mbufs.size()});
        return;
    }
    for (u32 worker = from.workers.first; from.workers.contains(worker); worker++)
        self.shares[worker].assign(1, 0);
    for (rte_mbuf* const mbuf : mbufs)
        self.shares[from.workers.first + (u64{flow_hash(first_segment(mbuf))} * from.workers.count >> 32)]
            .push_back(index_of(mbuf));
    for (u32 worker = from.workers.first; from.workers.contains(worker); worker++) {
        std::vector<u32>& share = self.shares[worker];
        if (share.size() == 1) continue;
        share[0] = burst_header(hw_if_index, share.size() - 1).word;
        post(node, self, worker, share);
    }
}

// Takes in the bursts that I/O threads have passed to this worker.
u32 take_in(vlib_node_runtime_t& node, input_thread& self, batch& batch) {
    u32 taken = 0;
    for (u32 word = 0; taken < FRAME_SIZE && rte_ring_sc_dequeue_elem(self.inbox, &word, sizeof word) == 0;) {
        const burst_header header(word);
        u32 indexes[FRAME_SIZE];
        rte_mbuf* mbufs[FRAME_SIZE];
        // Posted whole, so all there.
        rte_ring_sc_dequeue_bulk_elem(self.inbox, indexes, sizeof(u32), header.count(), nullptr);
        for (u32 i = 0; i < header.count(); i++) mbufs[i] = mbuf_of(vlib_get_buffer(indexes[i]));
        if (batch.count + header.count() > FRAME_SIZE) deliver(node, batch);
        adopt<frames_are::checked>(ports()[header.hw_if_index()], {mbufs, header.count()}, batch);
        taken += header.count();
    }
    return taken;
}

u32 dpdk_input(vlib_node_runtime_t& node) {
    vlib_main_t& vm = node.vm();
    input_thread& self = input_threads[vm.thread_index];
    if (handoff_is_congested(vm) || (self.holding && !post_held(self))) return 0;

    batch batch;
    u32 taken = self.inbox ? take_in(node, self, batch) : 0;
    // One frame's worth in all, going on from the queue after the last one asked.
    u32 received = 0;
    for (size_t asked = 0; asked < self.queues.size() && received + BURST_SIZE <= FRAME_SIZE && !self.holding;
         asked++) {
        const polled_queue& from = self.queues[self.turn];
        if (++self.turn == self.queues.size()) self.turn = 0;
        rte_mbuf* mbufs[FRAME_SIZE];
        const auto [count, kept, frames] = receive(node, from, FRAME_SIZE - received, mbufs);
        received += count;
        if (kept == 0) continue;
        if (from.workers.count) {
            pass_on(node, self, from, {mbufs, kept});
            continue;
        }
        if (batch.count + kept > FRAME_SIZE) deliver(node, batch);
        if (frames == frames_are::checked) {
            adopt<frames_are::checked>(*from.port, {mbufs, kept}, batch);
        } else {
            const auto [bytes, refused] = adopt<frames_are::as_received>(*from.port, {mbufs, kept}, batch);
            count_kept(node, from.port->rx[from.number], kept - refused, bytes, refused);
        }
    }
    vm.aggregate_rx_packets += received;
    deliver(node, batch);
    return taken + received;
}

std::string trace_input(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    const u32 hw_if_index = vnet_get_sw_interface(buffer.sw_if_index[RX])->hw_if_index;
    return fmt::format("{}: buffer 0x{:x} length {}\n{}", vnet_get_hw_interface(hw_if_index)->name,
                       vlib_buffer_index(buffer), buffer.length_in_chain(),
                       format_hex_bytes(buffer.raw(std::min<size_t>(buffer.current_length, 64))));
}

const graph_node input_node{{
    .name = "dpdk-input",
    .poll = dpdk_input,
    .polling = false,
    .errors = node_rows<input_error_e>({
        {ERROR_LENGTH, "frame too short or too long"},
        {ERROR_PORT_DOWN, "port is down"},
        {ERROR_EARLY_DISCARD, "early fast discard"},
        {ERROR_HELD, "held for a full worker inbox"},
    }),
    .trace = trace_input,
}};

// The workers that a thread hands a queue's frames to; itself, where it forwards them.
std::string workers_text(u32 poller, thread_range workers) {
    const auto name = [](u32 thread) -> const std::string& { return vlib_worker_threads()[thread].name; };
    if (workers.count == 0) return name(poller);
    if (workers.count == 1) return name(workers.first);
    return fmt::format("{} to {}", name(workers.first), name(workers.first + workers.count - 1));
}

// Which thread polls each queue of each port, and the workers that it hands the queue's frames to.
const cli_command show_receive{
    "show receive", "show receive", [](auto& in, auto& out) -> maybe_error {
        out.line("{:<24} {:>5}  {:<12} {}", "Port", "Queue", "Thread", "Workers");
        std::vector<std::tuple<u32, u16, u32, thread_range>> rows;
        for (u32 thread = 0; thread < input_threads.size(); thread++)
            for (const polled_queue& queue : input_threads[thread].queues)
                rows.emplace_back(queue.port->hw.hw_if_index, queue.number, thread, queue.workers);
        std::ranges::sort(rows, {},
                          [](const auto& row) { return std::pair(std::get<0>(row), std::get<1>(row)); });
        for (const auto& [port, queue, thread, workers] : rows)
            out.line("{:<24} {:>5}  {:<12} {}", ports()[port].hw.name, queue,
                     vlib_worker_threads()[thread].name, workers_text(thread, workers));
        return in.expect_end();
    }};

maybe_error wire_slots() {
    u8 wired[direct_nodes.size() + 1];
    for (u32 type = 0; type < std::size(wired); type++) {
        const bool direct = type < direct_nodes.size() && !direct_nodes[type].empty();
        const u32 slot = vlib_node_add_named_next_with_slot(dpdk_get_handoff_node_index(),
                                                            direct ? direct_nodes[type] : "ethernet-input");
        if (slot >= 32) return failure("the hand-off node has too many next nodes");
        wired[type] = slot;
    }
    slots = std::bit_cast<next_slots>(wired);
    return {};
}

// A thread that polls the ports, and the workers it feeds: all those of its role's, and its own share of
// them, for the queues that it alone polls of a port that has several.
struct poller {
    u32 thread;
    thread_range all = {}, own = {};
};

// A thread's share of the workers that its role feeds.
thread_range share_of(u32 thread, thread_range role, thread_range workers) {
    const u32 n = thread - role.first, begin = n * workers.count / role.count;
    const u32 end = std::max((n + 1) * workers.count / role.count, begin + 1);
    return {workers.first + begin, end - begin};
}

// The threads of the I/O roles, or else those that the plug-in chooses.
maybe_error choose_pollers(std::vector<poller>& pollers) {
    for (const vlib_worker_thread_t& thread : vlib_worker_threads()) {
        if (!thread.role || thread.role->feeds.empty()) continue;
        const thread_range workers = vlib_threads_of_role(thread.role->feeds);
        if (workers.count == 0)
            return failure("the {} threads have no {} thread to pass packets to; add one to the cpu section",
                           thread.role->name, thread.role->feeds);
        const u32 index = thread.vm->thread_index;
        if (pollers.empty()) packet_thread = workers.first;
        pollers.push_back(
            {index, workers, share_of(index, vlib_threads_of_role(thread.role->name), workers)});
    }
    if (!pollers.empty()) return {};
    const thread_range chosen = determine_input_threads ? determine_input_threads() : thread_range{0, 1};
    packet_thread = chosen.first;
    for (u32 thread = chosen.first; chosen.contains(thread); thread++) pollers.push_back({thread});
    if (pollers.empty()) return failure("no thread would poll the ports; add a worker to the cpu section");
    return {};
}

maybe_error open_inbox(u32 worker) {
    input_thread& fed = input_threads[worker];
    if (fed.inbox) return {};
    const vlib_worker_thread_t& thread = vlib_worker_threads()[worker];
    fed.inbox = rte_ring_create_elem(fmt::format("inbox{}", worker).c_str(), sizeof(u32), INBOX_SIZE,
                                     settings().no_huge ? SOCKET_ID_ANY : int(thread.socket),
                                     RING_F_SP_ENQ | RING_F_SC_DEQ);
    if (!fed.inbox)
        return failure("there is no memory on socket {}: reserve huge pages there", thread.socket);
    thread.vm->node(input_node).set_polling(true);
    return {};
}

}  // namespace

void dpdk_set_next_node(dpdk_rx_next_e type, std::string_view node) { direct_nodes[type] = node; }
void dpdk_set_determine_input_threads_fn(thread_range (*function)()) { determine_input_threads = function; }
u32 first_packet_thread() { return packet_thread; }

maybe_error start_receiving() {
    input_threads = std::vector<input_thread>(vlib_worker_threads().size());
    std::vector<poller> pollers;
    if (auto error = wire_slots()) return error;
    if (auto error = choose_pollers(pollers)) return error;
    if (settings().rx_queues > pollers.size())
        return failure(
            "{}rx-queues {} is more queues than there are threads to poll them, {}: ask for fewer, "
            "or add rx threads to the cpu section",
            settings().rx_queues_place, settings().rx_queues, pollers.size());

    for (const poller& poller : pollers) {
        input_thread& input = input_threads[poller.thread];
        input.shares.resize(input_threads.size());
        input.held.resize(input_threads.size());
        for (u32 worker = poller.all.first; poller.all.contains(worker); worker++)
            if (auto error = open_inbox(worker)) return error;
    }

    // The threads that poll the ports (those of the port's own socket, where it has enough) are shared out
    // among the lanes in order, as the workers are among the threads, so that the lanes keep to workers of
    // their own and a port's queues reach as many workers as they can: the nth queue of a port that has
    // several goes to the nth lane's thread with the fewest queues so far, and fills from the pool that the
    // thread's workers take from, so that the buffers of a lane keep to the lane's cores. A port of one
    // queue goes to the thread with the fewest so far, on its own socket if it can, and its flows spread
    // over all the workers; those ports are placed last, to even out the rest.
    const auto poll = [&](const poller& poller, port& port, u16 queue) {
        input_threads[poller.thread].queues.push_back(
            {&port, queue, port.rx.size() == 1 ? poller.all : poller.own});
        vlib_worker_threads()[poller.thread].vm->node(input_node).set_polling(true);
    };
    const auto off_socket = [](const poller& poller, const port& port) {
        return port.socket >= 0 && int(vlib_worker_threads()[poller.thread].socket) != port.socket;
    };
    const auto load = [](const poller* poller) { return input_threads[poller->thread].queues.size(); };
    for (port& port : ports()) {
        if (!port.has_device() || port.rx.size() == 1) continue;
        std::vector<const poller*> near, all;
        for (const poller& candidate : pollers) {
            all.push_back(&candidate);
            if (!off_socket(candidate, port)) near.push_back(&candidate);
        }
        if (near.size() < port.rx.size()) near = all;
        const size_t lanes = std::min<size_t>(settings().rx_queues, near.size());
        for (size_t queue = 0; queue < port.rx.size(); queue++) {
            const poller* least = nullptr;
            for (size_t n = 0; n < near.size(); n++)
                if (n * lanes / near.size() == queue && (!least || load(near[n]) < load(least)))
                    least = near[n];
            poll(*least, port, u16(queue));
        }
    }
    for (port& port : ports()) {
        if (!port.has_device() || port.rx.size() != 1) continue;
        poll(*std::ranges::min_element(pollers, {},
                                       [&](const poller& candidate) {
                                           return std::pair(off_socket(candidate, port),
                                                            input_threads[candidate.thread].queues.size());
                                       }),
             port, 0);
    }

    // A thread that polls the nth queue of the ports that have several, and the workers that it alone
    // feeds, take buffers from the nth lane, whose buffers they pass among themselves.
    for (const poller& poller : pollers)
        for (const polled_queue& queue : input_threads[poller.thread].queues) {
            if (queue.port->rx.size() == 1) continue;
            set_buffer_lane(poller.thread, queue.number);
            for (u32 worker = poller.own.first; poller.own.contains(worker); worker++)
                set_buffer_lane(worker, queue.number);
            break;
        }
    return {};
}

// Frees what is on its way from the I/O threads to the workers: mbufs as the devices left them.
void stop_receiving() {
    const auto free_burst = [](const u32* indexes, u32 count) {
        rte_mbuf* mbufs[FRAME_SIZE];
        for (u32 i = 0; i < count; i++) mbufs[i] = mbuf_of(vlib_get_buffer(indexes[i]));
        free_mbufs({mbufs, count});
    };
    for (input_thread& input : input_threads) {
        for (const std::vector<u32>& held : input.held)
            for (size_t at = 0; at < held.size(); at += 1 + burst_header(held[at]).count())
                free_burst(&held[at + 1], burst_header(held[at]).count());
        if (!input.inbox) continue;
        for (u32 word = 0; rte_ring_sc_dequeue_elem(input.inbox, &word, sizeof word) == 0;) {
            u32 indexes[FRAME_SIZE];
            const u32 count = burst_header(word).count();
            rte_ring_sc_dequeue_bulk_elem(input.inbox, indexes, sizeof(u32), count, nullptr);
            free_burst(indexes, count);
        }
        rte_ring_free(input.inbox);
    }
    input_threads.clear();
}

}  // namespace fwd
