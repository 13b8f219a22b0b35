// The segment routing header of IPv6 (RFC 8754).
#pragma once

#include "wire/ipv6_chain.h"

namespace fwd {

// The segments follow, the last one first.
struct [[gnu::may_alias]] srh_st {
    static constexpr u8 oam_flag = 0x20, alert_flag = 0x10;

    u8 next_header;
    u8 length;  // in units of 8 bytes, without these first 8
    u8 routing_type;
    u8 segments_left;
    u8 last_entry;
    u8 flags;
    be16 tag;

    u32 size() const { return (length + 1) * 8; }
    ipv6_addr_t& segment(size_t i) {
        return header_at<ipv6_addr_t>(start_of(*this) + sizeof *this + i * sizeof(ipv6_addr_t));
    }
};
static_assert(sizeof(srh_st) == 8);

}  // namespace fwd
