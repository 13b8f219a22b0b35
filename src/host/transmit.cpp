// The output node of each port: turns buffers back into mbufs and gives them to the device. What the
// device does not take stays pending, and "dpdk-tx-retry" polls on that thread until it has gone.
#include <cstring>
#include <mutex>

#include <immintrin.h>

#include <rte_ethdev.h>

#include "host/detail/mbuf.h"
#include "host/detail/port.h"
#include "host/format.h"

namespace fwd {

namespace {

constexpr u32 MIN_FRAME_SIZE = 60;
constexpr u32 RETRY_BURST = 64;

enum output_error_e : u32 { ERROR_DOWN, ERROR_QUEUE_FULL };

std::atomic<dpdk_flowcontrol_callback_t> flowcontrol_callback;

FWD_INLINE void describe_segment(vlib_buffer_t& buffer) {
    mbuf_of(buffer)->data_off = RTE_PKTMBUF_HEADROOM + buffer.current_data;
    mbuf_of(buffer)->data_len = buffer.current_length;
}

// A chain, a frame to be padded, or one that starts where an mbuf cannot.
FWD_COLD void describe_unusual(vlib_buffer_t& first) {
    rte_mbuf* const head = mbuf_of(first);
    vlib_buffer_t* last = nullptr;
    head->pkt_len = 0;
    for (vlib_buffer_t *buffer = &first, *next = nullptr; buffer; buffer = next) {
        next = buffer->next();
        if (last && buffer->current_length == 0) {  // some devices hang on an empty segment
            buffer->flags = 0;
            vlib_buffer_free(*buffer);
            continue;
        }
        if (buffer->current_data < -BUFFER_PRE_DATA_SIZE) {
            open_slack(*buffer);
            std::memmove(buffer->pre_data(), buffer->current(), buffer->current_length);
            buffer->current_data = -BUFFER_PRE_DATA_SIZE;
        }
        describe_segment(*buffer);
        head->pkt_len += buffer->current_length;
        if (last) mbuf_of(*last)->next = mbuf_of(*buffer), head->nb_segs++;
        last = buffer;
    }
    if (head->pkt_len < MIN_FRAME_SIZE) {
        const u32 padding = MIN_FRAME_SIZE - head->pkt_len;
        if (last->tailroom() < int(padding)) open_slack(*last);
        std::memset(last->current() + last->current_length, 0, padding);
        mbuf_of(*last)->data_len += padding;
        head->pkt_len += padding;
    }
}

// Writes the mbuf's fields from its buffer's; returns the frame's length.
FWD_INLINE u32 describe(rte_mbuf& mbuf) {
    vlib_buffer_t& buffer = buffer_of(&mbuf);
    // The mbuf's offset, negative if the frame starts before the mbuf's buffer; one test for that and for a
    // frame too short.
    const int data_off = RTE_PKTMBUF_HEADROOM + buffer.current_data;
    if (buffer.chained() || ((buffer.current_length - int(MIN_FRAME_SIZE)) | data_off) < 0) [[unlikely]] {
        describe_unusual(buffer);
        return mbuf.pkt_len;
    }
    mbuf.data_off = data_off;
    mbuf.data_len = buffer.current_length;
    mbuf.pkt_len = buffer.current_length;
    return buffer.current_length;
}

// The same for four buffers at once, if none is a chain, too short or starts before its mbuf's buffer: their
// first words (offset, length, flags and error) in one register, tested together, and the mbufs' fields
// written from it. Their lengths are added to `lengths`, a lane each. Returns false, having written nothing,
// if any is not so.
FWD_INLINE bool describe_four(rte_mbuf* const* mbufs, __m256i& lengths) {
    static_assert(offsetof(vlib_buffer_t, current_data) == 0 &&
                  offsetof(vlib_buffer_t, current_length) == 2 && offsetof(vlib_buffer_t, flags) == 4);
    // Added to each buffer's first word: the offset becomes the mbuf's, and the length less the shortest
    // frame's; either is then negative where the frame is not usual, as is the chain's flag set.
    alignas(32) static constexpr i16 moves[16] = {
        RTE_PKTMBUF_HEADROOM, -i16(MIN_FRAME_SIZE), 0, 0, RTE_PKTMBUF_HEADROOM, -i16(MIN_FRAME_SIZE), 0, 0,
        RTE_PKTMBUF_HEADROOM, -i16(MIN_FRAME_SIZE), 0, 0, RTE_PKTMBUF_HEADROOM, -i16(MIN_FRAME_SIZE), 0, 0};
    alignas(32) static constexpr u16 unusual[16] = {
        0x8000, 0x8000, BUFFER_NEXT_PRESENT, 0, 0x8000, 0x8000, BUFFER_NEXT_PRESENT, 0,
        0x8000, 0x8000, BUFFER_NEXT_PRESENT, 0, 0x8000, 0x8000, BUFFER_NEXT_PRESENT, 0};
    const auto first_word = [&](size_t lane) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&buffer_of(mbufs[lane])));
    };
    const __m256i words =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(first_word(0), first_word(1))),
                                _mm_unpacklo_epi64(first_word(2), first_word(3)), 1);
    const __m256i moved = _mm256_add_epi16(words, _mm256_load_si256(reinterpret_cast<const __m256i*>(moves)));
    if (!_mm256_testz_si256(moved, _mm256_load_si256(reinterpret_cast<const __m256i*>(unusual)))) [[unlikely]]
        return false;
    // Each length alone in its 64-bit lane, and so in the first of its 32-bit ones.
    const __m256i alone = _mm256_and_si256(_mm256_srli_epi64(words, 16), _mm256_set1_epi64x(0xffff));
    lengths = _mm256_add_epi64(lengths, alone);
    const __m128i offsets[2] = {_mm256_castsi256_si128(moved), _mm256_extracti128_si256(moved, 1)};
    const __m128i length[2] = {_mm256_castsi256_si128(alone), _mm256_extracti128_si256(alone, 1)};
