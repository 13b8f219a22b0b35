// The plain way out: from the interface that a packet leaves by, through its port, its queue and the room in
// front of it, to the line. Every plain kind names the interface (the routed packet, the label swap, the
// cross-connect and the bridged frame in the fast way; the multicast copy, multicast/copy.cpp), and asks the
// general path's own predicates of its kind whether it and its port ask nothing of the packet, and which way
// to the line it may take; the rest is the same for all.
#pragma once

#include "dplane/line.h"
#include "npu/env_view.h"
#include "npu/ports.h"
#include "npu/transmit.h"

namespace fwd {

struct plain_way_out {
    const uidb_egr_st* out;
    const egress_port_st* port;
    const wred_q_tbl_result_st* queue;  // the port's default queue
    u32 port_id;
    u32 sw_if_index;
    u32 hw_index;             // where the way's line says
    bool to_traffic_manager;  // to the port's traffic manager on this thread, by "vek-tx"; else to the port
    bool queue_full;          // when the way was found
};

// Whether a packet leaves plainly by the interface `uidb_index` as far as the entries on its way can say.
// `rules` gives the general path's own predicates of its kind: whether the interface asks nothing of the
// packet (`interface(interface)`), nor its port with it (`port(interface, port)`), and whether the way to
// the line from the port and its main interface is one that the kind takes (`line(port_id, sw_if_index,
// way)`, which fills the way's line). The port has its default queue. It reads table entries and the ports'
// maps and settings alone, which no packet changes, so that what it finds holds for every packet of a frame
// that takes the interface (plain_way_out_takes says what each packet adds). The way is then in `way`.
template <class Rules>
FWD_INLINE bool find_plain_way_out_entries(u32 uidb_index, const Rules& rules, plain_way_out& way) {
    const uidb_egr_st* const out = table_entry<EGR_UIDB_STR>(uidb_index);
    if (!out || !rules.interface(*out)) return false;
    const u16 port_id = (*out)[uidb_egr_st::port_id];  // as the metadata holds it
    const egress_port_st* const port = table_entry<EGR_PORT_STR>(port_id);
    if (!port || !rules.port(*out, *port)) return false;
    const wred_q_tbl_result_st* const queue = table_entry<WRED_STR>((*port)[egress_port_st::egr_def_qid]);
    if (!queue) return false;

    const u32 sw_if_index = port_maps.port_index_to_sw_if_index[port_id];
    way.out = out;
    way.port = port;
    way.queue = queue;
    way.port_id = port_id;
    way.sw_if_index = sw_if_index;
    way.queue_full = queue_is_full(*queue);
    return rules.line(port_id, sw_if_index, way);
}

// What a packet adds to a way out that the entries leave plain: its queue does not drop it, and there is
// `room` in front of `front`. Only the traffic manager's scheduler, in a frame of its own, tells a queue
// its length, and no packet of a frame changes it; so a queue that was not full when the way was found is
// not full for any packet of the frame, and only one that was is asked again, where the packet's state
// has the last word. `QueueFree` says that the caller knows the queue was not full.
template <bool QueueFree = false>
FWD_INLINE bool plain_way_out_takes(env_view env, const vlib_buffer_t& buffer, const u8* front, size_t room,
                                    const plain_way_out& way) {
    return !(!QueueFree && way.queue_full && tail_drops(env, *way.queue)) &&
           fits_in_front(buffer, front, room);
}

// Whether a packet leaves plainly by the interface `uidb_index`: both of the above, where `rules` also gives
// the room that the packet needs in front of `front` (`room(interface)`). The way is then in `way`.
template <class Rules>
FWD_INLINE bool find_plain_way_out(env_view env, const vlib_buffer_t& buffer, u32 uidb_index,
                                   const Rules& rules, const u8* front, plain_way_out& way) {
    return find_plain_way_out_entries(uidb_index, rules, way) &&
           plain_way_out_takes(env, buffer, front, rules.room(*way.out), way);
}

// What the egress stage does last, as it does it, but for the queue's count: the interface, port and queue
// that the packet leaves by; then `send`, which writes the header, counts and transmits; and the port's main
// interface, for the port's output node.
template <class Send>
FWD_INLINE void send_plain_way_out_uncounted(env_t env, vlib_buffer_t& buffer, const plain_way_out& way,
                                             const Send& send) {
    env->egr_uidb.point_to(*way.out);
    env->egr_port.point_to(*way.port);
    env->egr_port_id = way.port_id;
    env->queue_id = (*way.port)[egress_port_st::egr_def_qid];
    send();
    buffer.sw_if_index[TX] = way.sw_if_index;
}

// And with the queue's count of `queued` bytes.
template <class Send>
FWD_INLINE void send_plain_way_out(env_t env, vlib_buffer_t& buffer, const plain_way_out& way, u32 queued,
                                   const Send& send) {
    send_plain_way_out_uncounted(
        env, buffer, way, [&]() __attribute__((always_inline)) {
            count_queue_sent(env, (*way.port)[egress_port_st::dflt_q_stats_ptr], queued);
            send();
        });
}

}  // namespace fwd
