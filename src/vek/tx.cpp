// "vek-tx": the end of the packet path. A packet for the line goes to its port's traffic manager, or
// straight to the port; a punted one becomes a message and joins the punt queue.
#include "base/log.h"
#include "host/interface.h"
#include "npu/punt_queue.h"
#include "npu/transmit.h"
#include "protocol/bodies.h"
#include "vek/line_out.h"
#include "vek/node_support.h"
#include "wire/ethernet.h"
#include "wire/punt_header.h"

namespace fwd {

namespace {

enum vek_tx_next_t : u32 {
    VEK_TX_NEXT_VEK_TM,
    VEK_TX_NEXT_VEK_TM_FQ0,
    VEK_TX_N_NEXT = VEK_TX_NEXT_VEK_TM_FQ0 + max_tx_threads,  // then the ports, by hardware index
};

enum vek_tx_error_t : u32 {
    RECEIVED,
    PUNT_QUEUE_FULL,  // one for each priority
    UNKNOWN_PRIORITY = PUNT_QUEUE_FULL + u32(NUM_PUNT_PRIORITIES),
    NOT_ACTIVE,
    PUNTED,
    UNKNOWN_DISPOSITION,
    DROPPED,
};

constexpr vek_tx_error_t punt_queue_full(punt_priority_e priority) {
    return vek_tx_error_t(PUNT_QUEUE_FULL + u32(priority));
}

constexpr auto tx_errors = node_rows<vek_tx_error_t>({
    {RECEIVED, "packets received"},
    {punt_queue_full(PUNT_PRIORITY_CRUCIAL), "no punt queue buffers (crucial)"},
    {punt_queue_full(PUNT_PRIORITY_HIGH), "no punt queue buffers (high)"},
    {punt_queue_full(PUNT_PRIORITY_MEDIUM), "no punt queue buffers (medium)"},
    {punt_queue_full(PUNT_PRIORITY_LOW), "no punt queue buffers (low)"},
    {punt_queue_full(PUNT_PRIORITY_TPA), "no punt queue buffers (TPA)"},
    {UNKNOWN_PRIORITY, "unknown punt priority"},
    {NOT_ACTIVE, "DPA not active drop"},
    {PUNTED, "punt processing"},
    {UNKNOWN_DISPOSITION, "unknown drop case"},
    {DROPPED, "vek-tx drop"},
});

FWD_INLINE void send_to_line(vlib_node_runtime_t& node, vlib_buffer_t& buffer, u32 index) {
    switch (const line_choice line = choose_line(buffer); line.way) {
    [[likely]] case line_way::port:
        return node.enqueue(VEK_TX_N_NEXT + line.next, index);
    case line_way::traffic_manager_thread: return node.enqueue(VEK_TX_NEXT_VEK_TM_FQ0 + line.next, index);
    case line_way::traffic_manager: return node.enqueue(VEK_TX_NEXT_VEK_TM, index);
    case line_way::not_active: return node.drop(index, NOT_ACTIVE);
    case line_way::no_port: return node.drop(index, DROPPED);
    }
}

// A tag of VLAN 0 only carries a priority, and the control plane does not expect it on a main interface.
void remove_priority_tag(vlib_buffer_t& buffer) {
    punt_hdr_st* const header = header_in<punt_hdr_st>(buffer.bytes());
    if (!header || (*header)[punt_hdr_f::nph_type] != NPH_PUNT_INJECT) return;

    const size_t frame_at = sizeof *header + (*header)[punt_hdr_f::feature_hdr_len];
    const auto* const tag = header_in<vlan_tag_st>(skip(buffer.bytes(), frame_at + ether_type_offset));
    if (!tag || tag->tpid.value() != ETHERTYPE_VLAN || tag->id() != 0) return;

    const vnet_sw_interface_t* const received_on = vnet_get_sw_interface(buffer.sw_if_index[RX]);
    const u8 network_start = (*header)[punt_hdr_f::network_start_offset];
    const u32 length = (*header)[punt_hdr_f::pkt_len];
    const bool is_frame = network_start != 0 || (*header)[punt_hdr_f::pkt_type] == HVX_PKT_L2;
    if (!received_on || received_on->is_sub() || !is_frame || buffer.length_in_chain() != frame_at + length)
        return;

    header->set(punt_hdr_f::network_start_offset, network_start - sizeof *tag);
    header->set(punt_hdr_f::pkt_len, length - sizeof *tag);
    std::memmove(buffer.current() + sizeof *tag, buffer.current(), frame_at + ether_type_offset);
    buffer.advance(sizeof *tag);
}

bool prepend_message_head(vlib_buffer_t& buffer, punt_priority_e priority) {
    constexpr be32 loopback{0x7f000001};
    const u32 length = buffer.length_in_chain();
    const dpa_punt_t message{
        {.msg_type = DPA_PUNT,
         .msg_tag = dpa_msg_generate_tag(),
         .msg_data_len = u32(sizeof message.head + length)},
        {plane_settings.sim ? loopback : vek_buffer(buffer).punt_destination, priority, length}};
    return transmit_concat(buffer, {bytes_of(message), {}, buffer.current(), length});
}

[[gnu::noinline]] void send_to_agent(vlib_node_runtime_t& node, vlib_buffer_t& buffer, u32 index) {
    const vek_vnet_buffer_st& metadata = vek_buffer(buffer);
    const bool hosted = metadata.disposition == DISP_PUNT_TPA;
    if (!hosted && metadata.disposition != DISP_PUNT) return node.drop(index, UNKNOWN_DISPOSITION);
    if (!plane_settings.active) return node.drop(index, NOT_ACTIVE);

    const auto priority = hosted ? PUNT_PRIORITY_TPA : punt_priority_e(metadata.dpa_priority);
    if (priority >= NUM_PUNT_PRIORITIES) {
        log_error("Could not enqueue punt buffer for invalid priority {}\n", metadata.dpa_priority);
        return node.drop(index, UNKNOWN_PRIORITY);
    }
    if (!tx_punt.admits(priority)) return node.drop(index, punt_queue_full(priority));

    remove_priority_tag(buffer);
    if (!prepend_message_head(buffer, priority)) return node.drop(index, DROPPED);
    if (buffer.traced()) node.trace(buffer);
    node.count(PUNTED);
    tx_punt.push(priority, index);
}

void vek_tx_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    for_each_warm_buffer(frame, [&](vlib_buffer_t& buffer, u32 index) {
        if (vek_buffer(buffer).disposition == DISP_TO_LINE) [[likely]]
            send_to_line(node, buffer, index);
        else
            send_to_agent(node, buffer, index);
    });
    node.count(RECEIVED, frame.size());
}

std::string format_vek_tx_trace(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    return fmt::format("vek-tx: {} buffer {:#x}\n{}", trace_identity(buffer), vlib_buffer_index(buffer),
                       trace_bytes(buffer));
}

// By slot: VEK_TX_NEXT_VEK_TM, then one from VEK_TX_NEXT_VEK_TM_FQ0 for each transmit thread.
std::vector<std::string> traffic_manager_nodes() {
    static_assert(VEK_TX_NEXT_VEK_TM == 0 && VEK_TX_NEXT_VEK_TM_FQ0 == 1);
    std::vector<std::string> names{"vek-tm"};
    for (u32 instance = 0; instance < max_tx_threads; ++instance)
        names.push_back(fmt::format("vek-tm-fq{}", instance));
    return names;
}

const graph_node vek_tx{{
    .name = "vek-tx",
    .function = vek_tx_node_fn,
    .next = traffic_manager_nodes(),
    .errors = tx_errors,
    .trace = format_vek_tx_trace,
}};

struct outlet {
    u32 node, first_port_slot;
};

std::vector<outlet>& outlets() {
    static std::vector<outlet> all;
    return all;
}

const line_outlet vek_tx_outlet{vek_tx, VEK_TX_N_NEXT};

const hw_interface_add_callback vek_tx_hw_interface_add_del{[](u32 hw_if_index) {
    for (const outlet& from : outlets())
        vlib_node_add_next_with_slot(from.node, vnet_get_hw_interface(hw_if_index)->output_node_index,
                                     from.first_port_slot + hw_if_index);
}};

}  // namespace

line_outlet::line_outlet(const graph_node& node, u32 first_port_slot) {
    outlets().push_back({node.index, first_port_slot});
}

void count_past_vek_tx(vlib_main_t& vm, u64 packets) { vm.node(vek_tx).count(RECEIVED, packets); }

}  // namespace fwd
