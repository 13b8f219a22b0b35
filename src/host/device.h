// The device layer: DPDK ports, each named here by its hardware interface. Ports run promiscuous.
// Every call accepts a port without a device. Main thread only, unless it says otherwise.
#pragma once

#include <string>
#include <string_view>

#include "host/interface.h"
#include "host/threads.h"

namespace fwd {

// Untagged frames of these types can skip "ethernet-input" and go straight to a node, in the state
// in which it would have passed them on. Call before the ports start.
enum dpdk_rx_next_e { DPDK_RX_NEXT_IP4, DPDK_RX_NEXT_IP6, DPDK_RX_NEXT_MPLS };
void dpdk_set_next_node(dpdk_rx_next_e type, std::string_view node);

// The threads of I/O roles poll the devices. If there are none, this function says which threads do;
// without it, the main thread. Ports are dealt out among them.
void dpdk_set_determine_input_threads_fn(thread_range (*function)());

// True once every port has been announced.
bool dpdk_io_thread_release();

// Packets that a device does not take stay pending, in order, and the thread tries again each loop.
// The callback is then called on that thread with the number pending; null removes it. Only beyond
// MAX_PENDING_PACKETS does a port drop.
constexpr u32 MAX_PENDING_PACKETS = 2048;
using dpdk_flowcontrol_callback_t = void (*)(vlib_main_t& vm, u32 hw_if_index, u32 n_packets);
void dpdk_set_flowcontrol_callback(dpdk_flowcontrol_callback_t callback);

// Offers the pending packets to the device now and returns how many are left. For any thread.
u32 dpdk_interface_tx_vector(vlib_main_t& vm, u32 hw_if_index);

enum dpdk_pmd_t {
    VNET_DPDK_PMD_NONE,
    VNET_DPDK_PMD_E1000EM,
    VNET_DPDK_PMD_IGB,
    VNET_DPDK_PMD_IGBVF,
    VNET_DPDK_PMD_IXGBE,
    VNET_DPDK_PMD_IXGBEVF,
    VNET_DPDK_PMD_I40E,
    VNET_DPDK_PMD_I40EVF,
    VNET_DPDK_PMD_VIRTIO,
    VNET_DPDK_PMD_ENIC,
    VNET_DPDK_PMD_VMXNET3,
    VNET_DPDK_PMD_AF_PACKET,
    VNET_DPDK_PMD_FM10K,
    VNET_DPDK_PMD_UNKNOWN,
};
dpdk_pmd_t dpdk_get_pmd_type(u32 hw_if_index);

int dpdk_get_cpu_socket(u32 hw_if_index);      // -1 when unknown
u32 dpdk_get_port_bandwidth(u32 hw_if_index);  // in Mb/s; 0 when unknown

// Whether the device had a link when it was last polled.
bool dpdk_get_rte_eth_link(u32 hw_if_index);
void dpdk_set_link_state_poll_interval(double seconds);

// Setting also changes the interface's `hw_address`. A driver that refuses does not make these fail,
// since a promiscuous port receives the frames anyway; an address that no port can have does.
maybe_error dpdk_set_mac_address(u32 hw_if_index, const mac_addr_t& address);
maybe_error dpdk_add_mac_address(u32 hw_if_index, const mac_addr_t& address);
maybe_error dpdk_rem_mac_address(u32 hw_if_index, const mac_addr_t& address);

// Optics. The result is 0 or a negative errno value: -ENODEV on a port without optics, -EINVAL when
// no module is plugged in, -EIO.
struct module_info {
    u32 type = 0;  // as ethtool numbers them
    u32 eeprom_len = 0;
};
int dpdk_i40e_get_module_info(u32 hw_if_index, module_info& info);
int dpdk_i40e_get_module_eeprom(u32 hw_if_index, u32 offset, bytes_span data);

// Early fast discard: while a port receives faster than it is polled, frames of low priority are
// dropped before any work is spent on them. Priority is the outer tag's class of service, else the
// MPLS EXP or the IP precedence. An `op` of 0 discards below its value, any other at or above it.
void efd_config(u32 enabled, u32 ip_prec, u32 ip_op, u32 mpls_exp, u32 mpls_op, u32 vlan_cos, u32 vlan_op);

// The settings, and what the port has discarded, as lines.
std::string show_efd(u32 hw_if_index);

}  // namespace fwd
