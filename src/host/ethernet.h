// The Ethernet layer: which interface of a port a frame belongs to. The node "ethernet-input" takes
// frames whose receive interface is a port's main one, and passes them on whole, tags in place, with
// `l2_len` set and the matching interface as the receive interface. It looks at no address.
#pragma once

#include <string_view>

#include "base/types.h"

namespace fwd {

// Names the node that gets every frame; until then they are dropped. From the init functions on.
void ethernet_register_l2_input(std::string_view node);

struct ethernet_tags {
    u8 count = 0;  // 0 to 3, where 3 stands for any more
    bool dot1ad = false;
    u16 outer_vlan_id = 0;
    u16 inner_vlan_id = 0;
};

// The outer tag may be of type 0x8100, 0x88A8, 0x9100 or 0x9200, further ones of 0x8100. A tag counts
// only if the type after it lies within `frame`.
ethernet_tags ethernet_parse_tags(bytes_view frame);

// The software interface that takes such a frame on a port, or 0. The first match wins among: both
// tags, any inner, any and any, single tag, any outer, untagged, default, main. For any thread.
u32 ethernet_match_interface(u32 hw_if_index, ethernet_tags tags);

// A main interface takes untagged frames only, or in Layer 2 mode frames with any tags.
void ethernet_sw_interface_set_l2_mode(u32 sw_if_index, bool l2);

// Whether a main interface takes priority-tagged frames (one 802.1Q tag, VLAN 0). Returns the setting
// that it had; at first it does not.
bool ethernet_configure_vlan0(u32 sw_if_index, bool enable);

}  // namespace fwd
