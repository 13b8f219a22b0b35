// The VXLAN header (RFC 7348). Its generic protocol extension (GPE) also says what follows.
#pragma once

#include "wire/header.h"

namespace fwd {

struct [[gnu::may_alias]] vxlan_hdr_st {
    static constexpr u8 i_bit = 0x08;    // the VNI is valid
    static constexpr u8 p_bit = 0x04;    // so is `next_protocol`
    static constexpr u8 bum_bit = 0x02;  // the frame is a flood's copy
    static constexpr u8 gpe_nsh = 4;

    u8 flags;
    be16 reserved;
    u8 next_protocol;
    be32 vni_word;

    u32 vni() const { return vni_word.value() >> 8; }
    void set_vni(u32 vni) { vni_word.set(vni << 8 | (vni_word.value() & 0xff)); }

    static vxlan_hdr_st make(u8 flags, u32 vni, u8 next_protocol = 0) {
        return {flags, be16(0), next_protocol, be32(vni << 8)};
    }
};
static_assert(sizeof(vxlan_hdr_st) == 8);

}  // namespace fwd
