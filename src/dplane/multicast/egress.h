// The egress stage of a packet to a group: its route is found again, and every entry of the route's outgoing
// list gets a copy. The packet itself never leaves.
#pragma once

#include "dplane/multicast/route.h"
#include "npu/fabric.h"

namespace fwd {

// For a packet behind the multicast fabric header, which it ends.
template <class Family>
void ipmc_egr(env_t env);

// The IP packet in hand. What it came in may still lie between it and the fabric header.
FWD_INLINE u8* multicast_packet(env_t env) {
    return env->pkt_start + ipmc_fabric_length + env->ipmc_rep_data.decap_size;
}

}  // namespace fwd
