/*
 * Moves packets between the host's graph and the traffic manager instances. A vek-tm-fq node hands
 * a frame to the thread of its instance, where vek-tm offers the packets in batches and sends the
 * buds that come out to the ports' output nodes. The background node takes steps without new
 * packets, so that queues drain when no traffic arrives, and retries ports that the device's flow
 * control callback has stopped. An instance and its flow control state are used by the thread that
 * steps it, so the nodes take no lock.
 */
#include "vek/tm/nodes.h"

#include "base/clock.h"
#include "host/device.h"
#include "host/format.h"
#include "host/handoff.h"
#include "host/startup.h"
#include "npu/metadata.h"
#include "npu/settings.h"
#include "tm/garbage.h"
#include "vek/tm/instances.h"

namespace fwd {
namespace {

// Then the ports' output nodes, by port index.
enum vek_tm_next_e : u32 { TM_NEXT_DROP, TM_NEXT_PORTS };
enum vek_tm_error_e : u32 { ENQUEUED, DEQUEUED, FAILED_ENQUEUE, XON_EVENT, XOFF_EVENT, GARBAGE };
constexpr size_t traced_bytes = 128;

// Port 0 has slot 1 and port 3 has slot 4; slot 0 stays the drop.
constexpr u32 next_of_port(u32 port) { return TM_NEXT_PORTS + port; }

// Sends on the bud of a step, if it has one, and returns the number of its packets.
FWD_INLINE u32 send_bud(vlib_node_runtime_t& node, tm_t& tm, const tm_step_t& step, bool tracing) {
    if (!step.deq_bud) return 0;
    const std::span packets = step.deq_bud->packets();
    if (tracing) [[unlikely]]
        for (const u32 index : packets)
            if (vlib_get_buffer(index).traced()) node.trace(vlib_get_buffer(index));
    // A vport that nobody has mapped may lead to a port that does not exist.
    if (step.deq_port >= tm.num_ports) [[unlikely]] {
        node.drop(packets, GARBAGE);
    } else {
        for (const u32 index : packets) {
            __builtin_prefetch(&vlib_get_buffer(index));
            node.enqueue(next_of_port(step.deq_port), index);
        }
    }
    // The bud can go now, as its packet list has been read for the last time. `packets` is a span
    // with its own size, so the return still holds.
    tm_free_bud(tm, *step.deq_bud);
    return packets.size();
}

void pass_through(vlib_node_runtime_t& node, vlib_frame_t frame) {
    // Goes by the buffer's port rather than its queue. Packets that the instance already holds are
    // not affected: the background node goes on sending them in this mode.
    for (const u32 index : frame)
        node.enqueue(next_of_port(vek_buffer(vlib_get_buffer(index)).port_index), index);
}

void vek_tm_enqueue_dequeue(vlib_node_runtime_t& node, vlib_frame_t frame) {
    tm_t* const instance = vek_tm_main.instance_of(node.vm());
    if (!instance) return node.drop(frame, FAILED_ENQUEUE);
    if (vek_tm_main.passthru_mode) return pass_through(node, frame);
    tm_t& tm = *instance;
    tm_update_time(tm, clock_ticks());

    const bool tracing = vlib_tracing();
    u32 dequeued = 0;
    for (size_t i = 0; i < frame.size();) {
        tm_packet_t lanes[tm_lanes];
        u32 count = 0;
        // `i` moves on for a refused packet but `count` does not, so a batch is filled from as
        // many packets as it takes. If the frame ends in packets without a valid queue, the step
        // may run with an empty batch.
        for (; count < tm_lanes && i < frame.size(); i++) {
            if (i + 2 * tm_lanes < frame.size())
                __builtin_prefetch(&vlib_get_buffer(frame[i + 2 * tm_lanes]));
            const vlib_buffer_t& buffer = vlib_get_buffer(frame[i]);
            if (const u32 queue = vek_buffer(buffer).queue; tm.has_queue(queue)) [[likely]]
                lanes[count++] = {frame[i], queue, buffer.length_in_chain()};
            else
                node.drop(frame[i], FAILED_ENQUEUE);
        }
        const std::span offered(lanes, count);
        const tm_step_t step = tm_pipeline_step(tm, offered);
        // A step admits its batch as a whole or not at all, so on refusal each packet is still
        // this node's to drop.
        if (!step.admitted) [[unlikely]]
            for (const tm_packet_t& packet : offered) node.drop(packet.pkt_handle, FAILED_ENQUEUE);
        dequeued += send_bud(node, tm, step, tracing);
    }
    node.count(ENQUEUED, frame.size());
    node.count(DEQUEUED, dequeued);
}

// Looks at one port a loop. One that is still not ready is left alone at its next turn.
void retry_next_port(vlib_node_runtime_t& node, tm_t& tm, vek_flowcontrol_state_t& state) {
    const u8 port = state.current_port;
    state.current_port = port + 1u < tm.num_ports ? port + 1 : 0;
    vek_port_flow_t& flow = state.port[port];
    if (flow.port_state == port_state_e::running) return;

    // A port found not ready passes one turn in `waiting`, so with 3 ports its device is tried
    // every sixth loop rather than every third.
    if (flow.port_state == port_state_e::waiting) {
        flow.port_state = port_state_e::retry;
        flow.xon_try_skipped_counter += 1;
    } else if (dpdk_interface_tx_vector(node.vm(), port_maps.port_index_to_hw_if_index[port]) != 0) {
        flow.port_state = port_state_e::waiting;
        flow.xon_not_ready_counter += 1;
    } else {
        flow.port_state = port_state_e::running;
        flow.xon_counter += 1;
        node.count(XON_EVENT);
        tm_flow_control(tm, port, TM_FC_ALL, TM_XON);
    }
}

u32 vek_tm_dequeue(vlib_node_runtime_t& node) {
    tm_t* const instance = vek_tm_main.instance_of(node.vm());
    if (!instance) return 0;
    tm_t& tm = *instance;
    auto& state = vek_tm_main.flowcontrol_state[vek_tm_main.cpu_index_to_tm_index[node.vm().thread_index]];

    // The retry and the subport deletion stand before the stepdown test, so they also happen in
    // loops that the mask skips.
    retry_next_port(node, tm, state);
    if (tm_subport_recently_freed(tm)) tm_pipeline_step_del_subport(tm);
    // The old count is tested: with mask 63 the loops 0, 64 and 128 go on, with mask 0 each one
    // does.
    if (state.bg_deq_stepdown++ & vek_tm_main.bg_deq_stepdown_mask) return 0;

    tm_update_time(tm, clock_ticks());
    const bool tracing = vlib_tracing();
    u32 total = 0;
    // The second condition leaves room for one more whole bud. If a bud held up to 16 packets and
    // a frame 256, no step would start once 240 had been sent.
    for (u32 steps = 0; steps < vek_tm_main.bg_deq_count && total + tm_bud_packets < FRAME_SIZE; steps++) {
        const u32 sent = send_bud(node, tm, tm_pipeline_step(tm), tracing);
        if (!sent) break;
        total += sent;
    }
    node.count(DEQUEUED, total);
    return total;
}

std::string format_vek_tm_trace(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    return fmt::format("vek-tm: length {} queue {} buffer {:#x}\nfirst {} bytes\n{}",
                       buffer.length_in_chain(), vek_buffer(buffer).queue, vlib_buffer_index(buffer),
                       traced_bytes, format_hex_bytes(buffer.raw(traced_bytes)));
}

graph_node tm_node(node_description node) {
    node.next = node_rows<vek_tm_next_e>({{TM_NEXT_DROP, "error-drop"}});
    node.errors = node_rows<vek_tm_error_e>({
        {ENQUEUED, "packets enqueued"},
        {DEQUEUED, "packets dequeued"},
        {FAILED_ENQUEUE, "packets dropped due to failed enqueue"},
        {XON_EVENT, "flow control XON events"},
        {XOFF_EVENT, "flow control XOFF events"},
        {GARBAGE, "packets dropped due to garbage collection"},
    });
    node.trace = format_vek_tm_trace;
    return graph_node(std::move(node));
}

const graph_node enqueue_node = tm_node({.name = "vek-tm", .function = vek_tm_enqueue_dequeue});
const graph_node background_node =
    tm_node({.name = "vek-tm-bg-deq", .poll = vek_tm_dequeue, .polling = false});
// Serves the layout in which thread 0 steps the instance. It borrows the background node's
// runtime, because that node has the slots that lead to the ports, while this one gets none.
const graph_node background_input_node = tm_node({
    .name = "vek-tm-bg-deq-input",
    .poll = [](vlib_node_runtime_t& node) { return vek_tm_dequeue(node.vm().node(background_node)); },
    .polling = false,
});

// Runs on the thread that transmitted, whose instance is therefore the one to stop.
void dpdk_flowcontrol_callback(vlib_main_t& vm, u32 hw_if_index, u32 n_packets) {
    const u32 port = port_maps.hw_if_index_to_port_index[hw_if_index];
    // Looking the port up in reverse rejects an interface that is not one of the mapped ports.
    if (!n_packets || port_maps.port_index_to_hw_if_index[port] != hw_if_index || port >= max_ports) return;
    const u8 tm_index = vek_tm_main.cpu_index_to_tm_index[vm.thread_index];
    vek_port_flow_t& flow = vek_tm_main.flowcontrol_state[tm_index].port[port];
    // A thread without an instance also maps to index 0, hence the comparison with tm_thread: if
    // the tx threads are 5 and 6, thread 2 gets index 0, whose thread is 5, and leaves. The state
    // test keeps one stop from being counted and signalled twice.
    if (vm.thread_index != tm_thread(tm_index) || flow.port_state != port_state_e::running) return;

    flow.port_state = port_state_e::retry;
    flow.xoff_counter += 1;
    vm.node(background_node).count(XOFF_EVENT);
    tm_flow_control(*vek_tm_main.tm[tm_index], port, TM_FC_ALL, TM_XOFF);
}

u32 handoff_tm_index;  // the hand-off node's slot for "vek-tm"

enum vek_tm_fq_error_e : u32 { FQ_RECEIVED };

void vek_tm_fq(vlib_node_runtime_t& node, vlib_frame_t frame) {
    // runtime_data is the instance's number. It is translated to a thread for each frame, because
    // the nodes are built before the thread layout is known.
    vlib_handoff(node.vm(), tm_thread(node.runtime_data), handoff_tm_index, frame);
    node.count(FQ_RECEIVED, frame.size());
}

std::string format_vek_tm_fq_trace(const vlib_node_runtime_t& node, const vlib_buffer_t& buffer) {
    const u32 thread = tm_thread(node.runtime_data);
    return fmt::format(
        "vek-tm-fq: length {} buffer {:#x}\nnext_thread {} {}  handoff.next_node_index {}\nfirst {} "
        "bytes\n{}",
        buffer.length_in_chain(), vlib_buffer_index(buffer), thread, vlib_worker_threads()[thread].name,
        handoff_tm_index, traced_bytes, format_hex_bytes(buffer.raw(traced_bytes)));
}

const auto handoff_nodes = [] {
    std::vector<graph_node> nodes;
    for (u32 n = 0; n < max_tx_threads; n++)
        nodes.emplace_back(
            node_description{.name = fmt::format("vek-tm-fq{}", n),
                             .function = vek_tm_fq,
                             .next = {"error-drop"},
                             .errors = node_rows<vek_tm_fq_error_e>({{FQ_RECEIVED, "packets received"}}),
                             .trace = format_vek_tm_fq_trace,
                             .runtime_data = n});
    return nodes;
}();

maybe_error vek_tm_init() {
    // The host's hand-off node needs a slot that leads to "vek-tm"; vek_tm_fq passes its number
    // along with each frame.
    handoff_tm_index = vlib_node_add_next_with_slot(dpdk_get_handoff_node_index(), enqueue_node.index);
    return {};
}

const startup_function init{startup_stage::init, vek_tm_init};

}  // namespace

void vek_tm_add_next_interface(u32 output_node_index, u32 port_index) {
    // Both nodes send through next_of_port, so a port must have the same slot in each.
    for (const graph_node* node : {&enqueue_node, &background_node})
        vlib_node_add_next_with_slot(node->index, output_node_index, next_of_port(port_index));
}

void vek_tm_start() {
    vek_tm_set_passthru(vek_tm_main.passthru_mode);
    // Thread 0 has no role callback that would call vek_tm_background, so the input node polls
    // there instead.
    if (tm_thread(0) == 0) vlib_global_main().node(background_input_node).set_polling(true);
}

void vek_tm_set_passthru(bool on) {
    const barrier_guard barrier;
    vek_tm_main.passthru_mode = on;
    const bool scheduling = !on && plane_settings.tm_enabled && vek_tm_main.num_tm;
    // Without the callback no further port is stopped while packets bypass the instances; ports
    // already stopped are still retried by the background node.
    dpdk_set_flowcontrol_callback(scheduling ? dpdk_flowcontrol_callback : nullptr);
}

void vek_tm_background(vlib_main_t& vm) {
    // The node is created with polling off, so a role's thread runs it only through this call.
    if (plane_settings.tm_enabled) vm.poll(background_node);
}

}  // namespace fwd
