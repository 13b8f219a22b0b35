/*
 * Builds the graph nodes and start-up hooks that swap packets between ports 1 and 2. A packet
 * enters at "cross", which lets on_crossing see it, picks the other port as its way out and passes
 * it to "send", on this thread or by a handoff. From there it goes to that port's output node. The
 * init function reads sends_through_rx to choose the sending threads, so the configuration section
 * has to be parsed before it runs.
 */
#include "cross_plugin.h"

#include "host/cli.h"
#include "host/device.h"
#include "host/ethernet.h"
#include "host/handoff.h"
#include "host/startup.h"

namespace fwd {

std::function<void(vlib_node_runtime_t&, vlib_buffer_t&)> on_crossing;

namespace {

const thread_role roles[] = {
    thread_role({.name = "rx", .feeds = "worker"}),
    thread_role({.name = "worker", .short_name = "wk"}),
    thread_role({.name = "tx"}),
    thread_role({.name = "solo"}),
};

bool sends_through_rx;  // the I/O thread also transmits, so that two threads feed each other
thread_range senders;
u32 send_slot;

void send(vlib_node_runtime_t& node, vlib_frame_t frame) {
    // The port's index serves directly as the slot, which holds because wire_port adds each port's
    // output node at the slot hw_if_index.
    for (const u32 index : frame) node.enqueue(vlib_get_buffer(index).sw_if_index[TX], index);
}

const graph_node send_node{{.name = "send", .function = send}};

void cross(vlib_node_runtime_t& node, vlib_frame_t frame) {
    for (const u32 index : frame) {
        vlib_buffer_t& buffer = vlib_get_buffer(index);
        if (on_crossing) on_crossing(node, buffer);
        // Going through the hardware interface makes a packet from a sub-interface of port 1 leave
        // on port 2 as well.
        buffer.sw_if_index[TX] = vnet_get_sw_interface(buffer.sw_if_index[RX])->hw_if_index == 1 ? 2 : 1;
    }
    node.count(0, frame.size());
    // With no thread in the chosen role, slot 0 leads to "send" on this same thread. send_slot
    // belongs to the handoff node, not to this one.
    senders.count ? vlib_handoff(node.vm(), senders.first, send_slot, frame) : node.enqueue(0, frame);
}

const std::string cross_reasons[] = {"counted by the test", "punted by the test"};
const u8 cross_punts[] = {0, 1};

const graph_node cross_node{{
    .name = "cross",
    .function = cross,
    .next = {"send"},
    .errors = {"packets crossed"},
    .reasons = cross_reasons,
    .punt_reasons = cross_punts,
    .trace = [](auto&, auto& buffer) { return fmt::format("from interface {}", buffer.sw_if_index[RX]); },
}};

const config_section section{"cross", [](unformat_input_t& in) -> maybe_error {
                                 sends_through_rx = in.match("send-through-rx");
                                 return {};
                             }};

const startup_function init{
    startup_stage::init, []() -> maybe_error {
        dpdk_set_next_node(DPDK_RX_NEXT_IP4, "cross");
        ethernet_register_l2_input("cross");
        senders = vlib_threads_of_role(sends_through_rx ? "rx" : "tx");
        send_slot = vlib_node_add_named_next_with_slot(dpdk_get_handoff_node_index(), "send");
        // Without a "solo" thread the host's own choice of input threads stands.
        if (vlib_threads_of_role("solo").count)
            dpdk_set_determine_input_threads_fn([] { return vlib_threads_of_role("solo"); });
        return {};
    }};

const hw_interface_add_callback wire_port{[](u32 hw_if_index) {
    const vnet_hw_interface_t& port = *vnet_get_hw_interface(hw_if_index);
    vlib_node_add_next_with_slot(send_node.index, port.output_node_index, hw_if_index);
    vnet_sw_interface_set_flags(port.sw_if_index, SW_INTERFACE_ADMIN_UP);
}};

const cli_command show_cross{"show cross", "show cross", [](auto& in, auto& out) -> maybe_error {
                                 out.line("{} crossed", vlib_error_count("cross", "packets crossed"));
                                 return in.expect_end();
                             }};

}  // namespace

}  // namespace fwd
