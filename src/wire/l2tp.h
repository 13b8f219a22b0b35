// L2TP version 2 (RFC 2661), and the start of the PPP frames that it carries.
#pragma once

#include "wire/header.h"

namespace fwd {

// Without its optional fields: a length in front of the ids, and sequence numbers and an offset behind them.
struct [[gnu::may_alias]] l2tpv2_hdr_st {
    static constexpr u8 priority = 0x01, has_offset = 0x02, has_sequence = 0x08, has_length = 0x40;
    static constexpr u8 control = 0x80;
    static constexpr u8 version_2 = 2;

    u8 flags;
    u8 version_byte;
    be16 tunnel_id;
    be16 session_id;

    u8 version() const { return version_byte & 0xf; }
};
static_assert(sizeof(l2tpv2_hdr_st) == 6);

inline constexpr u16 ppp_address_control = 0xff03;

constexpr bool is_ppp_control_protocol(u16 protocol) { return protocol >= 0x8000; }

}  // namespace fwd
