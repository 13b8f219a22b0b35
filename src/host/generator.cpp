#include "host/generator.h"

#include "host/detail/lifecycle.h"
#include "host/handoff.h"

namespace fwd {

namespace {

struct stream_state {
    pg_stream stream;
    u32 slot;      // of the hand-off node
    u64 left = 0;  // to be sent; 0 while it is disabled
};

std::vector<stream_state> streams;

vlib_buffer_t* make_packet(const stream_state& state) {
    vlib_buffer_t* const buffer = vlib_buffer_alloc();
    if (!buffer) return nullptr;
    if (!vlib_buffer_append(*buffer, state.stream.packet)) return vlib_buffer_free(*buffer), nullptr;
    std::ranges::fill(buffer->opaque, 0);
    buffer->sw_if_index[RX] = state.stream.sw_if_index;
    buffer->io_handoff_next_index = state.slot;
    return buffer;
}

u32 generate(vlib_node_runtime_t& node) {
    if (handoff_is_congested(node.vm())) return 0;
    u32 buffers[FRAME_SIZE];
    u32 count = 0;
    for (stream_state& state : streams) {
        for (; state.left && count < FRAME_SIZE; state.left--) {
            const vlib_buffer_t* const buffer = make_packet(state);
            if (!buffer) break;
            buffers[count++] = vlib_buffer_index(*buffer);
        }
        if (state.left) break;
    }
    node.trace_new({buffers, count});
    vlib_handoff(node.vm(), first_packet_thread(), {buffers, count});
    node.set_polling(pg_any_stream_enabled());
    return count;
}

const graph_node generator_node{{.name = "pg-input", .poll = generate, .polling = false}};

}  // namespace

maybe_error pg_stream_add(pg_stream stream) {
    if (vlib_node_by_name(stream.node) == INVALID_INDEX) return failure("{} node is missing", stream.node);
    if (stream.packet.empty() || stream.packet.size() > MAX_PACKET_SIZE)
        return failure("a packet must have 1 to {} bytes", MAX_PACKET_SIZE);
    pg_stream_del(stream.name);
    const u32 slot = vlib_node_add_named_next_with_slot(dpdk_get_handoff_node_index(), stream.node);
    streams.push_back({std::move(stream), slot});
    return {};
}

void pg_stream_del(std::string_view name) {
    std::erase_if(streams, [&](const stream_state& state) { return state.stream.name == name; });
}

void pg_stream_del_all() { streams.clear(); }

void pg_enable_streams() {
    for (stream_state& state : streams) state.left = state.stream.limit;
    vlib_global_main().node(generator_node).set_polling(true);
}

bool pg_any_stream_enabled() { return std::ranges::any_of(streams, &stream_state::left); }

}  // namespace fwd
