// The way to the line, for every kind of traffic, once `egr_port_id` is known:
//
//     if (take_egr_port(env) || check_satellite_port(env)) return;  // the port's default queue
//     ... the features, of which QoS may choose another ...
//     if (admit_to_queue(env)) return;                              // tail drop, or count on the queue
//     ... the caller's own counters ...
//     transmit_to_line(env, {header, {}, payload, length});
#pragma once

#include "npu/env_view.h"
#include "npu/transmit.h"
#include "tables/memory.h"
#include "tables/policing/physical.h"
#include "wire/ethernet.h"

namespace fwd {

// The pairs of a queue, counted from `tm_stats_ptr`. Those of a port's critical queue follow its default
// one's.
enum queue_stats_e : u32 { QUEUE_SENT, QUEUE_TAIL_DROPPED, QUEUE_NUM_STATS };

// A queue is charged for the frame check sequence too.
inline constexpr u32 fcs_length = 4;

// The traffic manager may be moving the length on another thread; a recent one will do.
FWD_INLINE bool queue_is_full(const wred_q_tbl_result_st& queue) { return queue.iqlen >= queue.q_th; }

// Fills `egr_port`, and takes the port's default queue.
FWD_INLINE func_rc_e take_egr_port(env_t env) {
    if (!read_entry<EGR_PORT_STR>(env->egr_port_id, env->egr_port)) [[unlikely]]
        return drop_packet(env, counter::drop_due_to_invalid_table_content);
    env->queue_id = env->egr_port[egress_port_st::egr_def_qid];
    env->tm_stats_ptr = env->egr_port[egress_port_st::dflt_q_stats_ptr];
    return RC_SUCCESS;
}

// A satellite's port must be enabled and ours. Its tag is added to `l2_hdr_len` and `l2_frame_len`.
FWD_INLINE func_rc_e check_satellite_port(env_t env) {
    using f = egress_port_st;
    if (!env->egr_port[f::satellite_port_flag]) [[likely]]
        return RC_SUCCESS;
    if (!env->egr_port[f::sat_port_unicast_state])
        return drop_packet(env, counter::satellite_egress_port_disable_drop);
    if (!env->egr_port[f::satellite_nplocal])
        return drop_packet(env, counter::satellite_egress_not_local_drop);
    env->l2_hdr_len += sizeof(vlan_tag_st);
    env->l2_frame_len += sizeof(vlan_tag_st);
    return RC_SUCCESS;
}

inline vlan_tag_st satellite_tag(const egress_port_st& port) {
    return {be16(ETHERTYPE_DOT1AD), be16(port[egress_port_st::sat_port_vlan_or_sat_id])};
}

// A whole frame, with that tag behind its addresses.
inline transmit_st with_satellite_tag(env_t env, const transmit_st& frame) {
    u8* const header = env->packet_rewrite.data();
    std::copy_n(frame.payload, ether_type_offset, header);
    header_at<vlan_tag_st>(header + ether_type_offset) = satellite_tag(env->egr_port);
    return {{header, ether_type_offset + sizeof(vlan_tag_st)},
            {},
            frame.payload + ether_type_offset,
            u32(frame.payload_len - ether_type_offset)};
}

struct queue_rules {
    u32 overhead = fcs_length;  // charged on top of `l2_frame_len`
    bool tail_drop = true;
    nfpkt_drop_reason_e reason = NF_DROP_REASON_WRED_DROP;
};

// The queue is full, and the packet's rules let the limit drop it.
FWD_INLINE bool tail_drops(env_view env, const wred_q_tbl_result_st& queue, queue_rules rules = {}) {
    return rules.tail_drop && !env->flags.egr_wred_valid_or_ing_l2_saved && queue_is_full(queue);
}

// `bytes` are the frames' with the queue's overhead: those of one, or of `frames` frames in all.
FWD_INLINE void count_queue_sent(env_t env, u32 tm_stats_ptr, u32 bytes) {
    count_pair(env, tm_stats_ptr + QUEUE_SENT, bytes);
}
FWD_INLINE void count_queue_sent(env_t env, u32 tm_stats_ptr, u32 frames, u64 bytes) {
    count_pairs(env, tm_stats_ptr + QUEUE_SENT, frames, bytes);
}

// Settles the queue, and counts the frame as sent or dropped by it. A critical packet takes the queue below
// the default one, unless QoS has chosen; and where WRED has passed the packet, the limit is not asked.
FWD_INLINE func_rc_e admit_to_queue(env_t env, queue_rules rules = {}) {
    if (env->flags.critical_priority && !env->flags2.queue_en) [[unlikely]] {
        env->queue_id -= 1;
        env->tm_stats_ptr += QUEUE_NUM_STATS;
    }
    const wred_q_tbl_result_st* const queue = table_entry<WRED_STR>(env->queue_id);
    if (!queue) [[unlikely]]
        return drop_packet(env, counter::drop_due_to_invalid_table_content);

    const u32 bytes = env->l2_frame_len + rules.overhead;
    if (tail_drops(env, *queue, rules)) [[unlikely]] {
        count_pair(env, env->tm_stats_ptr + QUEUE_TAIL_DROPPED, bytes);
        return drop_packet(env, counter::queue_tail_drops_due_to_queue_buffer_limit, rules.reason);
    }
    count_queue_sent(env, env->tm_stats_ptr, bytes);
    return RC_SUCCESS;
}

// For "vek-tx", of the packet and of the copies made from here on.
FWD_INLINE void set_line(vek_vnet_buffer_st& metadata, u32 port, u32 queue) {
    metadata.port_index = port;
    metadata.queue = queue;
}
FWD_INLINE void set_line(env_t env, u32 port, u32 queue) { set_line(env->metadata(), port, queue); }

FWD_INLINE packet_disposed transmit_to_line(env_t env, const transmit_st& frame) {
    set_line(env, env->egr_port_id, env->queue_id);
    return transmit(env, frame, DISP_TO_LINE);
}

// The same, for a frame whose header was built in place: `length` bytes from `start`.
FWD_INLINE packet_disposed transmit_to_line_in_place(env_t env, u8* start, u32 length) {
    set_line(env, env->egr_port_id, env->queue_id);
    return transmit_in_place(env, start, length, DISP_TO_LINE);
}

}  // namespace fwd
