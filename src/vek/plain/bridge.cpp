#include "vek/plain/bridge.h"

#include "dplane/l2/bridge/known.h"

namespace fwd {

namespace {

// A port's record as the bridging step reads it, if it is valid and has no spanning-tree instance to look up
// first.
FWD_INLINE const xid_result_st* plain_bridge_port(u32 raw_xid) {
    const xid_result_st* const port = table_entry<XID_STR>(xid_t::of(raw_xid).table_index());
    return port && (*port)[xid_f::valid] && !(*port)[xid_f::msti_enabled] ? port : nullptr;
}

// Whether the entries of the circuit in leave its frames plain: it bridges, snoops on none, and its port and
// domain let them through as they are.
FWD_INLINE bool find_plain_circuit_in(u32 uidb_index, plain_bridged_frames::circuit_in& way) {
    const uidb_ing_st* const in = table_entry_view<ING_UIDB_STR>(uidb_index);
    if (!in || !(*in)[ing_l2_f::vpls] || snoops(*in)) return false;
    way.raw_sxid = (*in)[ing_l2_f::xid];
    way.bd_id = (*in)[ing_l2_f::bd_id];
    way.from = plain_bridge_port(way.raw_sxid);
    way.bd = table_entry_view<BD_STR>(way.bd_id);
    if (!way.from || any_set(*way.from, xid_f::unbound, xid_f::ing_stp_blocked, xid_f::learn_only) ||
        !way.bd || !(*way.bd)[bd_f::valid])
        return false;
    way.in = in;
    return true;
}

// Whether the entries of the port out, a circuit of this card behind a unicast fabric header, leave the
// frames from `from` plain; its interface and port ask nothing of them.
FWD_INLINE bool find_plain_port_out(const plain_bridged_frames::circuit_in& from,
                                    plain_bridged_frames::port_out& way) {
    way.to = plain_bridge_port(way.raw_dxid);
    if (!way.to) return false;
    const xid_result_st& to = *way.to;
    if (any_set(to, xid_f::pw, xid_f::unbound, xid_f::egr_stp_blocked) || is_remote_circuit(to) ||
        horizon_drop(*from.from, to, {}, from.raw_sxid, way.raw_dxid))
        return false;
    way.out.uidb_index = to[xid_f::info::local::uidb_index];
    return find_plain_way_out_entries(way.out.uidb_index, circuit_way_out<>{}, way.out);
}

}  // namespace

void plain_bridged_frames::count_in(env_t env) {
    if (in_.in && in_.packets)
        count_pairs(env, (*in_.in)[uidb_ing_st::stats_p] + STATS_IF_LAYER2_UCAST_INPUT_CNT, in_.packets,
                    in_.bytes);
}

void plain_bridged_frames::count_out(env_t env) {
    if (!out_.plain || !out_.packets) return;
    count_pairs(env, (*out_.out.out)[uidb_egr_st::stats_p] + STATS_IF_LAYER2_UCAST_OUTPUT_CNT, out_.packets,
                out_.bytes);
    count_queue_sent(env, (*out_.out.port)[egress_port_st::dflt_q_stats_ptr], out_.packets, out_.bytes);
}

void plain_bridged_frames::count(env_t env) {
    count_in(env);
    count_out(env);
    in_.packets = out_.packets = 0;
}

void plain_bridged_frames::take_in(env_t env, u32 uidb_index) {
    count(env);
    in_ = {.uidb_index = uidb_index, .now = mac_clock()};
    out_ = {};  // its horizon was the circuit's before
    if (!find_plain_circuit_in(uidb_index, in_)) in_.in = nullptr;
}

void plain_bridged_frames::take_out(env_t env, u32 raw_dxid) {
    count_out(env);
    out_ = {.raw_dxid = raw_dxid};
    out_.plain = in_.in && find_plain_port_out(in_, out_);
}

// Whether the frame, just started, is plainly bridged all the way to its port; what it asks of the entries
// apart from its addresses' is asked once for the frames that share them.
u32 plain_bridged_frames::forward(env_t env, vlib_buffer_t& buffer) {
    const u32 uidb_index = env->baf[baf_f::uidb_index];
    if (in_.uidb_index != uidb_index) [[unlikely]]
        take_in(env, uidb_index);
    const u32 l2_hdr_len = env->baf[baf_f::l3_offset], length = env->curr_pkt_len;
    if (!in_.in || env->baf[baf_f::frame_type] != FRAME_TYPE_ETHERNET ||
        may_end_in_header(length, l2_hdr_len) || !is_l2_header_length(l2_hdr_len))
        return not_forwarded;
    const ether_hdr& eth = header_at<ether_hdr>(env->pkt_start);
    if (is_group_mac(eth.dst) || is_group_mac(eth.src) ||
        l3_type_of(load_be<u16>(env->pkt_start + l2_hdr_len - sizeof(be16))) == bufhdr_l3_type_other_e)
        return not_forwarded;

    // The source, known here and fresh: the table is not to change.
    const bridge_domain_results_st& bd = *in_.bd;
    mac_search source = search_for(env, in_.bd_id, eth.src, &vek_vnet_buffer_st::src_mac_entry);
    mac_search destination = search_for(env, in_.bd_id, eth.dst, &vek_vnet_buffer_st::dst_mac_entry);
    const std::optional<l2_ufib_st> known = source.finish();
    if (is_refused_source(eth, known) || asks_to_learn(known, in_.raw_sxid, bd, *in_.from, in_.now))
        return not_forwarded;

    // The destination, behind the port out, neither outdated nor flushed.
    const std::optional<l2_ufib_st> entry = destination.finish();
    if (!entry || any_set(*entry, mac_f::bvi, mac_f::filter)) return not_forwarded;
    const u32 raw_dxid = (*entry)[mac_f::xid];
    if (out_.raw_dxid != raw_dxid) [[unlikely]]
        take_out(env, raw_dxid);
    if (!out_.plain || is_outdated(*entry, in_.raw_sxid, bd, *out_.to) ||
        way_to(*entry, *out_.to) != known_way::fabric ||
        is_flushed_since(sent_learn_key(raw_dxid, *entry), *out_.to) ||
        !plain_way_out_takes(env_view(env), std::as_const(buffer), env->pkt_start,
                             circuit_way_out<>::room(*out_.out.out), out_.out))
        return not_forwarded;

    // Ingress: the class of service from the outer tag, which the fabric header carries; the circuit in.
    env->l2_hdr_len = l2_hdr_len;
    env->l2_frame_len = length;
    init_internal_qos_l2_ing(env, is_vlan_tag(eth.type.value()));
    in_.packets += 1;
    in_.bytes += length;

    // Egress: the class as the fabric header gave it; the circuit out, its queue and its pair.
    send_by_plain_circuit<false, false>(env, buffer, out_.out, l2_exit::known_unicast, raw_dxid,
                                        STATS_IF_LAYER2_UCAST_OUTPUT_CNT);
    out_.packets += 1;
    out_.bytes += length;
    return out_.out.hw_index;
}

}  // namespace fwd
