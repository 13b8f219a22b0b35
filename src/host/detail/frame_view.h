// The little that the host reads of a frame: its tags, and the type and bytes behind them.
#pragma once

#include "base/endian.h"
#include "host/ethernet.h"

namespace fwd {

struct frame_view {
    static constexpr u32 TYPE_OFFSET = 12;
    static constexpr u32 HEADER_SIZE = 14;
    static constexpr u32 TAG_SIZE = 4;
    enum type_e : u16 { IP4 = 0x0800, DOT1Q = 0x8100, IP6 = 0x86DD, MPLS = 0x8847, DOT1AD = 0x88A8 };

    // `frame` holds at least the Ethernet header.
    explicit frame_view(bytes_view frame)
        : tags(ethernet_parse_tags(frame)),
          type(load_be<u16>(&frame[TYPE_OFFSET + TAG_SIZE * tags.count])),
          payload(frame.subspan(HEADER_SIZE + TAG_SIZE * tags.count)) {}

    ethernet_tags tags;
    u16 type;
    bytes_view payload;
};

}  // namespace fwd
