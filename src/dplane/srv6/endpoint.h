// What the end of a segment does to a packet's headers, at either stage. Those headers come from
// outside the router, so `find_srh_fault` and `inner_packet` check every length against the packet.
#pragma once

#include <optional>

#include "npu/family.h"
#include "wire/srh.h"

namespace fwd {

// Why the packet cannot go on to a next segment, if it cannot.
std::optional<counter> find_srh_fault(env_t env, ipv6_hdr_st& ip);

// Makes the next segment the destination. A routing header that has then served its purpose is taken out
// of `ip`'s length and chain, but its bytes still lie behind `ip`: the answer is their number, or 0.
u32 srv6_cmn_end_update_dest(env_t env, ipv6_hdr_st& ip);

// Moves the front of the packet, up to `end`, that far towards its back; or away from it, if negative.
void move_packet_front(env_t env, const u8* end, i32 distance);

// The packet behind `outer` and its routing header. Null unless all of it lies within the outer payload.
template <class Header>
Header* inner_packet(env_t env, ipv6_hdr_st& outer) {
    const bytes_span payload = env->bytes_from(start_of(outer) + sizeof outer);
    u32 offset = 0;
    if (outer.protocol == IP_PROTO_ROUTING) {
        const srh_st* const srh = header_in<srh_st>(payload);
        if (!srh) return nullptr;
        offset = srh->size();
    }
    Header* const inner = header_in<Header>(skip(payload, offset));
    if (!inner || inner->packet_length() < sizeof *inner) return nullptr;
    const u32 length = std::max(inner->packet_length(), inner->header_length());
    return offset + length <= outer.payload_length.value() ? inner : nullptr;
}

template <class Header>
inline constexpr counter bad_inner_length_ing = family_of<Header>::ingress_length_error;

}  // namespace fwd
