#include "vek/circuit_pass.h"

#include "dplane/l2/circuit/egress.h"
#include "dplane/line.h"
#include "vek/line_out.h"

namespace fwd {

namespace {

// The entries that a plain cross-connect's way reads, where they lie, and what follows from them.
struct plain_circuit_way {
    const uidb_ing_st* in;
    const xid_result_st* destination;
    const uidb_egr_st* out;
    const egress_port_st* port;
    u32 raw_dxid;
    u32 cast;  // the pair that each circuit counts the frame on
    u32 port_id;
    u32 sw_if_index;
    u32 hw_index;
};

// Whether the frame, just started, is a plain cross-connect all the way to its port; with no effect but on
// the environment's working state, which the full way sets afresh.
FWD_INLINE bool find_plain_circuit(env_t env, vlib_buffer_t& buffer, plain_circuit_way& way) {
    if (buffer.chained()) return false;
    const u32 l2_hdr_len = env->baf[baf_f::l3_offset], length = env->curr_pkt_len;
    way.in = table_entry<ING_UIDB_STR>(env->baf[baf_f::uidb_index]);
    if (!way.in || env->baf[baf_f::frame_type] != FRAME_TYPE_ETHERNET || (*way.in)[ing_l2_f::vpls] ||
        may_end_in_header(length, l2_hdr_len) || !is_l2_header_length(l2_hdr_len))
        return false;
    way.cast = cast_class(header_at<ether_hdr>(env->pkt_start).dst);

    // The destination, a circuit of this card: neither a pseudowire nor a bundle.
    way.raw_dxid = (*way.in)[ing_l2_f::xid];
    way.destination = way.raw_dxid ? table_entry<XID_STR>(xid_t::of(way.raw_dxid).table_index()) : nullptr;
    if (!way.destination) return false;
    const xid_result_st& destination = *way.destination;
    const bool global = xid_t::of(way.raw_dxid)[xid_t::global];
    if (!destination[xid_f::valid] || (global && any_set(destination, xid_f::pw, xid_f::link_bundle)) ||
        is_remote_circuit(destination) || destination[xid_f::unbound] || destination[xid_f::egr_stp_blocked])
        return false;
    if (l3_type_of(load_be<u16>(env->pkt_start + l2_hdr_len - sizeof(be16))) == bufhdr_l3_type_other_e)
        return false;

    // Its interface and port, which ask nothing of the frame.
    way.out = table_entry<EGR_UIDB_STR>(destination[xid_f::info::local::uidb_index]);
    if (!way.out || !is_plain_circuit_egress(*way.out)) return false;
    way.port_id = (*way.out)[uidb_egr_st::port_id];
    way.port = table_entry<EGR_PORT_STR>(way.port_id);
    if (!way.port || (*way.port)[egress_port_st::satellite_port_flag]) return false;
    const wred_q_tbl_result_st* const queue = table_entry<WRED_STR>((*way.port)[egress_port_st::egr_def_qid]);
    if (!queue || tail_drops(env, *queue)) return false;

    // The fabric header would fit in front of the frame, and the way to the line is straight to the port.
    if (!fits_in_front(buffer, env->pkt_start, fab_f::l2::layout.length)) return false;
    const u16 port_index = u16(way.port_id);  // as the metadata holds it
    way.sw_if_index = port_maps.port_index_to_sw_if_index[port_index];
    const line_choice line = choose_line_of(port_index, way.sw_if_index);
    way.hw_index = line.next;
    return line.way == line_way::port;
}

// What both stages do to the frame and count, as they do it.
FWD_INLINE void forward_circuit(env_t env, vlib_buffer_t& buffer, const plain_circuit_way& way) {
    const u32 length = env->curr_pkt_len;

    // Ingress: the class of service from the outer tag, which the fabric header carries; the circuit in.
    env->l2_hdr_len = env->baf[baf_f::l3_offset];
    env->l2_frame_len = length;
    init_internal_qos_l2_ing(env, env->l2_hdr_len != sizeof(ether_hdr));
    count_pair(env, (*way.in)[uidb_ing_st::stats_p] + way.cast, length);

    // Egress: the class as the fabric header gave it; the circuit out, its queue and its pair.
    env->internal_qos_info = {.info16 = env->internal_qos_info.info16};
    env->tunnel_marking_performed = false;
    env->l2_egr_exit = l2_exit::cross_connect;
    env->l2_start = env->pkt_start;
    env->network_start = env->pkt_start + env->l2_hdr_len;
    env->flags2.queue_en = false;
    env->output_ifh = way.raw_dxid;
    env->egr_uidb_index = (*way.destination)[xid_f::info::local::uidb_index];
    env->egr_uidb.point_to(way.out);
    env->egr_port_id = way.port_id;
    env->egr_port.point_to(way.port);
    env->queue_id = (*way.port)[egress_port_st::egr_def_qid];
    env->tm_stats_ptr = (*way.port)[egress_port_st::dflt_q_stats_ptr];
    count_queue_sent(env, env->tm_stats_ptr, length);
    count_pair(env, (*way.out)[uidb_egr_st::stats_p] + way.cast, length);
    transmit_to_line(env, {{}, {}, env->pkt_start, length});
    cross_fabric(vek_buffer(buffer));
    buffer.sw_if_index[TX] = way.sw_if_index;
}

}  // namespace

std::optional<u32> forward_plain_cross_connect(env_t env, vlib_buffer_t& buffer) {
    plain_circuit_way way;
    if (!find_plain_circuit(env, buffer, way)) return std::nullopt;
    forward_circuit(env, buffer, way);
    return way.hw_index;
}

}  // namespace fwd