#pragma GCC unroll 4
    for (size_t lane = 0; lane < 4; ++lane) {
        rte_mbuf& mbuf = *mbufs[lane];
        const size_t half = lane / 2;
        if (lane % 2 == 0) {
            mbuf.data_off = u16(_mm_extract_epi16(offsets[half], 0));
            mbuf.data_len = u16(_mm_extract_epi16(length[half], 0));
            mbuf.pkt_len = u32(_mm_extract_epi32(length[half], 0));
        } else {
            mbuf.data_off = u16(_mm_extract_epi16(offsets[half], 4));
            mbuf.data_len = u16(_mm_extract_epi16(length[half], 4));
            mbuf.pkt_len = u32(_mm_extract_epi32(length[half], 2));
        }
    }
    return true;
}

// Of four 64-bit lanes.
FWD_INLINE u32 sum_of_lanes(__m256i lanes) {
    const __m128i pairs = _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
    return u32(_mm_cvtsi128_si64(_mm_add_epi64(pairs, _mm_unpackhi_epi64(pairs, pairs))));
}

u32 total_bytes(std::span<rte_mbuf* const> mbufs) {
    u32 bytes = 0;
    for (const rte_mbuf* const mbuf : mbufs) bytes += mbuf->pkt_len;
    return bytes;
}

tx_queue& queue_of(port& port, const vlib_main_t& vm) { return port.tx[vm.thread_index % port.tx.size()]; }

// With the queue locked. Returns how many the device took. `bytes` is the length of them all, since
// those taken are no longer ours to read.
u32 send(const port& port, tx_queue& queue, std::span<rte_mbuf*> mbufs, u32 bytes) {
    u32 sent = 0;
    given_to_dpdk(mbufs);
    if (!port.has_device()) rte_pktmbuf_free_bulk(mbufs.data(), sent = mbufs.size());
    for (u32 burst = 1; burst && sent < mbufs.size(); sent += burst)
        burst = rte_eth_tx_burst(port.device(), queue.number, &mbufs[sent], mbufs.size() - sent);
    queue.packets += sent;
    queue.bytes += bytes - total_bytes(mbufs.subspan(sent));
    return sent;
}

// With the queue locked. Returns how many are still pending.
u32 send_pending(const port& port, tx_queue& queue) {
    std::span<rte_mbuf*> rest = queue.pending;
    while (!rest.empty()) {
        const std::span<rte_mbuf*> burst = rest.first(std::min<size_t>(rest.size(), RETRY_BURST));
        const u32 sent = send(port, queue, burst, total_bytes(burst));
        rest = rest.subspan(sent);
        if (sent < burst.size()) break;
    }
    queue.pending.erase(queue.pending.begin(), queue.pending.end() - rest.size());
    return rest.size();
}

