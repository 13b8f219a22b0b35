// A packet in a worker's environment, for tests that call a step directly because no frame reaches it.
#pragma once

#include <utility>

#include "npu/env.h"
#include "support/frames.h"

namespace fwd {

// Needs a running router without threads. Frees the packet and its copies unless they were released.
// Its drops and punts count as the ingress stage's.
class packet_in_hand {
public:
    explicit packet_in_hand(bytes_view bytes)
        : env(start_frame(vlib_global_main().node(vlib_node_by_name("vek-ingress")))),
          buffer_(vlib_buffer_alloc()) {
        if (!vlib_buffer_append(*buffer_, bytes)) std::abort();
        vek_buffer(*buffer_).enter_graph({}, DST_FORMAT_LINE);
        start_packet(env, *buffer_);
    }
    packet_in_hand(const packet_in_hand&) = delete;
    ~packet_in_hand() {
        if (!buffer_) return;
        vlib_buffer_free(std::span(env->new_buffers).first(env->new_buffer_count));
        vlib_buffer_free(*buffer_);
    }

    vlib_buffer_t& buffer() const { return *buffer_; }
    vlib_buffer_t& copy(u32 n) const { return vlib_get_buffer(env->new_buffers.at(n)); }

    u32 release() { return vlib_buffer_index(*std::exchange(buffer_, nullptr)); }
    // Gives the packet to a node of the graph, which runs in the next turn of the loop.
    void release_to(std::string_view node) {
        vlib_global_main().node(vlib_node_by_name(node)).accept(release());
    }

    const env_t env;

private:
    vlib_buffer_t* buffer_;
};

inline frame_bytes content_of(const vlib_buffer_t& buffer) {
    frame_bytes bytes(buffer.length_in_chain());
    bytes.resize(vlib_buffer_read(buffer, 0, bytes));
    return bytes;
}

}  // namespace fwd
