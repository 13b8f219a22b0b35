// "tb-output-fab": the fabric, for a packet that the egress stage sends across it again.
#include "npu/metadata.h"
#include "vek/node_support.h"

namespace fwd {

namespace {

// Only tables that form a cycle send a packet round this often.
constexpr u8 max_fabric_trips = 16;

enum : u32 { RECEIVED, FABRIC_LOOP };

void tb_output_fab_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    for_each_buffer(frame, [&](vlib_buffer_t& buffer, u32 index) {
        if (++vek_buffer(buffer).fabric_trips <= max_fabric_trips)
            node.enqueue(0, index);
        else
            node.drop(index, FABRIC_LOOP);
    });
    node.count(RECEIVED, frame.size());
}

const graph_node tb_output_fab{{.name = "tb-output-fab",
                                .function = tb_output_fab_node_fn,
                                .next = {"vek-egress"},
                                .errors = {"packets received", "fabric loop drop"}}};

}  // namespace

}  // namespace fwd
