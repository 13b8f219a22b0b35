#include "vek/node_support.h"

#include "host/format.h"
#include "npu/metadata.h"

namespace fwd {

std::string trace_identity(const vlib_buffer_t& buffer) {
    return fmt::format("pkt_id {} length {}", vek_buffer(buffer).testbench_packet_id,
                       buffer.length_in_chain());
}

std::string trace_bytes(const vlib_buffer_t& buffer, size_t count, bool from_data) {
    std::vector<u8> bytes(count);  // zeros behind a short packet, not what an earlier one left there
    const int start = from_data ? buffer.current_data : 0;  // of the wanted bytes, before the packet's
    const size_t before = std::min<size_t>(std::max(start, 0), count);
    std::copy_n(buffer.current() - std::max(start, 0), before, bytes.begin());
    vlib_buffer_read(buffer, u32(std::max(-start, 0)), std::span(bytes).subspan(before));
    return fmt::format("first {} bytes\n{}", count, format_hex_bytes(bytes));
}

}  // namespace fwd
