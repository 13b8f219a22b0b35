// The plain cross-connect, beside the plain routed packet (plain.h). A frame of an attachment circuit whose
// other end is a plain circuit of this card is forwarded in "vek-ingress" from the line to its port's output
// node: the counts of both circuits and the queue, the metadata that the port sees. Of the racetrack
// pipeline, where neither circuit has a feature, the frame leaves as it came; of the normal pipeline, either
// circuit may change its tags, where that is its one feature and the operations work on the frame's own tags,
// and the frame leaves with the tags that the two stages would give it.
//
// Each fact that makes it plain is a predicate of the full path, and each effect a body of it. Any other
// frame takes both stage nodes from its start. The plain bridged frame
// (bridge.h) leaves by a circuit the same way, one with no feature.
#pragma once

#include "dplane/l2/circuit/egress.h"
#include "dplane/l2/circuit/tags.h"
#include "dplane/line.h"
#include "vek/plain/way_out.h"
#include "vek/stage.h"

namespace fwd {

// The hardware index of the port's output node, if the frame just started, of the racetrack pipeline, in one
// buffer, is a plain cross-connect and has been forwarded; else not_forwarded, and nothing has been done that
// forwarding or the agent can see.
u32 forward_plain_cross_connect(env_t env, vlib_buffer_t& buffer);

// The same of the normal pipeline, whose circuits may change the frame's tags.
u32 forward_plain_retagged_cross_connect(env_t env, vlib_buffer_t& buffer);

// ---- The way out by a circuit that asks nothing of a frame sent across to it

struct plain_circuit_out : plain_way_out {
    u32 uidb_index;
    bool tags;  // the circuit changes them; known only where the way allows it
};

// A frame's way out by a circuit: one that asks nothing of it (or, where `Tags`, only to change its tags), by
// a port that serves no satellite, room for the fabric header that the frame would have crossed with, and
// straight to the port.
template <bool Tags = false>
struct circuit_way_out : line_to_port {
    FWD_INLINE static bool interface(const uidb_egr_st& out) {
        return is_plain_circuit_egress(out) || (Tags && is_tagging_circuit_egress(out));
    }
    FWD_INLINE static bool port(const uidb_egr_st&, const egress_port_st& port) {
        return !port[egress_port_st::satellite_port_flag];
    }
    FWD_INLINE static size_t room(const uidb_egr_st&) { return fab_f::l2::layout.length; }
};

// Whether the frame just started would leave plainly by the circuit of interface `uidb_index`, as the egress
// stage finds it behind its fabric header in front of `frame`, and the way to the line is straight to the
// port. Where `Tags`, the circuit may change the frame's tags.
template <bool Tags = false>
FWD_INLINE bool find_plain_circuit_out(env_view env, const vlib_buffer_t& buffer, u32 uidb_index,
                                       plain_circuit_out& way, const u8* frame) {
    way.uidb_index = uidb_index;
    if (!find_plain_way_out(env, buffer, uidb_index, circuit_way_out<Tags>{}, frame, way)) return false;
    if constexpr (Tags) way.tags = !is_plain_circuit_egress(*way.out) && (*way.out)[egr_l2_f::vlan_ops];
    return true;
}
FWD_INLINE bool find_plain_circuit_out(env_view env, const vlib_buffer_t& buffer, u32 uidb_index,
                                       plain_circuit_out& way) {
    return find_plain_circuit_out(env, buffer, uidb_index, way, env->pkt_start);
}

// What the egress stage does to the frame, of `l2_hdr_len` and the class of service that the fabric header
// would carry, and counts: the circuit `raw_dxid` out, its queue and its pair `counted_as`; and, where
// `Tags`, the circuit's tags, where the way has found that it changes them and that the operations work.
// Where not `Counted`, the caller adds up the frame on the circuit's pair and the queue itself.
template <bool Tags = false, bool Counted = true>
FWD_INLINE void send_by_plain_circuit(env_t env, vlib_buffer_t& buffer, const plain_circuit_out& way,
                                      l2_exit exit, u32 raw_dxid, u32 counted_as) {
    env->internal_qos_info = {.info16 = env->internal_qos_info.info16};
    env->tunnel_marking_performed = false;
    env->l2_egr_exit = exit;
    env->l2_start = env->pkt_start;
    env->network_start = env->pkt_start + env->l2_hdr_len;
    env->flags2.queue_en = false;
    env->output_ifh = raw_dxid;
    env->egr_uidb_index = way.uidb_index;
    env->tm_stats_ptr = (*way.port)[egress_port_st::dflt_q_stats_ptr];
    if constexpr (Tags) {
        env->l2_frame_len = env->curr_pkt_len;
        if (way.tags) l2_egr_vlan_ops(env, *way.out);
    }
    // The frame leaves as it lies: a plain frame is one buffer that nothing keeps.
    const u32 length = Tags ? env->l2_frame_len : env->curr_pkt_len;
    u8* const start = Tags ? env->l2_start : env->pkt_start;
    const auto send = [&]() __attribute__((always_inline)) {
        if constexpr (Counted) count_pair(env, (*way.out)[uidb_egr_st::stats_p] + counted_as, length);
        transmit_to_line_in_place(env, start, length);
    };
    if constexpr (Counted)
        send_plain_way_out(env, buffer, way, length, send);
    else
        send_plain_way_out_uncounted(env, buffer, way, send);
    cross_fabric(vek_buffer(buffer));
}

}  // namespace fwd
