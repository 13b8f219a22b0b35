// The way out of the plain way: from the interface that a packet leaves by, through its port, its queue and
// the room in front of it, to the line. The routed packet (egress.h), the label swap (label.cpp), and the
// cross-connect and the bridged frame (circuit.h) each name the interface, and ask the general path's own
// predicate of their kind whether it and its port ask nothing of the packet; the rest is the same for all.
#pragma once

#include "dplane/line.h"
#include "npu/ports.h"
#include "npu/transmit.h"
#include "vek/line_out.h"

namespace fwd {

struct plain_way_out {
    const uidb_egr_st* out;
    const egress_port_st* port;
    u32 port_id;
    u32 sw_if_index;
    u32 hw_index;
    bool
        to_traffic_manager;  // of its port's instance, on this thread, by "vek-tx"; else straight to the port
};

// Where the way out may end: at the port alone, or also at this thread's traffic manager.
enum class plain_line : u8 { port, port_or_traffic_manager };

// Whether a packet leaves plainly by the interface `uidb_index`: `asks_nothing(interface, port)` holds of
// the interface and its port; the port's default queue takes the packet; `room(interface)` bytes fit in
// front of `front`; and the way to the line is straight to the port or, where `Line` allows it, to the
// traffic manager of this thread, which every packet for the line then takes. The way is then in `way`;
// there is no effect but on the environment's working state, which the full way sets afresh.
template <plain_line Line, class AsksNothing, class Room>
FWD_INLINE bool find_plain_way_out(env_t env, const vlib_buffer_t& buffer, u32 uidb_index,
                                   const AsksNothing& asks_nothing, const u8* front, const Room& room,
                                   plain_way_out& way) {
    way.out = table_entry<EGR_UIDB_STR>(uidb_index);
    if (!way.out) return false;
    way.port_id = (*way.out)[uidb_egr_st::port_id];
    way.port = table_entry<EGR_PORT_STR>(way.port_id);
    if (!way.port || !asks_nothing(*way.out, *way.port)) return false;
    const wred_q_tbl_result_st* const queue = table_entry<WRED_STR>((*way.port)[egress_port_st::egr_def_qid]);
    if (!queue || tail_drops(env, *queue) || !fits_in_front(buffer, front, room(*way.out))) return false;

    const u16 port_index = u16(way.port_id);  // as the metadata holds it
    way.sw_if_index = port_maps.port_index_to_sw_if_index[port_index];
    const line_choice line = choose_line_of(port_index, way.sw_if_index);
    way.hw_index = line.next;
    way.to_traffic_manager =
        Line == plain_line::port_or_traffic_manager && line.way == line_way::traffic_manager;
    return line.way == line_way::port || way.to_traffic_manager;
}

// What the egress stage does last, as it does it: the interface, port and queue that the packet leaves by,
// and the queue's count of `queued` bytes; then `send`, which writes the header, counts and transmits; and
// the port's main interface, for the port's output node.
template <class Send>
FWD_INLINE void send_plain_way_out(env_t env, vlib_buffer_t& buffer, const plain_way_out& way, u32 queued,
                                   const Send& send) {
    env->egr_uidb.point_to(way.out);
    env->egr_port.point_to(way.port);
    env->egr_port_id = way.port_id;
    env->queue_id = (*way.port)[egress_port_st::egr_def_qid];
    count_queue_sent(env, (*way.port)[egress_port_st::dflt_q_stats_ptr], queued);
    send();
    buffer.sw_if_index[TX] = way.sw_if_index;
}

}  // namespace fwd
