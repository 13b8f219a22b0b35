// The way of a packet for the line: to its port's traffic manager, or straight to the port. "vek-tx"
// sends every such packet by it. The stages send a packet whose way is straight to its port themselves,
// so that it passes no further node, and count it as "vek-tx" would have.
#pragma once

#include "host/node.h"
#include "npu/metadata.h"
#include "npu/ports.h"
#include "npu/settings.h"
#include "npu/thread_layout.h"
#include "vek/tm/instances.h"

namespace fwd {

enum class line_way : u8 { port, traffic_manager, traffic_manager_thread, not_active, no_port };

struct line_choice {
    line_way way;
    u32 next = 0;  // the port's hardware index, or the traffic manager's instance
};

// The way of a packet for `port`, which leaves by the port's main interface `sw_if_index`.
FWD_INLINE line_choice choose_line_of(u32 port, u32 sw_if_index) {
    if (!plane_settings.tm_enabled && !plane_settings.active) [[unlikely]]
        return {line_way::not_active};
    if (!sw_if_index) [[unlikely]]
        return {line_way::no_port};
    if (!plane_settings.tm_enabled) return {line_way::port, port_maps.port_index_to_hw_if_index[port]};
    if (config.multicore_tm())
        return {line_way::traffic_manager_thread, vek_tm_main.port_index_to_tm_index[port]};
    return {line_way::traffic_manager};
}

// Whether the way of a packet that leaves by the port's main interface `sw_if_index` is straight to the
// port, as choose_line_of finds it.
FWD_INLINE bool goes_straight_to_port(u32 sw_if_index) {
    if (plane_settings.tm_enabled) return false;
    if (!plane_settings.active) [[unlikely]]
        return false;
    return sw_if_index != 0;
}

// Also gives the buffer the port's main interface to leave by.
FWD_INLINE line_choice choose_line(vlib_buffer_t& buffer) {
    const u32 port = vek_buffer(buffer).port_index;
    buffer.sw_if_index[TX] = port_maps.port_index_to_sw_if_index[port];
    return choose_line_of(port, buffer.sw_if_index[TX]);
}

// A static object for each node that sends packets straight to their ports: every port's output node is
// wired to `node` at `first_port_slot` and the port's hardware index beyond.
struct line_outlet {
    line_outlet(const graph_node& node, u32 first_port_slot);
};

// Counts packets that a node sent straight to their ports as received by "vek-tx".
void count_past_vek_tx(vlib_main_t& vm, u64 packets);

}  // namespace fwd