u32 retry(vlib_node_runtime_t& node) {
    u32 pending = 0;
    for (u32 hw_if_index = 1; hw_if_index < ports().size(); hw_if_index++)
        pending += dpdk_interface_tx_vector(node.vm(), hw_if_index);
    if (pending == 0) node.set_polling(false);
    return 0;
}

const graph_node retry_node{{.name = "dpdk-tx-retry", .poll = retry, .polling = false}};

// Returns how many packets are pending afterwards.
u32 transmit(vlib_node_runtime_t& node, port& port, std::span<rte_mbuf*> mbufs, u32 bytes) {
    tx_queue& queue = queue_of(port, node.vm());
    const std::lock_guard lock(queue.lock);
    if (send_pending(port, queue) == 0) mbufs = mbufs.subspan(send(port, queue, mbufs, bytes));
    if (mbufs.empty()) return 0;

    std::vector<rte_mbuf*>& pending = queue.pending;
    const size_t kept = std::min(mbufs.size(), MAX_PENDING_PACKETS - pending.size());
    pending.insert(pending.end(), mbufs.begin(), mbufs.begin() + kept);
    free_mbufs(mbufs.subspan(kept));
    queue.errors += mbufs.size() - kept;
    node.count(ERROR_QUEUE_FULL, mbufs.size() - kept);
    return pending.size();
}

void vnet_interface_output_node_fast(vlib_node_runtime_t& node, vlib_frame_t frame) {
    port& port = ports()[node.runtime_data];
    if (!port.admin_up || !port.hw.link_up()) [[unlikely]] {
        tx_queue& queue = queue_of(port, node.vm());
        const std::lock_guard lock(queue.lock);
        queue.errors += frame.size();
        return node.drop(frame, ERROR_DOWN);
    }

    // The mbufs first, then their fields four at a time, and those of a four that is not usual each from its
    // own.
    rte_mbuf* mbufs[FRAME_SIZE];
    mbufs_of(frame, mbufs);
    u32 bytes = 0;
    size_t i = 0;
    if (frame.size() >= 4) {
        __m256i lengths = _mm256_setzero_si256();
        for (; i + 4 <= frame.size(); i += 4)
            if (!describe_four(&mbufs[i], lengths)) [[unlikely]]
                for (size_t lane = i; lane < i + 4; ++lane) bytes += describe(*mbufs[lane]);
        bytes += sum_of_lanes(lengths);
    }
    for (; i < frame.size(); ++i) bytes += describe(*mbufs[i]);

    if (const u32 pending = transmit(node, port, {mbufs, frame.size()}, bytes)) [[unlikely]] {
        node.vm().node(retry_node).set_polling(true);
        if (const auto callback = flowcontrol_callback.load())
            callback(node.vm(), port.hw.hw_if_index, pending);
    }
}

std::string trace_output(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    return fmt::format("length {}\n{}", buffer.length_in_chain(),
                       format_hex_bytes(buffer.raw(std::min<size_t>(buffer.current_length, 64))));
}

}  // namespace

u32 add_output_node(const port& port) {
    return graph_node({.name = port.hw.name + "-output",
                       .function = vnet_interface_output_node_fast,
                       .errors = node_rows<output_error_e>({
                           {ERROR_DOWN, "interface is down"},
                           {ERROR_QUEUE_FULL, "transmit queue full"},
                       }),
                       .trace = trace_output,
                       .transmits = true,
                       .runtime_data = port.hw.hw_if_index})
        .index;
}

void discard_pending(port& port) {
    for (tx_queue& queue : port.tx) {
        free_mbufs(queue.pending);
        queue.errors += queue.pending.size();
        queue.pending.clear();
    }
}

void dpdk_set_flowcontrol_callback(dpdk_flowcontrol_callback_t callback) { flowcontrol_callback = callback; }

u32 dpdk_interface_tx_vector(vlib_main_t& vm, u32 hw_if_index) {
    if (!ethernet_get_interface(hw_if_index)) return 0;
    tx_queue& queue = queue_of(ports()[hw_if_index], vm);
    const std::lock_guard lock(queue.lock);
    return send_pending(ports()[hw_if_index], queue);
}

}  // namespace fwd
