// "dpdk-input": takes frames from the thread's ports and makes buffers of them. Each is marked with
// a slot of the hand-off node, and goes there on this thread or, from an I/O thread, on a worker.
#include <cstring>
#include <utility>

#include <rte_ethdev.h>

#include "host/detail/lifecycle.h"
#include "host/detail/mbuf.h"
#include "host/detail/port.h"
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

enum input_error_e : u32 { ERROR_LENGTH, ERROR_PORT_DOWN, ERROR_EARLY_DISCARD };

struct alignas(cache_line_bytes) input_thread {
    std::vector<port*> ports;
    u32 turn = 0;                          // the port that is asked first
    thread_range workers;                  // of an I/O thread
    std::vector<std::vector<u32>> shares;  // by worker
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

void spread(vlib_main_t& vm, input_thread& self, std::span<const u32> buffers) {
    if (self.workers.count == 1) return vlib_handoff(vm, self.workers.first, buffers);
    for (const u32 index : buffers)
        self.shares[u64{flow_hash(vlib_get_buffer(index).bytes())} * self.workers.count >> 32].push_back(
            index);
    for (u32 worker = self.workers.first; std::vector<u32> & share : self.shares) {
        if (!share.empty()) vlib_handoff(vm, worker, share);
        share.clear();
        worker++;
    }
}

// A chain, a frame that the driver has moved, or one of an impossible length: the first two are put
// into the usual form, the last is freed.
FWD_COLD bool adopt_unusual(rte_mbuf* first) {
    bool possible = first->data_len >= sizeof(ether_hdr) && first->pkt_len <= MAX_PACKET_SIZE;
    for (const rte_mbuf* segment = first; segment; segment = segment->next)
        possible &= segment->data_len <= BUFFER_DATA_SIZE;
    if (!possible) return free_mbufs({&first, 1}), false;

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
    return true;
}

struct batch {
    u32 buffers[FRAME_SIZE];
    u32 count = 0;
    u32 slots_seen = 0;  // a bit for each
};

void adopt(vlib_node_runtime_t& node, port& port, std::span<rte_mbuf* const> mbufs, batch& batch) {
    // In locals, since the compiler must take any store to a buffer to change a global.
    const next_slots next = slots;
    const u8* const base = buffer_memory_base;
    const u32 main_interface = port.hw.sw_if_index;
    const u32 untagged_interface = ethernet_match_interface(port.hw.hw_if_index, {});
    u32 count = batch.count, slots_seen = 0, bytes = 0;

    for (size_t i = 0; i < mbufs.size(); i++) {
        if (i + PREFETCH_AHEAD < mbufs.size()) {
            vlib_buffer_t& ahead = buffer_of(mbufs[i + PREFETCH_AHEAD]);
            __builtin_prefetch(&ahead, 1);
            __builtin_prefetch(ahead.data());
        }
        rte_mbuf* const mbuf = mbufs[i];
        vlib_buffer_t& buffer = buffer_of(mbuf);
        const u16 length = mbuf->data_len;
        if (mbuf->data_off == RTE_PKTMBUF_HEADROOM && mbuf->nb_segs == 1 && length >= sizeof(ether_hdr))
            [[likely]] {
            reset_buffer(buffer, length, 0);
        } else if (!adopt_unusual(mbuf)) {
            node.count(ERROR_LENGTH);
            port.rx.errors += 1;
            continue;
        }
        bytes += mbuf->pkt_len;

        const u16 type = header_at<ether_hdr>(buffer.data()).type.value();
        const u8 slot = type == ETHERTYPE_IPV4   ? next.ip4
                        : type == ETHERTYPE_IPV6 ? next.ip6
                        : type == ETHERTYPE_MPLS ? next.mpls
                                                 : next.ethernet;
        buffer.l2_len = sizeof(ether_hdr);
        buffer.io_handoff_next_index = slot;
        buffer.sw_if_index[RX] = slot == next.ethernet ? main_interface : untagged_interface;
        slots_seen |= 1U << slot % 32;
        batch.buffers[count++] = (reinterpret_cast<u8*>(&buffer) - base) / cache_line_bytes;
    }
    port.rx.packets += count - batch.count;
    port.rx.bytes += bytes;
    batch.count = count;
    batch.slots_seen |= slots_seen;
}

FWD_COLD void discard_early(vlib_node_runtime_t& node, port& port, u32 from, batch& batch) {
    u32 kept = from;
    for (const u32 index : std::span(batch.buffers).subspan(from, batch.count - from))
        if (efd_discards(vlib_get_buffer(index).bytes()))
            node.drop(index, ERROR_EARLY_DISCARD);
        else
            batch.buffers[kept++] = index;
    port.rx.early_discards += batch.count - kept;
    batch.count = kept;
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
    for (u32 i = cache->len - 2 * BURST_SIZE; i < cache->len - BURST_SIZE; i++)
        __builtin_prefetch(cache->objs[i], 1);
}

// Returns how many frames it took from the device.
u32 receive(vlib_node_runtime_t& node, port& port, u32 room, batch& batch) {
    rte_mempool* const pool = buffer_pool_near(port.socket);
    rte_mbuf* mbufs[FRAME_SIZE];
    u32 count = 0, burst = BURST_SIZE;
    while (burst == BURST_SIZE && count + BURST_SIZE <= room) {
        ask_for_next_burst(pool);
        count += burst = rte_eth_rx_burst(port.device(), 0, mbufs + count, BURST_SIZE);
    }
    port.rx.full_polls = burst == BURST_SIZE ? port.rx.full_polls + 1 : 0;
    if (count == 0) return 0;
    taken_from_dpdk({mbufs, count});

    // A port that is down is emptied all the same, or old frames would appear when it comes up.
    if (!port.admin_up) [[unlikely]] {
        free_mbufs({mbufs, count});
        node.count(ERROR_PORT_DOWN, count);
        return count;
    }
    const u32 before = batch.count;
    adopt(node, port, {mbufs, count}, batch);
    if (port.rx.full_polls >= FULL_POLLS_WHEN_CONGESTED && efd_enabled())
        discard_early(node, port, before, batch);
    return count;
}

u32 dpdk_input(vlib_node_runtime_t& node) {
    vlib_main_t& vm = node.vm;
    input_thread& self = input_threads[vm.thread_index];
    if (handoff_is_congested(vm)) return 0;

    // One frame's worth in all, going on from the port after the last one asked.
    batch batch;
    u32 taken = 0;
    for (size_t asked = 0; asked < self.ports.size() && taken + BURST_SIZE <= FRAME_SIZE; asked++) {
        taken += receive(node, *self.ports[self.turn], FRAME_SIZE - taken, batch);
        if (++self.turn == self.ports.size()) self.turn = 0;
    }
    if (batch.count == 0) return taken;
    vm.aggregate_rx_packets += taken;

    const std::span<const u32> buffers(batch.buffers, batch.count);
    node.trace_new(buffers);
    if (self.workers.count)
        spread(vm, self, buffers);
    else if (std::has_single_bit(batch.slots_seen))
        vm.node(dpdk_get_handoff_node_index())
            .enqueue(vlib_get_buffer(buffers[0]).io_handoff_next_index, buffers);
    else
        vlib_handoff(vm, vm.thread_index, buffers);
    return taken;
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
    }),
    .trace = trace_input,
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

