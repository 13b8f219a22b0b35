// The punts of packets that came from no port: one that the control plane injected, and a flow record.
#pragma once

#include "dplane/punt/punt.h"

namespace fwd {

// `header` lies in the packet, and the lengths that it gives have been checked.
packet_disposed punt_injected_packet(env_t env, stage direction, const punt_hdr_st& header,
                                     hvx_punt_reason reason);

packet_disposed punt_netflow_record(env_t env, stage direction, bytes_view netflow_header,
                                    const u8* packet_payload, u32 packet_payload_length);

}  // namespace fwd
