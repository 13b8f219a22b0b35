// The egress stage of a routed unicast packet, which starts with its fabric header. Each of these finishes
// the packet, its tail processing included.
#pragma once

#include "npu/env_view.h"

namespace fwd {

struct egr_way;

// They look the route up again. `add_timestamp` is for a timing packet that the control plane injected.
void ipv4_egr(env_t env, bool add_timestamp = false);
void ipv6_egr(env_t env, bool add_timestamp = false);

// The same for a packet as the egress node takes it up, with the way that the node found `ahead` of it
// from the leaf of its memo (lookahead.h). It is taken where it holds for what the packet looks up.
void ipv4_egr(env_t env, const egr_way& ahead);
void ipv6_egr(env_t env, const egr_way& ahead);

// The same for a packet of a plain unicast header of the family (`Family::nph_unicast`), which the others
// take by the same steps.
template <class Family>
void ip_unicast_egr(env_t env, const egr_way& ahead);

// For a packet of either family whose header names its next hop.
void ip_nhindex_egr(env_t env);

// The packet is all there, as far as its header says, where `bytes` lie from the header to the packet's end.
FWD_INLINE bool ipv4_is_whole(const ipv4_hdr_st& ip, i32 bytes) {
    return ip.packet_length() >= sizeof ip && i32(ip.packet_length()) <= bytes;
}
// The same for the packet in hand.
FWD_INLINE bool ipv4_is_whole(env_view env, const ipv4_hdr_st& ip) {
    return ipv4_is_whole(ip, env->length_from(start_of(ip)));
}

}  // namespace fwd
