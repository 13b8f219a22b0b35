// Finding, starting and steering DPDK ports. Packets pass in receive.cpp and transmit.cpp.
#define ALLOW_EXPERIMENTAL_API  // the optics calls

#include "host/device.h"

#include <bit>
#include <utility>

#include <rte_dev.h>
#include <rte_ethdev.h>
#include <rte_pci.h>

#include "base/text.h"
#include "host/detail/lifecycle.h"
#include "host/detail/mbuf.h"
#include "host/detail/packet_rings.h"
#include "host/detail/port.h"
#include "host/detail/settings.h"
#include "host/process.h"
#include "wire/ethernet.h"

namespace fwd {

namespace {

constexpr u16 DESCRIPTORS = 1024;
constexpr u32 JUMBO_MTU = 9216;

constexpr std::pair<std::string_view, dpdk_pmd_t> DRIVERS[] = {
    {"net_e1000_em", VNET_DPDK_PMD_E1000EM},    {"net_e1000_igb", VNET_DPDK_PMD_IGB},
    {"net_e1000_igb_vf", VNET_DPDK_PMD_IGBVF},  {"net_ixgbe", VNET_DPDK_PMD_IXGBE},
    {"net_ixgbe_vf", VNET_DPDK_PMD_IXGBEVF},    {"net_i40e", VNET_DPDK_PMD_I40E},
    {"net_iavf", VNET_DPDK_PMD_I40EVF},         {"net_virtio", VNET_DPDK_PMD_VIRTIO},
    {"net_enic", VNET_DPDK_PMD_ENIC},           {"net_vmxnet3", VNET_DPDK_PMD_VMXNET3},
    {"net_af_packet", VNET_DPDK_PMD_AF_PACKET}, {"net_fm10k", VNET_DPDK_PMD_FM10K},
};

// Fastest first; the last row takes whatever is slower.
constexpr struct speed_class {
    u32 capability;
    u32 megabits;
    std::string_view name;
} SPEEDS[] = {
    {RTE_ETH_LINK_SPEED_100G, 100'000, "HundredGigabit"},
    {RTE_ETH_LINK_SPEED_40G, 40'000, "FortyGigabit"},
    {RTE_ETH_LINK_SPEED_25G, 25'000, "TwentyFiveGigabit"},
    {RTE_ETH_LINK_SPEED_10G, 10'000, "TenGigabit"},
    {~0U, 1'000, "Gigabit"},
};

struct found_port {
    u16 device;
    const device_setting* setting;  // null for one that the program made
    std::vector<int> packet_rings;  // the kernel's, where the device's probe made them
};

std::vector<found_port> found_ports;  // in the order of the file
bool ports_announced;
double link_poll_seconds = 1.0;

// Lists the ports of one device of the file, or all that are not listed yet. Says whether there were any.
bool list_ports(const device_setting* setting) {
    const size_t before = found_ports.size();
    u16 device = 0;
    RTE_ETH_FOREACH_DEV(device) {
        rte_eth_dev_info info{};
        if (std::ranges::count(found_ports, device, &found_port::device) ||
            rte_eth_dev_info_get(device, &info) != 0)
            continue;
        if (!setting || setting->name == rte_dev_name(info.device)) found_ports.push_back({device, setting});
    }
    return found_ports.size() > before;
}

std::string device_name(u16 device) {
    char name[RTE_ETH_NAME_MAX_LEN] = "";
    rte_eth_dev_get_name_by_port(device, name);
    return name;
}

const speed_class& speed_of(const rte_eth_dev_info& info) {
    return *std::ranges::find_if(SPEEDS, [&](const speed_class& speed) {
        return speed.capability & (info.speed_capa | RTE_ETH_LINK_SPEED_1G);
    });
}

std::string port_name(const found_port& found, const rte_eth_dev_info& info) {
    if (!found.setting) return device_name(found.device);
    rte_pci_addr address{};
    if (!found.setting->is_pci || rte_pci_addr_parse(found.setting->name.c_str(), &address) != 0)
        return found.setting->name;
    return fmt::format("{}Ethernet{}/{}/{}", speed_of(info).name, address.bus, address.devid,
                       address.function);
}

// A queue for each thread that polls the port, as the start-up file asks, spread by the device. A
// device spreads by the IP addresses, where it can, so that a datagram's fragments keep to the queue of
// their flow: it is not asked for the TCP and UDP types, which would spread a whole datagram by its ports
// and its fragments, which have none, elsewhere. The nth queue fills from the nth lane's pool. Returns 0 or
// a negative errno value.
int configure(u16 device, const rte_eth_dev_info& info, bool is_pci, u16 rx_queues, u16 tx_queues) {
    rte_eth_conf conf{};
    conf.txmode.offloads = info.tx_offload_capa & RTE_ETH_TX_OFFLOAD_MULTI_SEGS;
    conf.rxmode.offloads = info.rx_offload_capa & RTE_ETH_RX_OFFLOAD_SCATTER;
    if (rx_queues > 1 && (info.flow_type_rss_offloads & RTE_ETH_RSS_IP)) {
        conf.rxmode.mq_mode = RTE_ETH_MQ_RX_RSS;
        conf.rx_adv_conf.rss_conf.rss_hf = info.flow_type_rss_offloads & RTE_ETH_RSS_IP;
    }
    // A virtual port's MTU is a setting of the kernel's, and not ours to change.
    if (is_pci && conf.rxmode.offloads) conf.rxmode.mtu = std::min<u32>(JUMBO_MTU, info.max_mtu);
    u16 rx_size = DESCRIPTORS, tx_size = DESCRIPTORS;
    const int socket = settings().no_huge ? SOCKET_ID_ANY : rte_eth_dev_socket_id(device);

    int result = rte_eth_dev_configure(device, rx_queues, tx_queues, &conf);
    if (!result) result = rte_eth_dev_adjust_nb_rx_tx_desc(device, &rx_size, &tx_size);
    for (u16 queue = 0; !result && queue < rx_queues; queue++)
        result =
            rte_eth_rx_queue_setup(device, queue, rx_size, socket, nullptr, buffer_pool_near(socket, queue));
    for (u16 queue = 0; !result && queue < tx_queues; queue++)
        result = rte_eth_tx_queue_setup(device, queue, tx_size, socket, nullptr);
    if (!result) result = rte_eth_dev_start(device);
    if (!result) rte_eth_promiscuous_enable(device);
    return result;
}

// A tap's driver loses sight of it, and calls its link down, once it has moved to another namespace.
bool driver_knows_link(const port& port) { return port.driver != "net_tap"; }

// Reports only what has changed on the device, so that a link flag set by hand stays until then.
void poll_link(port& port) {
    rte_eth_link link{};
    if (driver_knows_link(port) && rte_eth_link_get_nowait(port.device(), &link) != 0) return;
    const bool up = port.admin_up && (link.link_status || !driver_knows_link(port));
    if (up != std::exchange(port.device_link, up))
        vnet_hw_interface_set_flags(port.hw.hw_if_index, up ? HW_INTERFACE_LINK_UP : 0);
}

process link_process{"dpdk-link-process", [] {
                         for (;;) {
                             for (port& port : ports())
                                 if (port.has_device()) poll_link(port);
                             vlib_process_wait_for_event(link_poll_seconds);
                         }
                     }};

maybe_error start_port(const found_port& found) {
    rte_eth_dev_info info{};
    rte_eth_dev_info_get(found.device, &info);
    const bool is_pci = found.setting && found.setting->is_pci;
    // A transmit queue for each thread, where the device has them, so that workers do not wait for each
    // other's lock; a tap's queues are the kernel's, and must match its receive queues.
    const bool own_tx_queues = is_pci || std::string_view(info.driver_name) != "net_tap";
    const u16 tx_queues =
        own_tx_queues ? std::min<size_t>(info.max_tx_queues, vlib_worker_threads().size()) : 1;
    const u16 rx_queues = std::max<u32>(1, std::min<u32>(settings().rx_queues, info.max_rx_queues));
    // The kernel spreads an af_packet port's frames over every socket that its qpairs opened, and a queue
    // that nobody polls would lose its share.
    if (std::string_view(info.driver_name) == "net_af_packet" && rx_queues < info.max_rx_queues)
        return failure(
            "{}the port {} has {} queue pairs but rx-queues takes {}: the kernel gives frames to every "
            "pair, so give rx-queues {} (and threads to poll them) or fewer qpairs",
            found.setting ? found.setting->place + ": " : "", device_name(found.device), info.max_rx_queues,
            rx_queues, info.max_rx_queues);
    dpdk_complaint();
    if (const int result = configure(found.device, info, is_pci, rx_queues, tx_queues))
        return failure("{}the port {} did not start{}: {}; check its arguments",
                       found.setting ? found.setting->place + ": " : "", device_name(found.device),
                       dpdk_complaint(), rte_strerror(-result));

    rte_ether_addr address{};
    rte_eth_macaddr_get(found.device, &address);
    rte_eth_link link{};
    rte_eth_link_get_nowait(found.device, &link);
    const u32 link_megabits = link.link_speed == RTE_ETH_SPEED_NUM_UNKNOWN ? 0 : link.link_speed;

    port& started = add_port(port_name(found, info), std::to_array(address.addr_bytes), tx_queues);
    started.hw.dev_instance = found.device;
    started.hw.max_rate_bits_per_sec = u64{is_pci ? speed_of(info).megabits : link_megabits} * 1'000'000;
    started.driver = info.driver_name;
    started.socket = rte_eth_dev_socket_id(found.device);
    started.packet_rings = found.packet_rings;
    while (started.rx.size() < rx_queues) started.rx.emplace_back();
    apply_admin_state(started);
    announce_port(started);
    return {};
}

port* port_at(u32 hw_if_index) {
    return ethernet_get_interface(hw_if_index) ? &ports()[hw_if_index] : nullptr;
}

port* device_port_at(u32 hw_if_index) {
    port* const found = port_at(hw_if_index);
    return found && found->has_device() ? found : nullptr;
}

maybe_error check_address(u32 hw_if_index, const mac_addr_t& address) {
    if (!port_at(hw_if_index)) return failure("there is no port {}", hw_if_index);
    if (address == mac_addr_t{}) return failure("{} is not an address", mac_text(address));
    return {};
}

// Tells the driver, whose answer does not matter to a promiscuous port.
void tell_driver(u32 hw_if_index, const mac_addr_t& address, int (*call)(u16, rte_ether_addr*)) {
    auto copy = std::bit_cast<rte_ether_addr>(address);
    if (const port* const port = device_port_at(hw_if_index)) call(port->device(), &copy);
}

int optics_result(int result) { return result == -ENOTSUP ? -ENODEV : result; }

}  // namespace

maybe_error probe_devices() {
    for (const device_setting& device : settings().devices) {
        take_packet_rings();
        if (!device.is_pci) dpdk_complaint(), rte_dev_probe(("vdev:" + device.arguments).c_str());
        const size_t before = found_ports.size();
        if (list_ports(&device)) {
            if (found_ports.size() == before + 1) found_ports.back().packet_rings = take_packet_rings();
            continue;
        }

        const std::string complaint = dpdk_complaint();
        list_ports(nullptr);
        std::string names;
        for (const found_port& found : found_ports)
            names += (names.empty() ? "" : ", ") + device_name(found.device);
        return failure("{}: the device {} is not there{}, and the ports found so far are: {}; {}",
                       device.place, device.name, complaint, names.empty() ? "none" : names,
                       device.is_pci ? "check its address and bind it to vfio-pci"
                                     : "check its driver's name, its arguments and your right to open it");
    }
    return {};
}

std::vector<int> device_sockets() {
    std::vector<int> sockets;
    for (const found_port& found : found_ports) sockets.push_back(rte_eth_dev_socket_id(found.device));
    return sockets;
}

maybe_error start_devices() {
    list_ports(nullptr);
    for (const found_port& found : found_ports)
        if (auto error = start_port(found)) return error;
    ports_announced = true;
    return {};
}

void stop_devices() {
    for (port& port : ports()) {
        discard_pending(port);
        port.hw.dev_instance = INVALID_INDEX;
        port.packet_rings.clear();  // they close with the device
    }
    rte_log_set_global_level(RTE_LOG_CRIT);  // drivers grumble about ports that never started
    for (const found_port& found : std::exchange(found_ports, {})) {
        rte_eth_dev_stop(found.device);
        rte_eth_dev_close(found.device);
    }
}

// Where the driver cannot do it, the state of the port is enough: it then carries nothing.
void apply_admin_state(port& port) {
    if (driver_knows_link(port))
        port.admin_up ? rte_eth_dev_set_link_up(port.device()) : rte_eth_dev_set_link_down(port.device());
    poll_link(port);
}

bool dpdk_io_thread_release() { return ports_announced; }

void dpdk_set_link_state_poll_interval(double seconds) {
    link_poll_seconds = seconds;
    link_process.signal(0);
}

dpdk_pmd_t dpdk_get_pmd_type(u32 hw_if_index) {
    const port* const port = device_port_at(hw_if_index);
    if (!port) return VNET_DPDK_PMD_NONE;
    for (const auto& [driver, type] : DRIVERS)
        if (port->driver == driver) return type;
    return VNET_DPDK_PMD_UNKNOWN;
}

int dpdk_get_cpu_socket(u32 hw_if_index) { return port_at(hw_if_index) ? ports()[hw_if_index].socket : -1; }

u32 dpdk_get_port_bandwidth(u32 hw_if_index) {
    return port_at(hw_if_index) ? ports()[hw_if_index].hw.max_rate_bits_per_sec / 1'000'000 : 0;
}

bool dpdk_get_rte_eth_link(u32 hw_if_index) {
    return port_at(hw_if_index) && ports()[hw_if_index].device_link;
}

maybe_error dpdk_set_mac_address(u32 hw_if_index, const mac_addr_t& address) {
    if (auto error = check_address(hw_if_index, address)) return error;
    if (is_group_mac(address)) return failure("{} is a group address", mac_text(address));
    tell_driver(hw_if_index, address, rte_eth_dev_default_mac_addr_set);
    ports()[hw_if_index].hw.hw_address = address;
    return {};
}

maybe_error dpdk_add_mac_address(u32 hw_if_index, const mac_addr_t& address) {
    if (auto error = check_address(hw_if_index, address)) return error;
    tell_driver(hw_if_index, address,
                [](u16 device, rte_ether_addr* added) { return rte_eth_dev_mac_addr_add(device, added, 0); });
    ports()[hw_if_index].further_addresses.insert(address);
    return {};
}

maybe_error dpdk_rem_mac_address(u32 hw_if_index, const mac_addr_t& address) {
    if (auto error = check_address(hw_if_index, address)) return error;
    if (ports()[hw_if_index].further_addresses.erase(address))
        tell_driver(hw_if_index, address, rte_eth_dev_mac_addr_remove);
    return {};
}

int dpdk_i40e_get_module_info(u32 hw_if_index, module_info& info) {
    const port* const port = device_port_at(hw_if_index);
    if (!port) return -ENODEV;
    rte_eth_dev_module_info module{};
    const int result = rte_eth_dev_get_module_info(port->device(), &module);
    info = {module.type, module.eeprom_len};
    return optics_result(result);
}

int dpdk_i40e_get_module_eeprom(u32 hw_if_index, u32 offset, bytes_span data) {
    const port* const port = device_port_at(hw_if_index);
    if (!port) return -ENODEV;
    rte_dev_eeprom_info request{
        .data = data.data(), .offset = offset, .length = u32(data.size()), .magic = 0};
    return data.empty() ? 0 : optics_result(rte_eth_dev_get_module_eeprom(port->device(), &request));
}

}  // namespace fwd
