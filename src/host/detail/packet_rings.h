// The receive rings of packet sockets (packet_socket.cpp), which the af_packet driver makes as it probes a
// device, and what the kernel dropped when they were full.
#pragma once

#include <span>
#include <vector>

#include "base/types.h"

namespace fwd {

// The sockets given a receive ring since the last call. For any thread.
std::vector<int> take_packet_rings();

// What the kernel dropped on these sockets since the last reading: it starts again from 0 on each.
u64 packet_ring_drops(std::span<const int> rings);

}  // namespace fwd
