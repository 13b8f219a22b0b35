#include "vek/plain/circuit.h"

namespace fwd {

namespace {

// The entries that a plain cross-connect's way reads, where they lie, and what follows from them.
struct plain_circuit_way {
    const uidb_ing_st* in;
    const uidb_ext_ing_st* in_tags;  // of the normal pipeline, those of a circuit in that changes them
    const xid_result_st* destination;
    u32 raw_dxid;
    u32 cast;  // the pair that each circuit counts the frame on
    plain_circuit_out out;
};

// Whether the circuit in asks no more of a frame of the normal pipeline than to change its tags, and those
// tags as the two stages would find them.
FWD_INLINE bool takes_normal_frame(env_view env, plain_circuit_way& way, u32 l2_hdr_len, i32& growth) {
    const uidb_ing_st& in = *way.in;
    way.in_tags = nullptr;
    if (env->baf[baf_f::port_bits_ext] || !env->baf[baf_f::line_status_up]) return false;
    if (in[ing_l2_f::feature_codepoint] == L2_ING_NO_FEATURES) return true;
    if (!is_tagging_circuit_ingress(in) || !in[ing_l2_f::vlan_ops]) return false;

    // The tags that it pushes or gives come with the extension, which the ingress stage reads as the frame
    // asks.
    way.in_tags =
        env->baf[baf_f::ext_req] ? table_entry_view<ING_UIDB_EXT_STR>(env->baf[baf_f::uidb_index]) : nullptr;
    if (!way.in_tags) return false;
    const tag_plan tags = plan_ingress_tags(env, in, *way.in_tags, env->pkt_start, l2_hdr_len);
    growth = tags.growth;
    return tags.works && is_l2_header_length(l2_hdr_len + growth);
}

// Whether the frame, just started, is a plain cross-connect all the way to its port.
template <circuit_entry Entry>
FWD_INLINE bool find_plain_circuit(env_view env, const vlib_buffer_t& buffer, plain_circuit_way& way) {
    const u32 l2_hdr_len = env->baf[baf_f::l3_offset], length = env->curr_pkt_len;
    way.in = table_entry_view<ING_UIDB_STR>(env->baf[baf_f::uidb_index]);
    if (!way.in || env->baf[baf_f::frame_type] != FRAME_TYPE_ETHERNET || (*way.in)[ing_l2_f::vpls] ||
        may_end_in_header(length, l2_hdr_len) || !is_l2_header_length(l2_hdr_len))
        return false;
    i32 growth = 0;  // of the header, by the tags changed on the way in
    if constexpr (Entry == circuit_entry::normal)
        if (!takes_normal_frame(env, way, l2_hdr_len, growth)) return false;
    way.cast = cast_class(header_at<ether_hdr>(env->pkt_start).dst);

    // The destination, a circuit of this card: neither a pseudowire nor a bundle.
    way.raw_dxid = (*way.in)[ing_l2_f::xid];
    way.destination =
        way.raw_dxid ? table_entry_view<XID_STR>(xid_t::of(way.raw_dxid).table_index()) : nullptr;
    if (!way.destination) return false;
    const xid_result_st& destination = *way.destination;
    const bool global = xid_t::of(way.raw_dxid)[xid_t::global];
    if (!destination[xid_f::valid] || (global && any_set(destination, xid_f::pw, xid_f::link_bundle)) ||
        is_remote_circuit(destination) || destination[xid_f::unbound] || destination[xid_f::egr_stp_blocked])
        return false;
    if (l3_type_of(load_be<u16>(env->pkt_start + l2_hdr_len - sizeof(be16))) == bufhdr_l3_type_other_e)
        return false;

    // Its interface and port, which ask nothing of the frame (of the normal pipeline, but to change its
    // tags) as the egress stage finds it.
    const u32 uidb_index = destination[xid_f::info::local::uidb_index];
    if constexpr (Entry == circuit_entry::racetrack) {
        return find_plain_circuit_out(env, buffer, uidb_index, way.out);
    } else {
        const u8* const crossing = env->pkt_start - growth;
        return find_plain_circuit_out<true>(env, buffer, uidb_index, way.out, crossing) &&
               (!way.out.tags || plan_egress_tags(env, *way.out.out, crossing, l2_hdr_len + growth).works);
    }
}

// What both stages do to the frame and count, as they do it.
template <circuit_entry Entry>
FWD_INLINE void forward_circuit(env_t env, vlib_buffer_t& buffer, const plain_circuit_way& way) {
    const u32 length = env->curr_pkt_len;

    // Ingress: the class of service from the outer tag, which the fabric header carries; the circuit in;
    // its tags.
    env->l2_hdr_len = env->baf[baf_f::l3_offset];
    env->l2_frame_len = length;
    init_internal_qos_l2_ing(env, env->l2_hdr_len != sizeof(ether_hdr));
    count_pair(env, (*way.in)[uidb_ing_st::stats_p] + way.cast, length);
    constexpr bool tags = Entry == circuit_entry::normal;
    if (tags && way.in_tags) l2_ing_vlan_ops(env, *way.in, *way.in_tags);  // which the way has found to work

    // Egress: the class as the fabric header gave it; the circuit out, its tags, its queue and its pair.
    send_by_plain_circuit<tags>(env, buffer, way.out, l2_exit::cross_connect, way.raw_dxid, way.cast);
}

template <circuit_entry Entry>
FWD_INLINE u32 forward(env_t env, vlib_buffer_t& buffer) {
    return forward_plainly<plain_circuit_way, find_plain_circuit<Entry>, forward_circuit<Entry>>(env, buffer);
}

}  // namespace

u32 forward_plain_cross_connect(env_t env, vlib_buffer_t& buffer) {
    return forward<circuit_entry::racetrack>(env, buffer);
}

u32 forward_plain_retagged_cross_connect(env_t env, vlib_buffer_t& buffer) {
    return forward<circuit_entry::normal>(env, buffer);
}

}  // namespace fwd
