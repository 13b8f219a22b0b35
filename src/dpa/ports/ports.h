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

// The speed that the control plane is told of, in bits a second: for a virtual port (virtio, e1000, vmxnet3)
// virtspeed of the agent section where given, else the device's, else that of the class of the name.
u64 dpa_port_speed(dpa_port_type_e type, u64 device_bits_per_sec, std::string_view host_name);

// An item for unformat_input_t::match: a port by its host name or its port index.
struct unformat_dpa_port {
    u32& port_index;
    bool operator()(std::string_view word) const;
};

// The refusal of the next word, which names no port: it lists the ports with their indexes.
maybe_error dpa_no_such_port(unformat_input_t& in);

dpa_handler dpa_handle_port_attributes;
dpa_handler dpa_handle_intf_admin_change;

// For DPA_EVENT_LINK: reports the lowest port whose link has changed.
dpa_notifier write_link_state_msg;

}  // namespace fwd
