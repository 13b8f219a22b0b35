#include "vek/plain/bridge.h"

#include "dplane/l2/bridge/known.h"
#include "vek/plain/circuit.h"

namespace fwd {

namespace {

// The entries that a plain bridged frame's way reads, where they lie, and what follows from them.
struct plain_bridge_way {
    const uidb_ing_st* in;
    u32 raw_dxid;
    plain_circuit_out out;
};

// A port's record as the bridging step reads it, if it is valid and has no spanning-tree instance to look up
// first.
FWD_INLINE const xid_result_st* plain_bridge_port(u32 raw_xid) {
    const xid_result_st* const port = table_entry<XID_STR>(xid_t::of(raw_xid).table_index());
    return port && (*port)[xid_f::valid] && !(*port)[xid_f::msti_enabled] ? port : nullptr;
}

// Whether the frame, just started, is plainly bridged all the way to its port.
FWD_INLINE bool find_plain_bridged(env_view env, const vlib_buffer_t& buffer, plain_bridge_way& way) {
    const u32 l2_hdr_len = env->baf[baf_f::l3_offset], length = env->curr_pkt_len;
    way.in = table_entry_view<ING_UIDB_STR>(env->baf[baf_f::uidb_index]);
    if (!way.in || env->baf[baf_f::frame_type] != FRAME_TYPE_ETHERNET || !(*way.in)[ing_l2_f::vpls] ||
        snoops(*way.in) || may_end_in_header(length, l2_hdr_len) || !is_l2_header_length(l2_hdr_len))
        return false;
    const ether_hdr& eth = header_at<ether_hdr>(env->pkt_start);
    if (is_group_mac(eth.dst) || is_group_mac(eth.src) ||
        l3_type_of(load_be<u16>(env->pkt_start + l2_hdr_len - sizeof(be16))) == bufhdr_l3_type_other_e)
        return false;

    // The port it came by, and the domain.
    const u32 raw_sxid = (*way.in)[ing_l2_f::xid], bd_id = (*way.in)[ing_l2_f::bd_id];
    const xid_result_st* const from = plain_bridge_port(raw_sxid);
    const bridge_domain_results_st* const bd = table_entry_view<BD_STR>(bd_id);
    if (!from || any_set(*from, xid_f::unbound, xid_f::ing_stp_blocked, xid_f::learn_only) || !bd ||
        !(*bd)[bd_f::valid])
        return false;

    // The source, known here and fresh: the table is not to change.
    mac_search source = search_for(env, bd_id, eth.src, &vek_vnet_buffer_st::src_mac_hash);
    mac_search destination = search_for(env, bd_id, eth.dst, &vek_vnet_buffer_st::dst_mac_hash);
    const std::optional<l2_ufib_st> known = source.finish();
    if (is_refused_source(eth, known) || asks_to_learn(known, raw_sxid, *bd, *from)) return false;

    // The destination, a port of this card behind a unicast fabric header, neither outdated nor flushed.
    const std::optional<l2_ufib_st> entry = destination.finish();
    if (!entry || any_set(*entry, mac_f::bvi, mac_f::filter)) return false;
    way.raw_dxid = (*entry)[mac_f::xid];
    const xid_result_st* const to = plain_bridge_port(way.raw_dxid);
    if (!to || is_outdated(*entry, raw_sxid, *bd, *to) ||
        horizon_drop(*from, *to, {}, raw_sxid, way.raw_dxid) || way_to(*entry, *to) != known_way::fabric)
        return false;
    if (any_set(*to, xid_f::pw, xid_f::unbound, xid_f::egr_stp_blocked) || is_remote_circuit(*to) ||
        is_flushed_since(sent_learn_key(way.raw_dxid, *entry), *to))
        return false;

    // Its interface and port, which ask nothing of the frame.
    return find_plain_circuit_out(env, buffer, (*to)[xid_f::info::local::uidb_index], way.out);
}

// What both stages do to the frame and count, as they do it.
FWD_INLINE void forward_bridged(env_t env, vlib_buffer_t& buffer, const plain_bridge_way& way) {
    const u32 length = env->curr_pkt_len;
    const ether_hdr& eth = header_at<ether_hdr>(env->pkt_start);

    // Ingress: the class of service from the outer tag, which the fabric header carries; the circuit in.
    env->l2_hdr_len = env->baf[baf_f::l3_offset];
    env->l2_frame_len = length;
    init_internal_qos_l2_ing(env, is_vlan_tag(eth.type.value()));
    count_pair(env, (*way.in)[uidb_ing_st::stats_p] + cast_class(eth.dst), length);

    // Egress: the class as the fabric header gave it; the circuit out, its queue and its pair.
    send_by_plain_circuit(env, buffer, way.out, l2_exit::known_unicast, way.raw_dxid,
                          STATS_IF_LAYER2_UCAST_OUTPUT_CNT);
}

}  // namespace

u32 forward_plain_bridged(env_t env, vlib_buffer_t& buffer) {
    return forward_plainly<plain_bridge_way, find_plain_bridged, forward_bridged>(env, buffer);
}

}  // namespace fwd
