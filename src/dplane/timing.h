// Writing the time into a packet that the control plane has injected. The place comes with the packet, so
// a stamp that would not lie wholly inside drops it.
#pragma once

#include "npu/env.h"

namespace fwd {

// Overwrites the packet `offset` bytes behind `start`, which lies in its first buffer.
func_rc_e write_stamp(env_t env, const u8* start, u32 offset, bytes_view stamp);

// Writes the time of transmission at `timing_ts_offset` behind `payload`, if the inject asked for it.
func_rc_e cmn_timing_tx_timestamp(env_t env, const u8* payload);

// The same for a delay measurement, whose offset counts from behind its first label.
inline func_rc_e mpls_pm_tx_timestamp(env_t env, const u8* labels) {
    return cmn_timing_tx_timestamp(env, labels + sizeof(mpls_hdr_st));
}

}  // namespace fwd
