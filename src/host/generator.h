// The packet generator: streams that each send one packet a number of times. They are driven from
// the main thread, and their packets enter the graph on the first thread that runs the packet path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"
#include "host/error.h"

namespace fwd {

struct pg_stream {
    std::string name;
    std::string node;        // the internal node that gets the packets
    std::vector<u8> packet;  // up to MAX_PACKET_SIZE bytes; a long one arrives as a chain
    u32 sw_if_index = 0;     // its receive interface
    u64 limit = 1;           // having sent this many, the stream disables itself
};

// Adds a disabled stream, in place of any other of that name.
maybe_error pg_stream_add(pg_stream stream);
void pg_stream_del(std::string_view name);
void pg_stream_del_all();

// Starts every stream afresh. They send one after another, in the order in which they were added.
void pg_enable_streams();
bool pg_any_stream_enabled();

}  // namespace fwd
