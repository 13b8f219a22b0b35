// The five datagram channels to the control plane, one for each punt priority: four UDP sockets on the
// node's own address, and a raw Ethernet socket to the hosted applications. Punts leave on them
// (punts.h) and injects arrive (injects.h). Main thread only.
#pragma once

#include "base/endian.h"
#include "dpa/socket.h"
#include "npu/punt_queue.h"

namespace fwd {

// Neither direction keeps the control connection waiting for longer in one pass.
inline constexpr u64 channel_budget_usec = 1000;

// A channel that could not be opened, or is not in use, has no descriptor.
extern std::array<nb_socket_st, NUM_PUNT_PRIORITIES> punt_inj_sockets;
extern be32 dpa_node_address;

// The receive buffer that each channel asks of the kernel when it opens, in bytes: enough for a burst
// (channels.cpp says which). Tests make it small.
extern int channel_receive_buffer;

// Opens the channels in turn, and stops at the first that fails. `control_plane` is the address at the
// other end of the control connection.
bool dpa_punt_inj_init(be32 control_plane, u16 kwd_port_base, u16 dpa_port_base);
void dpa_punt_inj_destroy();

// The most urgent channel that has a datagram waiting, if any has.
nb_socket_st* first_readable_channel();

// What the kernel has dropped of the channels' datagrams, all told, as far as they have said.
u64 channel_kernel_drops();

// An inject can write table memory, so only the router's own parts may send one. Logs a stranger.
bool check_sender(const nb_socket_st& channel, const nb_peer_t& sender);

}  // namespace fwd
