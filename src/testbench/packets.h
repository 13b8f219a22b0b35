// From the packet files to the host's generator: packets wait in a list, by ascending id, and become streams
// a batch at a time.
#pragma once

#include "base/endian.h"
#include "host/error.h"

namespace fwd {

// In front of every generated packet, for "tb-input".
struct tb_packet_prefix {
    be32 packet_id;
    u8 to_fabric;
};
static_assert(sizeof(tb_packet_prefix) == 5);

maybe_error tb_input_read_pkts(std::string_view input_filename, bool to_fabric);

// Puts the next packets, as disabled streams, in place of the last batch. One that is refused is lost, and
// ends the batch.
maybe_error tb_input_create_next_streams();

// A call of that found the list empty.
bool all_packets_read();
u32 streams_created();

}  // namespace fwd
