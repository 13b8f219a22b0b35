// The segment routing header of IPv6 (RFC 8754).
#pragma once

#include "wire/ipv6_chain.h"

namespace fwd {

// The segments follow, the last one first.
struct [[gnu::may_alias]] srh_st {
    u8 next_header;
    u8 length;  // in units of 8 bytes, without these first 8
    u8 routing_type;
    u8 segments_left;
    u8 last_entry;
    u8 flags;
    be16 tag;
};
static_assert(sizeof(srh_st) == 8);

}  // namespace fwd
