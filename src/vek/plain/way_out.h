// The plain way out of the fast way (dplane/way_out.h), with the two ways to the line that its kinds take,
// and the shape that every kind of it shares: find the way, or decline; then forward by it.
#pragma once

#include <utility>

#include "dplane/way_out.h"
#include "vek/line_out.h"
#include "vek/stage.h"

namespace fwd {

// The way to the line straight to the port alone. Each test its own branch: a flag of them all would be one
// more value to keep. Both maps are read at once, under one test of the port's index.
struct line_to_port {
    FWD_INLINE static bool line(u32 port_id, u32 sw_if_index, plain_way_out& way) {
        way.hw_index = port_maps.port_index_to_hw_if_index[port_id];
        way.to_traffic_manager = false;
        return goes_straight_to_port(sw_if_index);
    }
};

// The way to the line straight to the port or to the traffic manager of this thread, which every packet for
// the line then takes.
struct line_to_port_or_traffic_manager {
    FWD_INLINE static bool line(u32 port_id, u32 sw_if_index, plain_way_out& way) {
        const line_choice line = choose_line_of(port_id, sw_if_index);
        const bool to_traffic_manager = line.way == line_way::traffic_manager;
        way.hw_index = line.next;
        way.to_traffic_manager = to_traffic_manager;
        return line.way == line_way::port || to_traffic_manager;
    }
};

// A kind whose way leads straight to a port: `find(env, buffer, way)`, a check (npu/env_view.h), finds its
// way, whose `out` is the way out, or declines; `forward(env, buffer, way)` then does what both stages do.
// The hardware index of the port's output node, or not_forwarded.
template <class Way, auto Find, auto Forward>
FWD_INLINE u32 forward_plainly(env_t env, vlib_buffer_t& buffer) {
    Way way;
    if (!Find(env_view(env), std::as_const(buffer), way)) return not_forwarded;
    Forward(env, buffer, way);
    return way.out.hw_index;
}

}  // namespace fwd
