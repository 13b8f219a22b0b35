// Sends what "vek-tx" has put on the punt queue, each message as one datagram on the channel of its
// priority, the most urgent first.
#pragma once

namespace fwd {

// Sends until the queue is empty, a socket would block or the time is up. False when a socket has failed.
bool dpa_send_punts();

}  // namespace fwd
