// The network service header (NSH), in the form that has a critical bit and no TTL.
#pragma once

#include <array>

#include "wire/header.h"

namespace fwd {

enum nsh_next_prot_e : u8 {
    NSH_NEXT_PROT_INVALID,
    NSH_NEXT_PROT_IPV4,
    NSH_NEXT_PROT_IPV6,
    NSH_NEXT_PROT_ETH
};
enum nsh_md_type_e : u8 { NSH_MD_FIXED = 1, NSH_MD_VARIABLE = 2 };

struct [[gnu::may_alias]] nsh_base_hdr_st {
    u8 flags;
    u8 length_byte;
    u8 md_type;
    u8 next_protocol;

    u8 version() const { return flags >> 6; }
    bool c_bit() const { return flags & 0x10; }
    u8 words() const { return length_byte & 0x3f; }
};

struct [[gnu::may_alias]] nsh_hdr_md_type_one_st {
    static constexpr u8 words = 6;

    nsh_base_hdr_st base;
    std::array<u8, 3> spi;  // the service path
    u8 si;                  // and the step along it
    std::array<u8, 16> context;
};
static_assert(sizeof(nsh_hdr_md_type_one_st) == 4 * nsh_hdr_md_type_one_st::words);

}  // namespace fwd
