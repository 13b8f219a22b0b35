// The GRE header (RFC 2784, RFC 2890), without the words that its flags may announce.
#pragma once

#include "wire/header.h"

namespace fwd {

// The protocols that have no EtherType.
enum gre_protocol_e : u16 { GRE_PROTO_KEEPALIVE = 0x0000, GRE_PROTO_CLNS = 0x00fe };

struct [[gnu::may_alias]] gre_hdr_st {
    static constexpr u8 checksum_present = 0x80, key_present = 0x20, sequence_present = 0x10;
    static constexpr u8 legacy_flags = 0x4c;  // source routing and deep recursion (RFC 1701)
    static constexpr u8 version_mask = 0x07;

    u8 flags;
    u8 version;     // in the low three bits
    be16 protocol;  // an EtherType
};
static_assert(sizeof(gre_hdr_st) == 4);

}  // namespace fwd
