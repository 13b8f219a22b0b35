/*
 * Turns inject messages from the control plane into packet buffers and sends them into the
 * forwarding graph. For each message the packet's length is checked, a reserve of buffers is
 * topped up if need be, and the bytes are copied into a chain of buffers that enters the graph on
 * the inject port. The batch then goes to one worker thread, or directly to the next node if there
 * are no workers. dpa_vpp_punt_inj_init has to run before the first inject, because each buffer
 * carries the next index it looks up. The reserve goes back to the host when the main loop exits.
 */
#include "dpa/punt_inject/handoff.h"

#include <utility>

#include "base/log.h"
#include "dpa/input.h"
#include "host/handoff.h"
#include "host/startup.h"
#include "npu/metadata.h"
#include "npu/thread_layout.h"
#include "vek/node_support.h"
#include "wire/punt_header.h"

namespace fwd {

namespace {

// Used as a stack: the first `size_` entries of `indexes_` are buffers that the reserve owns, and
// the rest are stale.
class buffer_reserve {
public:
    // Tops the reserve up once half of it is gone. True if it then holds enough for any packet.
    bool refill(vlib_node_runtime_t& node) {
        constexpr u32 tolerated_shortfall = 10;
        // Rounded up to whole buffers: a 9,000-byte packet in buffers of 2,048 bytes would need 5.
        constexpr u32 mtu_buffers = (MAX_PACKET_SIZE + BUFFER_DATA_SIZE - 1) / BUFFER_DATA_SIZE;
        if (size_ > indexes_.size() / 2) return true;

        // The free entries are the last ones, so new buffers go directly after those still held:
        // with 300 left, 325 are asked for, into entries 300 to 624. A small shortfall is not
        // counted as an error.
        const u32 asked = indexes_.size() - size_, got = vlib_buffer_alloc(std::span(indexes_).last(asked));
        size_ += got;
        if (asked - got > tolerated_shortfall) {
            node.count(DPA_INPUT_ERROR_UNFILLED_INJ_CACHE);
            log_debug(debug_area::inject, "Unable to allocate {} buffers got n_alloc={}\n", asked, got);
        }
        return size_ >= mtu_buffers;
    }

    // A chain that holds the bytes.
    vlib_buffer_t& fill(bytes_view bytes) {
        // Nothing here checks for an empty reserve, so refill must have returned true before each
        // packet.
        vlib_buffer_t& buffer = vlib_get_buffer(indexes_[--size_]);
        buffer.current_length = std::min<size_t>(bytes.size(), BUFFER_DATA_SIZE);
        std::memcpy(buffer.data(), bytes.data(), buffer.current_length);
        // The rest goes into further buffers, one for each call. With 2,048-byte buffers, 5,000
        // bytes become 2,048, 2,048 and 904, and the first buffer records 2,952 as the length that
        // follows it.
        if (const bytes_view rest = bytes.subspan(buffer.current_length); !rest.empty()) {
            buffer.flags |= BUFFER_NEXT_PRESENT;
            buffer.next_buffer = vlib_buffer_index(fill(rest));
            buffer.total_length_not_including_first_buffer = rest.size();
        }
        return buffer;
    }

    void release() { vlib_buffer_free(std::span(indexes_).first(std::exchange(size_, 0))); }

private:
    std::array<u32, 625> indexes_;
    u32 size_ = 0;
} inject_buffer_cache;

u32 handoff_inject_index;
u32 current_worker;

// The packet in a message; none, and counted, if its length is impossible.
bytes_view packet_of(vlib_node_runtime_t& node, const dpa_punt_inj_t& message) {
    const auto [hdr, head] = load_le<dpa_inject_t>(message.data());
    // This minimum also means that an accepted packet has bytes in it, so the caller can take an
    // empty view as a refusal.
    if (head.packet_len < punt_hdr_st::size) {
        log_debug(debug_area::inject, "Packet too small ({} bytes), ignored\n", head.packet_len);
        node.count(DPA_INPUT_ERROR_INJ_TOO_SMALL);
        return {};
    }
    if (head.packet_len > hdr.msg_data_len - sizeof head) {
        log_debug(debug_area::inject, "Packet too large ({} bytes), ignored\n", head.packet_len);
        node.count(DPA_INPUT_ERROR_INJ_TOO_BIG);
        return {};
    }
    return bytes_view(message).subspan(sizeof(dpa_inject_t), head.packet_len);
}

u32 injected_packet(bytes_view bytes) {
    vlib_buffer_t& buffer = inject_buffer_cache.fill(bytes);
    buffer.sw_if_index[RX] = 0;
    buffer.sw_if_index[TX] = INVALID_INDEX;
    buffer.io_handoff_next_index = handoff_inject_index;
    vek_buffer(buffer).enter_graph(baf_hdr_ing_st{}
                                       .set(baf_f::baf_port, inject_baf_port)
                                       .set(baf_f::rt_result, PROT_DECODE_VECTOR_INVALID_FRAME_TCAM_MISS),
                                   DST_FORMAT_LINE);
    return vlib_buffer_index(buffer);
}

void pass_on(vlib_node_runtime_t& node, std::span<const u32> batch) {
    node.trace_new(batch);
    if (config.first_worker_thread == 0) return node.enqueue(DPA_INPUT_NEXT_VEK_INGRESS, batch);
    // Workers take turns by batch, not by packet, so the packets of one batch stay together on one
    // thread. With four workers the first batch goes to worker 1, then 2, 3 and 0.
    current_worker = (current_worker + 1) % config.num_worker_thread;
    vlib_handoff(node.vm(), config.first_worker_thread + current_worker, batch);
}

maybe_error release_reserve() {
    inject_buffer_cache.release();
    return {};
}

const startup_function on_exit{startup_stage::main_loop_exit, release_reserve};

}  // namespace

void dpa_vpp_punt_inj_init() {
    handoff_inject_index = vlib_node_add_named_next_with_slot(dpdk_get_handoff_node_index(), "vek-ingress");
}

// There may be at most `max_inject_batch` messages, since `batch` is filled without a check. A
// message that is refused, or finds no buffers, is counted and skipped, and the others still go;
// the result is the number passed on.
u32 dpa_vpp_handle_inject(vlib_node_runtime_t& node, std::span<const dpa_punt_inj_t> messages) {
    u32 batch[max_inject_batch], size = 0;
    for (const dpa_punt_inj_t& message : messages) {
        const bytes_view packet = packet_of(node, message);
        if (packet.empty()) continue;
        if (inject_buffer_cache.refill(node))
            batch[size++] = injected_packet(packet);
        else
            node.count(DPA_INPUT_ERROR_NO_INJ_VLIB_BUFFERS);
    }
    node.count(DPA_INPUT_ERROR_INJ_PACKET, size);
    if (size) pass_on(node, {batch, size});
    return size;
}

std::string format_dpa_inject_trace(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    const u32 thread = config.first_worker_thread;
    const std::string handoff = fmt::format("next_thread {} {}  handoff.next_node_index {}\n", thread,
                                            vlib_worker_threads()[thread].name, buffer.io_handoff_next_index);
    // The handoff line is left out when there are no workers, as the packet then never changes
    // threads.
    return fmt::format("dpa-input: inject packet length {} buffer {:#x}\n{}{}", buffer.length_in_chain(),
                       vlib_buffer_index(buffer), thread ? handoff : "", trace_bytes(buffer));
}

}  // namespace fwd
