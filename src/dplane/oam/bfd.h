// Hardware BFD: sessions whose packets the data plane handles for the control plane, which keeps the state
// machine. A received packet is matched to its session, recorded and absorbed, and goes on only when
// something changed. Detection and transmission are entries for a pacer to call once an interval, with a
// packet buffer that they may consume; nothing in the system calls them on a timer.
#pragma once

#include <optional>

#include "npu/env.h"

namespace fwd {

// The session's index in its kind's tables.
std::optional<u32> find_hwbfd_session(bool is_echo, u32 discriminator);

// True if the echo's round trip from `sent_ts` is longer than `latency`, both in offload time.
bool check_echo_latency_exceeded(u32 sent_ts, u32 latency);

// One detection interval. 1 if the session has timed out: for an asynchronous one with detection started,
// the event has been punted and the buffer is gone; otherwise it stays with the caller.
feature_rc_e bfd_async_rx_expiry(env_t env, u32 session, u16 multiplier);
feature_rc_e bfd_echo_rx_expiry(env_t env, u32 session, u16 multiplier);

// Forgets the last control packet received, so that the next one is reported.
void bfd_clear_async_cache(env_t env, u32 session);

// Build the session's packet in front of the buffer's packet and send it; the buffer is consumed, or
// copied if it is being kept. Sent at once, an asynchronous packet leaves the history alone.
void bfd_async_tx_expiry(env_t env, u32 session, bool send_packet_now);
void bfd_echo_tx_expiry(env_t env, u32 session);

}  // namespace fwd
