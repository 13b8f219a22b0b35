// Finding the ports, putting them in order and reporting them.
#include <cstdio>

#include "dpa/ports/ports.h"
#include "dpa/ports/side_effects.h"
#include "host/device.h"
#include "host/threads.h"
#include "tables/global/physical.h"
#include "tables/memory.h"

namespace fwd {
namespace {

constexpr u32 testbench_ports = 42;
constexpr u32 queues_per_port = 8;
constexpr u64 gigabit = 1'000'000'000;

// The host names a port after its speed. Fastest first.
constexpr struct speed_class {
    char initial;
    // Becomes the top byte of the sort key, so a lower rank puts a port ahead of slower ones
    // whatever its address.
    u32 rank;
    u64 speed;
} speed_classes[] = {
    {'H', 1, 100 * gigabit}, {'F', 2, 40 * gigabit}, {'T', 3, 10 * gigabit}, {'G', 4, gigabit}};

speed_class speed_class_of(std::string_view host_name) {
    for (const speed_class& row : speed_classes)
        if (host_name.starts_with(row.initial)) return row;
    // An unknown initial gives rank 0 and speed 0. Rank 0 sorts ahead of the listed classes, and
    // speed 0 means that the speed is not known.
    return {};
}

dpa_port_type_e port_type_of(u32 hw_if_index) {
    switch (dpdk_get_pmd_type(hw_if_index)) {
    case VNET_DPDK_PMD_E1000EM: return DPA_PORT_E1000EM;
    case VNET_DPDK_PMD_IGB: return DPA_PORT_IGB;
    case VNET_DPDK_PMD_IGBVF: return DPA_PORT_IGBVF;
    case VNET_DPDK_PMD_IXGBE: return DPA_PORT_IXGBE;
    case VNET_DPDK_PMD_IXGBEVF: return DPA_PORT_IXGBEVF;
    case VNET_DPDK_PMD_I40E: return DPA_PORT_I40E;
    case VNET_DPDK_PMD_I40EVF: return DPA_PORT_I40EVF;
    case VNET_DPDK_PMD_VIRTIO: return DPA_PORT_VIRTIO;
    case VNET_DPDK_PMD_ENIC: return DPA_PORT_ENIC;
    case VNET_DPDK_PMD_VMXNET3: return DPA_PORT_VMXNET3;
    case VNET_DPDK_PMD_AF_PACKET: return DPA_PORT_AF_PACKET;
    case VNET_DPDK_PMD_FM10K: return DPA_PORT_FM10K;
    default: return DPA_PORT_UNKNOWN;
    }
}

bool is_virtual(dpa_port_type_e type) {
    return type == DPA_PORT_E1000EM || type == DPA_PORT_VIRTIO || type == DPA_PORT_VMXNET3;
}

// Keeps the two forward maps and the reverse map in step. Renumbering a port has to go through
// here, or a link event would be looked up under its old number.
void number_port(u32 port, const vnet_hw_interface_t& hw) {
    port_maps.port_index_to_hw_if_index.set(port, hw.hw_if_index);
    port_maps.port_index_to_sw_if_index.set(port, hw.sw_if_index);
    port_maps.hw_if_index_to_port_index.set(hw.hw_if_index, port);
}

void dpa_hw_interface_add_del(u32 hw_if_index) {
    if (!plane_settings.active) return;
    const vnet_hw_interface_t* hw = ethernet_get_interface(hw_if_index);
    if (!hw) return log_error("ERROR: unable to find eth interface for index: {}\n", hw_if_index);

    // Ports are numbered in the order in which the host adds them. The number is provisional, as
    // sort_port_table gives out new ones.
    const u32 port = port_maps.num_ports++;
    number_port(port, *hw);
    log_debug(debug_area::intf, "Created i/f {}: hw_if_index: {} port {}\n", hw->name, hw_if_index, port);
}
const hw_interface_add_callback on_new_port{dpa_hw_interface_add_del};

const hw_reported_speed reported_speed{[](u32 hw_if_index) -> u64 {
    const vnet_hw_interface_t* const hw = ethernet_get_interface(hw_if_index);
    if (!plane_settings.active || !hw) return 0;
    return dpa_port_speed(port_type_of(hw_if_index), hw->max_rate_bits_per_sec, hw->name);
}};

void sort_port_table() {
    // With more ports than the map can hold, the loop below would read past its end, so the order
    // of discovery is kept.
    if (port_maps.num_ports > port_maps.port_index_to_hw_if_index.size()) return;

    std::vector<std::pair<u32, const vnet_hw_interface_t*>> ports;
    // All ports are collected before any is renumbered, because number_port overwrites the map
    // that this loop reads.
    for (u32 port = 0; port < port_maps.num_ports; ++port) {
        const vnet_hw_interface_t* hw = vnet_get_hw_interface(port_maps.port_index_to_hw_if_index[port]);
        ports.emplace_back(extract_sort_key(hw->name), hw);
        log_debug(debug_area::intf, "Port sort: hw_if_index {:2} key {:08x}\n", hw->hw_if_index,
                  ports.back().first);
    }
    // Stable, so that ports with equal keys, such as the 0 of a name without an address, keep
    // their order of discovery.
    std::stable_sort(ports.begin(), ports.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (u32 port = 0; port < ports.size(); ++port) number_port(port, *ports[port].second);
}

void drop_ports_beyond_the_limit() {
    if (port_maps.num_ports <= max_ports) return;
    log_debug(debug_area::intf, "Limiting to the first {} ports\n", max_ports);
    // The reverse map keeps the numbers of the dropped ports. dpa_hw_link_up_down relies on
    // dpa_port_interface refusing such a number to tell that the port is not reported.
    for (u32 port = max_ports; port < port_maps.num_ports; ++port) {
        port_maps.port_index_to_hw_if_index.set(port, 0);
        port_maps.port_index_to_sw_if_index.set(port, 0);
    }
    port_maps.num_ports = max_ports;
}

// What lets a port forward before the control plane has written its entries.
void write_start_entries(u32 port, const mac_addr_t& mac) {
    auto& ingress = *table_entry<ING_PORT_STR>(port);
    ingress.ref(ingress_port_st::port_bf).set(port_bits_st::rt_l3, 1).set(port_bits_st::rt_l2, 1);
    vekinput_main.port_config.find(port)->mac_address = mac;
    dpa_int_side_effect_ing_port_insert(port, ingress, mac);

    using egress_f = egress_port_st;
    // The default queue is the first of the port's own block of eight: port 3 gets queue 24, and
    // port 4 starts at 32.
    table_entry<EGR_PORT_STR>(port)
        ->set(egress_f::coherency_always_1, 1)
        .set(egress_f::if_mac, mac)
        .set(egress_f::dflt_q_stats_ptr, 0)
        .set(egress_f::hw_np_port, port)
        .set(egress_f::egr_def_qid, port * queues_per_port);
}

void reset_global_configuration() {
    for (u32 index = 0; index < MAX_GLOBAL_INDEX; ++index) *table_entry<GLOBAL_CFG_STR>(index) = {};
    // Has to follow the loop, which would otherwise wipe the bit again.
    table_entry<GLOBAL_CFG_STR>(GLOBAL_L2VPN_INDEX)->set(global_cfg_entry_st::l2vpn::coherency_always_1, 1);
}

dpa_port_t describe_port(u32 port, const vnet_hw_interface_t& hw) {
    dpa_port_t record{.mac_addr = hw.hw_address,
                      .link_state = hw.link_up(),
                      .port_index = u8(port),
                      .port_type = port_type_of(hw.hw_if_index)};
    // Set after the initializer because it depends on the port type found there.
    record.speed = dpa_port_speed(record.port_type, hw.max_rate_bits_per_sec, hw.name);
    set_field_text(record.description, hw.name);
    return record;
}

}  // namespace

namespace {

// ~0u for an interface that is no port of the control plane.
u32 port_of_hw_interface(u32 hw_if_index) {
    // Searches the ports in use, so an interface dropped by the limit is not found and gives ~0u.
    for (u32 port = 0; port < dpa_port_count(); ++port)
        if (port_maps.port_index_to_hw_if_index[port] == hw_if_index) return port;
    return ~0u;
}

}  // namespace

void dpa_init_interface_mapping_tables(bool testbench_mode) {
    // Outside the testbench the count starts at 0 and dpa_hw_interface_add_del raises it, so this
    // has to run before the host adds its ports. A later call would lose those already counted.
    port_maps.num_ports = testbench_mode ? testbench_ports : 0;
}

u64 dpa_port_speed(dpa_port_type_e type, u64 device_bits_per_sec, std::string_view host_name) {
    // A configured speed is in gigabits and overrides what a virtual device reports: 10 gives
    // 10,000,000,000. The values 0 and 1 leave the device's own speed in force.
    if (is_virtual(type) && plane_settings.virt_speed > 1) return u64{plane_settings.virt_speed} * gigabit;
    // A device that reports 0 falls back on its name, so "TenGigabitEthernet4/0/1" gives 10
    // gigabits. A name with no known initial leaves the result at 0.
    return device_bits_per_sec ? device_bits_per_sec : speed_class_of(host_name).speed;
}

bool unformat_dpa_port::operator()(std::string_view word) const {
    u32 index = 0;
    // A number is tried as a port index first, and counts only if that port has an interface.
    // Otherwise the word is tried as an interface name. port_index is written on success alone, so
    // a failed match leaves the caller's value as it was.
    if (parse_integer(word, index) && dpa_port_interface(index)) return port_index = index, true;
    u32 hw_if_index = 0;
    if (!unformat_ethernet_interface{hw_if_index}(word)) return false;
    const u32 port = port_of_hw_interface(hw_if_index);
    // Also catches the ~0u of an interface that is no port, which is beyond the port count.
    if (!dpa_port_interface(port)) return false;
    port_index = port;
    return true;
}

maybe_error dpa_no_such_port(unformat_input_t& in) {
    return no_such_port(in, "port index", port_of_hw_interface);
}

vnet_hw_interface_t* dpa_port_interface(u32 port_index) {
    if (port_index >= dpa_port_count()) return nullptr;
    return ethernet_get_interface(port_maps.port_index_to_hw_if_index[port_index]);
}

// The address follows the last 't', as in "TenGigabitEthernet4/0/1".
u32 extract_sort_key(std::string_view host_name) {
    const size_t last_t = host_name.rfind('t');
    if (last_t == host_name.npos) return 0;
    u32 bus = 0, slot = 0, function = 0;
    // Copied because sscanf needs a terminated string, which a string_view does not promise.
    const std::string address(host_name.substr(last_t + 1));
    if (std::sscanf(address.c_str(), "%u/%u/%u", &bus, &slot, &function) != 3) return 0;
    // For "TenGigabitEthernet4/0/1" this is 3 << 24 | 4 << 16 | 0 << 8 | 1 = 0x03040001. Bus, slot
    // and function have a byte each, and a value above 255 would run into the field above it.
    return speed_class_of(host_name).rank << 24 | bus << 16 | slot << 8 | function;
}

void dpa_port_table_fixup() {
    const barrier_guard workers_stopped;
    // Sorting comes before the limit, so that the ports cut off are the last in order and not the
    // last discovered. The number found is recorded in between, and so still includes them.
    sort_port_table();
    dpa_input_main.num_ports_found = port_maps.num_ports;
    log_debug(debug_area::intf, "Discovered {} ports\n", port_maps.num_ports);
    drop_ports_beyond_the_limit();
    dpa_input_main.ports_ready = true;

    for (u32 port = 0; port < dpa_port_count(); ++port)
        if (const auto* hw = dpa_port_interface(port)) write_start_entries(port, hw->hw_address);
    reset_global_configuration();
}

bool dpa_handle_port_attributes(const dpa_msg_view&, dpa_msg_t& tx) {
    static_assert(sizeof(dpa_res_port_attributes_t) + max_ports * sizeof(dpa_port_t) <= DPA_MAX_MSG_DATA_LEN);
    // From here on dpa_hw_link_up_down reports link changes. Before this request it logs them as
    // errors and drops them.
    dpa_input_main.ports_requested = true;

    dpa_res_port_attributes_t report{.num_ports = 0, .num_ports_found = dpa_input_main.num_ports_found};
    // The header goes in first with a count of 0 to hold its place ahead of the records. The
    // update at the end writes the real count, which leaves out ports without an interface.
    tx.put(DPA_RES_PORT_ATTRIBUTES, report);
    for (u32 port = 0; port < dpa_port_count(); ++port) {
        const vnet_hw_interface_t* hw = dpa_port_interface(port);
        if (!hw) continue;
        const dpa_port_t record = describe_port(port, *hw);
        if (!is_virtual(record.port_type)) dpa_input_main.non_virtual_ports = true;
        log_debug(debug_area::intf, "Found {}: {} hw_if_index: {} port: {} link_state: {}\n",
                  dpa_port_type_text(record.port_type), hw->name, hw->hw_if_index, port, record.link_state);
        tx.append(bytes_of(record));
        ++report.num_ports;
    }
    tx.update(report);
    return true;
}

}  // namespace fwd
