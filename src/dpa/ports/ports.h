// The port table: which of the host's hardware interfaces is which port of the control plane, and the
// state of each port's link. The maps themselves are in npu/ports.h, where the packet path reads them.
#pragma once

#include "dpa/agent.h"
#include "host/interface.h"
#include "npu/ports.h"

namespace fwd {

// Empties the port table. The test bench has no host ports and pretends to a fixed number of them.
void dpa_init_interface_mapping_tables(bool testbench_mode);

// Once the host has announced its ports: numbers them for good, and gives each its start entries in
// table memory.
void dpa_port_table_fixup();

// Ports are numbered in the order of this key of their host names: by speed, then by PCI address.
u32 extract_sort_key(std::string_view host_name);

// The ports that the control plane can name are those below this number.
inline u32 dpa_port_count() { return std::min(port_maps.num_ports, max_ports); }

// Null for a port that does not exist.
vnet_hw_interface_t* dpa_port_interface(u32 port_index);

dpa_handler dpa_handle_port_attributes;
dpa_handler dpa_handle_intf_admin_change;

// For DPA_EVENT_LINK: reports the lowest port whose link has changed.
dpa_notifier write_link_state_msg;

}  // namespace fwd
