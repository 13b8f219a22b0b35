// The GRE header (RFC 2784, RFC 2890), without the words that its flags may announce.
#pragma once

#include "wire/header.h"

namespace fwd {

struct [[gnu::may_alias]] gre_hdr_st {
    u8 flags;
    u8 version;     // in the low three bits
    be16 protocol;  // an EtherType
};
static_assert(sizeof(gre_hdr_st) == 4);

}  // namespace fwd
