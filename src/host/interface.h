// Interfaces. A hardware interface is a port; a software interface is what a packet is received on:
// a port's main interface or one of its sub-interfaces. Index 0 of either kind is "local0", which
// carries nothing. Only the main thread changes them, and each call takes the barrier as it needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"
#include "host/buffer.h"
#include "host/error.h"
#include "host/parse.h"

namespace fwd {

constexpr u32 HW_INTERFACE_LINK_UP = 1;
constexpr u32 SW_INTERFACE_ADMIN_UP = 1;

struct vnet_hw_interface_t {
    std::string name;
    u32 hw_if_index = 0;
    u32 sw_if_index = 0;               // its main interface
    u32 dev_instance = INVALID_INDEX;  // the DPDK port number; a loopback has none
    // The node that transmits a frame as it stands, with no work per packet but the device's. While
    // the interface or its link is down it drops, and counts transmit errors.
    u32 output_node_index = INVALID_INDEX;
    u32 flags = 0;
    mac_addr_t hw_address{};
    u64 max_rate_bits_per_sec = 0;  // 0 when the device does not say

    bool link_up() const { return flags & HW_INTERFACE_LINK_UP; }
};

// Which frames a sub-interface takes.
struct sub_interface_match {
    struct tag_range {
        u16 min, max;
    };

    u8 num_tags = 0;  // 0 to 2
    u16 outer_vlan_id = 0;
    u16 inner_vlan_id = 0;
    bool dot1ad = false;       // the outer tag is 802.1ad
    bool exact_match = false;  // no further tag may follow
    bool default_sub = false;  // whatever no other sub-interface takes
    bool outer_vlan_id_any = false;
    bool inner_vlan_id_any = false;
    std::vector<tag_range> tag_ranges = {};  // if any, they stand for the innermost id
};

struct vnet_sw_interface_t {
    u32 sw_if_index = 0;
    u32 sup_sw_if_index = 0;  // the port's main interface: itself, unless it is a sub-interface
    u32 hw_if_index = 0;
    u32 flags = 0;
    u32 sub_id = 0;
    sub_interface_match sub = {};

    bool is_sub() const { return sup_sw_if_index != sw_if_index; }
    bool admin_up() const { return flags & SW_INTERFACE_ADMIN_UP; }
};

// Null when there is no such interface. A record keeps its address for as long as it exists.
vnet_hw_interface_t* vnet_get_hw_interface(u32 hw_if_index);
const vnet_sw_interface_t* vnet_get_sw_interface(u32 sw_if_index);
u32 vnet_hw_interface_count();  // local0 included

// As vnet_get_hw_interface, but null for local0 too.
vnet_hw_interface_t* ethernet_get_interface(u32 hw_if_index);

// An item for unformat_input_t::match: the name of a port.
struct unformat_ethernet_interface {
    u32& hw_if_index;
    bool operator()(std::string_view word) const;
};

// The refusal of the next word, which names no port: it lists the ports, each with its name and the number
// by which the command takes it too, `index` (returning ~0u for a port that it does not take).
maybe_error no_such_port(unformat_input_t& in, std::string_view index, u32 (*index_of)(u32 hw_if_index));

void vnet_rename_interface(u32 hw_if_index, std::string_view name);

// Sets the link flag and, if that is a change, calls the link callbacks.
void vnet_hw_interface_set_flags(u32 hw_if_index, u32 flags);

// Sets the administrative state. Ports start down; a port that is down has no link and carries nothing.
void vnet_sw_interface_set_flags(u32 sw_if_index, u32 flags);

// Has a process do the same on the next turn of the main loop, since a driver may take long over it.
void post_sw_interface_set_flags(u32 sw_if_index, u32 flags);
bool dpdk_get_admin_up_down_in_progress();

// Makes a sub-interface, which starts up. Refuses, changing nothing, a match that is malformed or
// that another sub-interface of the port has. The indexes of deleted ones are used again.
maybe_error vnet_create_sw_interface(u32 sup_sw_if_index, u32 sub_id, const sub_interface_match& match,
                                     u32& sw_if_index);
void vnet_delete_sw_interface(u32 sw_if_index);

// Makes a port without a device, which counts and discards what it is given to send. An address of
// all zeros is replaced by an invented one.
vnet_hw_interface_t& vnet_create_loopback_interface(mac_addr_t address = {});

struct interface_stats {
    u64 ipackets, ibytes, imissed, ierrors, rx_nombuf, opackets, obytes, oerrors;
};

// Totals since start-up. They never go down, whatever is cleared and whatever the driver does.
interface_stats dpdk_get_hw_interface_stats(u32 hw_if_index);

// The port in full, as lines.
std::string format_vnet_hw_interface(u32 hw_if_index);

// What hw_reported_speed says of the port; 0 without it.
u64 vnet_hw_interface_reported_speed(u32 hw_if_index);

// Static objects that have a function called on the main thread for every new port (ports are never
// deleted), and for every change of a link.
struct hw_interface_add_callback {
    explicit hw_interface_add_callback(void (*function)(u32 hw_if_index));
};
struct hw_link_callback {
    explicit hw_link_callback(void (*function)(u32 hw_if_index, u32 flags));
};

// A static object through which a plug-in says the speed that it tells others of a port, in bits a second,
// where that is not the device's, so that the port's text shows both; 0 where it is the device's.
struct hw_reported_speed {
    explicit hw_reported_speed(u64 (*function)(u32 hw_if_index));
};

}  // namespace fwd
