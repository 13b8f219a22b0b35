#include "vek/node_support.h"

#include "host/format.h"
#include "npu/metadata.h"

namespace fwd {

std::string trace_identity(const vlib_buffer_t& buffer) {
    return fmt::format("pkt_id {} length {}", vek_buffer(buffer).testbench_packet_id,
                       buffer.length_in_chain());
}

std::string trace_bytes(const vlib_buffer_t& buffer, size_t count) {
    std::vector<u8> bytes(count);  // zeros behind a short packet, not what an earlier one left there
    vlib_buffer_read(buffer, 0, bytes);
    return fmt::format("first {} bytes\n{}", count, format_hex_bytes(bytes));
}

}  // namespace fwd
