// The sequenced channel by which the control plane may also send in-band messages: a client opens it with a
// sync request, sends numbered data that is acknowledged one packet at a time, and closes it. Nothing in the
// system calls the receive yet; its caller knows an RMI packet, an IPv4 datagram, and where its header is.
#pragma once

#include "npu/env.h"

namespace fwd {

// Answers the packet in place and, for data, hands what follows the header to its client. The packet is
// always disposed of; the answer goes as a punt, with the priority and destination in the buffer's metadata.
void process_rmi_rx(env_t env, u8* rmi_ptr);

// Data of an accepted packet, for the client that the header names.
void rmi_client_callback(env_t env, u8* rmi_hdr);

}  // namespace fwd
