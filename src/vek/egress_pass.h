// The egress half of the one pass: the way of a plain packet from its transmit adjacency to its port, found
// by the predicates of the full egress and taken by its bodies.
#pragma once

#include "dplane/callouts/ip_egress.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ip/egress/second_half.h"
#include "dplane/line.h"
#include "npu/fabric.h"
#include "vek/stage.h"

namespace fwd {

// The way of a packet from its transmit adjacency to its port, and what follows from it.
struct plain_egress {
    const txadj_fields_st* adjacency;
    const uidb_egr_st* out;
    const egress_port_st* port;
    u32 length;  // from the network header on
    u32 port_id;
    u32 sw_if_index;
    u32 hw_index;
    bool
        to_traffic_manager;  // of its port's instance, on this thread, by "vek-tx"; else straight to the port
};

// Whether the packet of `ip`, whose header is whole, leaves plainly by `adjacency`: with no exception, to an
// interface that is up and no bundle, within the MTU, by a port and queue that ask nothing, and with room in
// front of `ip` for its Layer 2 header and for `headers` bytes besides. Its way is then in `way`; there is
// no effect but on the environment's working state, which the full way sets afresh.
template <class Family>
FWD_INLINE bool find_plain_egress(env_t env, const vlib_buffer_t& buffer, const u8* ip,
                                  const txadj_fields_st& adjacency, u32 length, size_t headers,
                                  plain_egress& way) {
    way.adjacency = &adjacency;
    way.length = length;
    if (has_exception(adjacency)) return false;
    way.out = table_entry<EGR_UIDB_STR>(adjacency[txadj_f::uidb_index]);
    if (!way.out || !is_line_up(*way.out) || !within_mtu(adjacency, length) || is_bundle(*way.out))
        return false;
    way.port_id = (*way.out)[uidb_egr_st::port_id];
    way.port = table_entry<EGR_PORT_STR>(way.port_id);
    if (!way.port || !is_plain_egress<Family>(*way.out, *way.port)) return false;
    const wred_q_tbl_result_st* const queue = table_entry<WRED_STR>((*way.port)[egress_port_st::egr_def_qid]);
    if (!queue || tail_drops(env, *queue)) return false;

    // The header fits in front of the packet, and the way to the line is straight to the port, or to the
    // traffic manager of this thread, which every packet for the line then takes.
    if (!fits_in_front(buffer, ip, std::max<size_t>(headers, ethernet_header_length(*way.out)))) return false;
    const u16 port_index = u16(way.port_id);  // as the metadata holds it
    way.sw_if_index = port_maps.port_index_to_sw_if_index[port_index];
    const line_choice line = choose_line_of(port_index, way.sw_if_index);
    way.hw_index = line.next;
    way.to_traffic_manager = line.way == line_way::traffic_manager;
    return line.way == line_way::port || way.to_traffic_manager;
}

// What the egress stage does to the packet of `ip` and counts, as it does it: the queue, the header, the
// adjacency and the interface; then the port. The class of service is in `internal_qos_info`.
template <class Family>
FWD_INLINE void send_plain_egress(env_t env, vlib_buffer_t& buffer, u8* ip, const plain_egress& way) {
    const uidb_egr_st& out = *way.out;
    env->egr_uidb.point_to(&out);
    env->egr_port.point_to(way.port);
    env->egr_port_id = way.port_id;
    env->queue_id = (*way.port)[egress_port_st::egr_def_qid];
    const u32 l2_length = ethernet_header_length(out), l2_frame_len = l2_length + way.length;
    count_queue_sent(env, (*way.port)[egress_port_st::dflt_q_stats_ptr], l2_frame_len + fcs_length);
    // The header goes straight in front of the packet, where the full way moves it to.
    u8* const frame = ip - l2_length;
    line_hdr_write_at(frame, env, (*way.adjacency)[txadj_f::dest_mac], Family::ether_type);
    count_pair(env, adjacency_stats_ptr<Family>(*way.adjacency), way.length);
    count_egress_interface(env, out, l2_frame_len);
    transmit_to_line_in_place(env, frame, l2_frame_len);
    buffer.sw_if_index[TX] = way.sw_if_index;
}

}  // namespace fwd
