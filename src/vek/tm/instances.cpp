/*
 * Builds the traffic manager instances and spreads the ports over them. tm_configure sets num_tm,
 * has assign_ports record each port's instance and connect its output node, and then lets
 * create_instance give each instance a huge-page block on its thread's socket. The nodes later
 * find their instance through vek_tm_main. At main loop exit the packets that the instances still
 * hold are freed.
 */
#include "vek/tm/instances.h"

#include <numeric>

#include "base/clock.h"
#include "base/log.h"
#include "host/device.h"
#include "host/startup.h"
#include "npu/huge_pages.h"
#include "npu/settings.h"
#include "tables/memory.h"
#include "tm/garbage.h"
#include "vek/tm/nodes.h"

namespace fwd {

vek_tm_main_t vek_tm_main;

namespace {

// create_instance spans tm_max_queues entries of the WRED table from entry 0, so the two sizes
// must agree.
static_assert(max_ports == tm_max_ports && table_index_bound(WRED_STR, true) == tm_max_queues);

template <class... Args>
void report(fmt::format_string<Args...> format, Args&&... args) {
    host_warning("tm_configure", fmt::format(format, std::forward<Args>(args)...));
}

void assign_ports(u32 num_ports) {
    std::vector<tm_port_facts_t> ports;
    for (u32 port = 0; port < num_ports; port++) {
        const u32 hw_if_index = port_maps.port_index_to_hw_if_index[port];
        ports.push_back({dpdk_get_cpu_socket(hw_if_index), dpdk_get_port_bandwidth(hw_if_index)});
    }
    std::vector<u8> sockets;
    for (u32 t = 0; t < vek_tm_main.num_tm; t++) sockets.push_back(config.socket[tm_thread(t)]);

    for (u32 port = 0; const u8 tm_index : tm_assign_ports(ports, sockets)) {
        const vnet_hw_interface_t& hw = *vnet_get_hw_interface(port_maps.port_index_to_hw_if_index[port]);
        vek_tm_main.port_index_to_tm_index.set(port, tm_index);
        report("TM {} takes device {}, port {}", tm_index, int(hw.dev_instance), port);
        vek_tm_add_next_interface(hw.output_node_index, port++);
    }
}

void create_instance(u32 tm_index, u32 num_ports) {
    const u32 thread = tm_thread(tm_index);
    const tm_size_t size{.num_ports = num_ports};
    report("cpu_index {} gets tm_index {}", thread, tm_index);
    report("TM size is {}, port_count={}", tm_sizeof(size), num_ports);

    const bytes_span block = huge_page_malloc(fmt::format("traffic manager {}", tm_index), tm_sizeof(size),
                                              cache_line_bytes, config.socket[thread], true);
    const std::span wred(table_entry<WRED_STR, tm_wred_t>(0), tm_max_queues);
    // Threads without an instance keep index 0, so this map alone does not tell whether a thread
    // steps one.
    vek_tm_main.cpu_index_to_tm_index[thread] = tm_index;
    vek_tm_main.tm[tm_index] = tm_init(block.data(), wred, clock_hz(), size);
    tm_update_time(*vek_tm_main.tm[tm_index], clock_ticks());
}

maybe_error free_held_packets() {
    for (tm_t* tm : vek_tm_main.instances()) vlib_buffer_free(tm_destroy(*tm));
    return {};
}

const startup_function at_exit{startup_stage::main_loop_exit, free_held_packets};

}  // namespace

u32 tm_thread(u32 tm_index) {
    return config.multicore_tm() ? config.first_tx_type_thread + tm_index : config.first_worker_thread;
}

std::vector<u8> tm_assign_ports(std::span<const tm_port_facts_t> ports, std::span<const u8> thread_sockets) {
    constexpr u32 assumed_bandwidth = 10000;
    std::vector<u32> order(ports.size());
    std::iota(order.begin(), order.end(), 0);
    // Ports that may go anywhere come last, to even out what the others have left.
    std::ranges::stable_sort(order, std::greater{}, [&](u32 port) {
        return std::pair(ports[port].socket >= 0, ports[port].bandwidth);
    });

    std::vector<u8> instance_of(ports.size());
    std::vector<u64> load(thread_sockets.size());
    for (const u32 port : order) {
        // The pair compares sockets first, so a mismatch outweighs any load; a port of unknown
        // socket mismatches everywhere and goes by load alone. Take threads on sockets 0 and 1,
        // and ports of 25000 and 10000 on socket 0, 10000 on socket 1 and 10000 unknown: the first
        // two load instance 0 with 35000, the third loads instance 1 with 10000, and the last
        // joins instance 1.
        const auto cost = [&](u8 t) { return std::pair(thread_sockets[t] != ports[port].socket, load[t]); };
        u8& best = instance_of[port];
        for (size_t t = 1; t < load.size(); t++)
            if (cost(t) < cost(best)) best = t;
        load[best] += ports[port].bandwidth ? ports[port].bandwidth : assumed_bandwidth;
    }
    return instance_of;
}

void tm_configure() {
    dpa_log("", "dataplane TSC is {} KHz\n", clock_hz() / 1000);
    const u32 num_ports = std::min(port_maps.num_ports, max_ports);

    // Held to the end, because vek_tm_start may install the flow control callback, which uses
    // instances that the last loop has yet to make.
    const barrier_guard barrier;
    // Set first, since assign_ports and vek_tm_start read it.
    vek_tm_main.num_tm = std::max(config.num_tx_type_thread, 1u);
    // 63 lets the background dequeue run in one loop out of 64, 0 in each.
    vek_tm_main.bg_deq_stepdown_mask = plane_settings.lite_mode ? 0 : 63;
    if (plane_settings.tm_enabled) {
        assign_ports(num_ports);
        vek_tm_start();
    }
    for (u32 t = 0; t < vek_tm_main.num_tm; t++) create_instance(t, num_ports);
}

}  // namespace fwd