// The threads of the I/O roles, or else those that the plug-in chooses.
maybe_error choose_pollers(std::vector<u32>& pollers) {
    for (const vlib_worker_thread_t& thread : vlib_worker_threads()) {
        if (!thread.role || thread.role->feeds.empty()) continue;
        input_thread& input = input_threads[thread.vm->thread_index];
        input.workers = vlib_threads_of_role(thread.role->feeds);
        if (input.workers.count == 0)
            return failure("the {} threads have no {} thread to pass packets to; add one to the cpu section",
                           thread.role->name, thread.role->feeds);
        input.shares.resize(input.workers.count);
        if (pollers.empty()) packet_thread = input.workers.first;
        pollers.push_back(thread.vm->thread_index);
    }
    if (!pollers.empty()) return {};
    const thread_range chosen = determine_input_threads ? determine_input_threads() : thread_range{0, 1};
    packet_thread = chosen.first;
    for (u32 thread = chosen.first; chosen.contains(thread); thread++) pollers.push_back(thread);
    if (pollers.empty()) return failure("no thread would poll the ports; add a worker to the cpu section");
    return {};
}

}  // namespace

void dpdk_set_next_node(dpdk_rx_next_e type, std::string_view node) { direct_nodes[type] = node; }
void dpdk_set_determine_input_threads_fn(thread_range (*function)()) { determine_input_threads = function; }
u32 first_packet_thread() { return packet_thread; }

maybe_error start_receiving() {
    input_threads.resize(vlib_worker_threads().size());
    std::vector<u32> pollers;
    if (auto error = wire_slots()) return error;
    if (auto error = choose_pollers(pollers)) return error;

    // Each port goes to the thread with the fewest so far, on the port's own socket if there is one.
    for (port& port : ports()) {
        if (!port.has_device()) continue;
        const u32 poller = *std::ranges::min_element(pollers, {}, [&](u32 thread) {
            return std::pair(int(vlib_worker_threads()[thread].socket) != port.socket && port.socket >= 0,
                             input_threads[thread].ports.size());
        });
        input_threads[poller].ports.push_back(&port);
        vlib_worker_threads()[poller].vm->node(input_node).set_polling(true);
    }
    return {};
}

}  // namespace fwd
