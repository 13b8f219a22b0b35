// An entry of an MPLS label stack.
#pragma once

#include "wire/header.h"

namespace fwd {

enum mpls_reserved_label_e : u32 {
    MPLS_IPV4_EXPLICIT_NULL = 0,
    MPLS_ROUTER_ALERT = 1,
    MPLS_IPV6_EXPLICIT_NULL = 2,
    MPLS_IMPLICIT_NULL = 3,
    MPLS_ENTROPY_INDICATOR = 7,
    MPLS_GAL = 13,
    MPLS_OAM_ALERT = 14,
    MPLS_MAX_RESERVED_LABEL = 15,
};

constexpr bool is_explicit_null(u32 label) {
    return label == MPLS_IPV4_EXPLICIT_NULL || label == MPLS_IPV6_EXPLICIT_NULL;
}

inline constexpr u8 mpls_max_ttl = 255;

struct [[gnu::may_alias]] mpls_hdr_st {
    be32 word;

    static constexpr mpls_hdr_st make(u32 label, u8 exp, bool eos, u8 ttl) {
        return {be32(label << 12 | (exp & 7) << 9 | eos << 8 | ttl)};
    }

    constexpr u32 label() const { return word.value() >> 12; }
    constexpr u8 exp() const { return word.value() >> 9 & 7; }
    constexpr bool eos() const { return word.value() >> 8 & 1; }
    constexpr u8 ttl() const { return word.value(); }

    // A field changed in place, the others kept as they are.
    constexpr void set_label(u32 value) { word = be32((word.value() & 0xfff) | value << 12); }
    constexpr void set_exp(u8 value) { *this = make(label(), value, eos(), ttl()); }
    constexpr void set_eos(bool value) { *this = make(label(), exp(), value, ttl()); }
    constexpr void set_ttl(u8 value) { word = be32((word.value() & ~0xffU) | value); }
};
static_assert(sizeof(mpls_hdr_st) == 4);

// The header of an associated channel, which follows MPLS_GAL (RFC 5586).
enum mpls_ach_type_e : u16 { MPLS_ACH_BFD = 7, MPLS_ACH_DELAY_MEASUREMENT = 12 };

struct [[gnu::may_alias]] mpls_ach_st {
    be16 version;
    be16 type;
};
static_assert(sizeof(mpls_ach_st) == 4);

// The entries at the front of `bytes`, down to the bottom of the stack: at most `max_labels`, and
// never past the end. The last one tells whether the bottom was reached.
template <class Byte>
FWD_INLINE auto label_stack(std::span<Byte> bytes, size_t max_labels) {
    auto* const top = header_in<mpls_hdr_st>(bytes);
    const size_t room = bytes.size() / sizeof(mpls_hdr_st);
    size_t count = 0;
    while (count < max_labels && count < room)
        if (top[count++].eos()) break;
    return std::span(top, count);
}

}  // namespace fwd
