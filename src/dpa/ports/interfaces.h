// Binding the control plane's interfaces, named by their UIDB index, to the host's. A port's main
// interface always exists and is only bound; a sub-interface is made in the host; a VLAN of a bundle is
// one host sub-interface on each member port.
#pragma once

#include "dpa/ports/ports.h"

namespace fwd {

dpa_handler dpa_handle_insert_interface;
dpa_handler dpa_handle_remove_interface;
dpa_handler dpa_handle_insert_sub_interface;
dpa_handler dpa_handle_remove_sub_interface;

// The member table of a bundle's VLAN.
struct bdl_vlan_subintf_t {
    std::array<u32, max_ports> sw_if_index{};  // by port; 0 where the port is no member
    std::vector<std::string> names;            // under which members have joined
};

// Null unless the UIDB index is a bundle's VLAN.
bdl_vlan_subintf_t* dpa_bundle_vlan_members(u32 uidb_index);

// Gives a host interface its input record: a master record with the port filled in.
void dpa_install_uidb_config(u32 sw_if_index, uidb_config_t record, u32 port_index);

// Has a main interface take frames with any tags (Layer 2) or with none, ahead of an input record
// that says so.
void check_for_port_l2_mode_change(u32 sw_if_index, bool new_l2_uidb);

}  // namespace fwd
