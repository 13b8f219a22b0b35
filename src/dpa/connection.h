// The control connection: a TCP stream of messages, of which the agent is the client. It is made once
// and never made again. Nothing is ever dropped: while replies cannot be sent, requests wait.
#pragma once

#include "base/endian.h"
#include "dpa/socket.h"

namespace fwd {

// Takes connecting one step further, with a new attempt a second after each that fails. True once the
// connection stands.
bool dpa_control_connect(const std::string& hostname, const std::string& port);

// From the moment the connection stands until it is closed.
bool dpa_control_connected();

// The address that the control plane's host name led to.
be32 dpa_control_peer();

// Receives, serves and sends for about a millisecond at most. False when the connection has failed.
bool dpa_poll();
// Why it failed, in words.
const std::string& dpa_poll_failure();

// Whether a message or an event is waiting to be sent.
bool dpa_poll_tx_pending();

// The connection's socket, or -1.
int dpa_control_socket();

void dpa_destroy();

}  // namespace fwd
