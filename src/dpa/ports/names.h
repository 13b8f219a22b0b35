// The names that the control plane has given its interfaces. Only the first 47 characters of a name
// count, and of two interfaces with one name the first keeps it.
#pragma once

#include <optional>
#include <string_view>

#include "base/types.h"

namespace fwd {

// The port index under which a sub-interface is entered.
inline constexpr u32 no_port = ~u32{0};

void dpa_add_tavo_intf_mapping(std::string_view name, u32 sw_if_index, u32 uidb_index, u32 port_index);

// The name goes too only with `remove_all`: the members of a bundle's VLAN share theirs.
void dpa_remove_tavo_intf_mapping(u32 sw_if_index, bool remove_all);

// Removes a name, if it is that of this UIDB index.
void dpa_remove_tavo_intf_name(std::string_view name, u32 uidb_index);

// Empty if the interface has none.
std::string_view dpa_get_tavo_intf_name(u32 sw_if_index);

// Nothing for an unknown name, nor for one that stands for no single port, as a bundle's VLAN does.
struct ifname_fields {
    u32 uidb_index, port_index;
};
std::optional<ifname_fields> get_ifname_map_fields(std::string_view name);

}  // namespace fwd
