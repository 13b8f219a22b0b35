// Sends what "vek-tx" has put on the punt queue, each message as one datagram on the channel of its
// priority, the most urgent first.
#pragma once

#include "base/types.h"

namespace fwd {

// Sends until the queue is empty, a socket would block or the time is up. False when a socket has failed.
bool dpa_send_punts();

// Frees every message that waits, the one in flight among them, for an agent that can send no more.
// Returns how many there were.
u32 dpa_drop_punts();

}  // namespace fwd
