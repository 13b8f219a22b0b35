// Writing the time into a packet that the control plane has injected. The place comes with the packet, so
// a stamp that would not lie wholly inside drops it.
#pragma once

#include "npu/env.h"
#include "npu/timestamp.h"

namespace fwd {

// Overwrites the packet `offset` bytes behind `start`, which lies in its first buffer.
func_rc_e write_stamp(env_t env, const u8* start, u32 offset, bytes_view stamp);

// Writes the time of transmission at `timing_ts_offset` behind `payload`, if the inject asked for it.
func_rc_e cmn_timing_tx_timestamp(env_t env, const u8* payload);

// The same for a delay measurement, whose offset counts from behind its first label.
inline func_rc_e mpls_pm_tx_timestamp(env_t env, const u8* labels) {
    return cmn_timing_tx_timestamp(env, labels + sizeof(mpls_hdr_st));
}

// ---- Receive

// The latest second, not after now, whose two low bits are `sec_l1`, and the clock's nanoseconds.
timestamp_st cmn_timing_get_timestamps(u8 sec_l1);

// The feature header of a timing or delay-measurement punt: 0, seconds, nanoseconds, 0. The clock's own
// seconds are written, since the arrival's second is not known to the hook.
void cmn_timing_rx_append_timestamp(bytes_span header);

// That of a probe: the seconds and nanoseconds in its first 8 bytes.
void ipsla_rx_append_timestamp(bytes_span header);

}  // namespace fwd
