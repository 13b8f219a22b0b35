// What the trace shows of a packet at the test bench's nodes.
#pragma once

#include "base/text.h"
#include "host/node.h"
#include "tables/translate/frame.h"
#include "wire/ethernet.h"

namespace fwd {

inline std::string format_tb_trace(const vlib_node_runtime_t& node, const vlib_buffer_t& buffer) {
    const auto front = zero_extended<ether_hdr>(buffer.bytes());
    return fmt::format("{}: sw_if_index {} dst {} src {}", node.description.name, buffer.sw_if_index[RX],
                       mac_text(front.dst), mac_text(front.src));
}

}  // namespace fwd
