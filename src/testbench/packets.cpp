#include "testbench/packets.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "host/buffer.h"
#include "host/generator.h"
#include "host/parse.h"
#include "npu/settings.h"
#include "testbench/text_files.h"

namespace fwd {

namespace {

constexpr size_t max_line_length = 18498, max_packet_size = 9099;
constexpr u32 batch_size = 25, max_multibuffer_packets = 100;

struct tb_input_pkt_t {
    std::string digits;  // the rest of the line
    u32 packet_id;
    bool to_fabric;
};

std::deque<tb_input_pkt_t> input_pkts;
u32 batch_first, batch_next;  // the numbers of the batch's streams
u32 num_multibuffer_entries;
bool list_found_empty;

std::string stream_name(u32 number) { return fmt::format("tbstream_{}", number); }

// A packet goes in front of those with its id, unless they are the last ones and others precede them.
void list_packet(tb_input_pkt_t packet) {
    const u32 id = packet.packet_id;
    const bool last =
        !input_pkts.empty() && id > input_pkts.front().packet_id && id >= input_pkts.back().packet_id;
    input_pkts.insert(
        last ? input_pkts.end() : std::ranges::lower_bound(input_pkts, id, {}, &tb_input_pkt_t::packet_id),
        std::move(packet));
}

maybe_error tb_input_create_packet_stream(const tb_input_pkt_t& listed) {
    constexpr size_t padding = 3;
    const size_t size = sizeof(tb_packet_prefix) + listed.digits.size() / 2 + padding;
    if (size > max_packet_size) return failure("Packet size {} is too big", size);
    if (size >= BUFFER_DATA_SIZE && ++num_multibuffer_entries > max_multibuffer_packets)
        return failure("Too many multibuffer packets");

    const std::string_view digits = unformat_input_t(listed.digits).rest();
    std::vector<u8> packet = strtohex(digits);
    if (2 * packet.size() != digits.size()) return failure("Failed to parse packet data");

    const tb_packet_prefix prefix{be32(listed.packet_id), listed.to_fabric};
    packet.insert(packet.begin(), bytes_of(prefix).begin(), bytes_of(prefix).end());
    packet.resize(size);
    return pg_stream_add({.name = stream_name(batch_next),
                          .node = "tb-input",
                          .packet = std::move(packet),
                          .limit = std::max(plane_settings.testbench.perf, 1u)});
}

void del_stream_batch() {
    for (; batch_first < batch_next; ++batch_first) pg_stream_del(stream_name(batch_first));
}

}  // namespace

maybe_error tb_input_read_pkts(std::string_view input_filename, bool to_fabric) {
    return for_each_line(input_filename, "Could not open input packet file", [&](const text_line& line) {
        if (line.text.size() > max_line_length)
            return failure("line is too long {} in {}", line.text, line.path);
        u32 id;
        int head = 0;
        if (std::sscanf(line.text.c_str(), "%*d ID%u;%n", &id, &head) != 1 || !head)
            return failure("Malformed packet {} in {}", line.text, line.path);
        list_packet({line.text.substr(head), id, to_fabric});
        return maybe_error{};
    });
}

maybe_error tb_input_create_next_streams() {
    del_stream_batch();
    list_found_empty = input_pkts.empty();
    for (; !input_pkts.empty() && batch_next - batch_first < batch_size; ++batch_next) {
        const maybe_error error = tb_input_create_packet_stream(input_pkts.front());
        input_pkts.pop_front();
        if (error) return error;
    }
    return {};
}

bool all_packets_read() { return list_found_empty; }
u32 streams_created() { return batch_next; }

}  // namespace fwd
