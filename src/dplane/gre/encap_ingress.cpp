// A route that leads into a tunnel, at ingress. The egress stage writes the outer headers, so this only
// finds out where the tunnel leaves the router.
#include "dplane/entries.h"
#include "dplane/gre/gre.h"
#include "dplane/ip/ingress/chain.h"
#include "dplane/ip/ingress/send.h"
#include "dplane/mpls/hash.h"
#include "npu/flow_hash.h"
#include "npu/route.h"
#include "npu/tail.h"

namespace fwd {

namespace {

using uni_f = fab_f::uni;
using ext_f = fab_f::uni_ext;

gre_payload_e payload_type_of(env_t env) {
    const ing_fwd_thread_st thread = env->ing_fwd_thread_bits;
    if (env->flags.mpls_label_exist || thread.mpls) return GRE_PAYLOAD_MPLS;
    return thread.ipv6 ? GRE_PAYLOAD_IPV6 : GRE_PAYLOAD_IPV4;
}

bool came_from_fabric(env_t env) { return env->metadata().dst_format == DST_FORMAT_FABRIC; }

// A sub-interface may have a key of its own, under which its IPv4 packets enter any tunnel.
bool has_interface_key(env_t env, bool over_ipv6) {
    return env->ing_fwd_thread_bits.ipv4 && !env->inject_flags.injected_pkt &&
           env->ing_uidb[ing_l3_f::sub_gre_multikey_en] && (over_ipv6 || !came_from_fabric(env));
}

struct tunnel_payload {
    u8* start;
    u32 length;
    u32 hash;
};

template <class Header>
tunnel_payload ip_payload(env_t env, u8* start, u32 ifhandle) {
    const Header* const ip = header_in<Header>(env->bytes_from(start));
    if (!ip) return {start, 0, 0};
    return {start, std::min<u32>(ip->packet_length(), env->length_from(start)),
            hash_lb(env, *ip, env->global_uidb_reg.router_id, ifhandle)};
}

FWD_INLINE tunnel_payload find_payload(env_t env) {
    const l3_ucst_nph_bkup_st& saved = env->multipass_param.nph_bkup;
    u8* const start = env->network_start = place_in_buffer(env, saved.l3_offset);
    switch (env->multipass_param.gre_encap_ing.payload_type) {
    case GRE_PAYLOAD_IPV4: return ip_payload<ipv4_hdr_st>(env, start, saved.input_ifhandle);
    case GRE_PAYLOAD_IPV6: return ip_payload<ipv6_hdr_st>(env, start, saved.input_ifhandle);
    default:
        return {start, saved.l3_size,
                hash_lb_mpls(env, start, saved.input_ifhandle, env->global_uidb_reg.router_id)};
    }
}

// ---- The route to the far end

template <class Transport>
func_rc_e find_transport_leaf(env_t env, const gre_encap_ing_param_st& tunnel) {
    typename Transport::address destination;
    if constexpr (Transport::is_v6) {
        const auto ends = read_gre_encap_entry(env, tunnel.gre_encap_index);
        if (!ends) return RC_PKT_DISPOSED;
        destination = ends->dst;
    } else {
        destination = tunnel.dst_ip;
    }
    // The memo keeps the payload's route, which the egress stage follows first, and then the far end's.
    const u32 leaf_index = walk_prefix_tree<Transport>(tunnel.tunnel_vrf, destination);
    if (!leaf_index) return drop_packet(env, Transport::gre_no_match_on_prefix_lookup);
    remember_in_source_slot<Transport>(env, tunnel.tunnel_vrf, destination, leaf_index);
    read_dst_leaf(env, leaf_index);
    return RC_SUCCESS;
}

// There is no outer header yet, so it is the payload that is punted or dropped, as one of its own kind.
FWD_COLD func_rc_e refuse_payload(ing_chain chain, func_rc_e rc) {
    const u8 type = chain.env->multipass_param.gre_encap_ing.payload_type;
    chain.thread.ipv4 = type == GRE_PAYLOAD_IPV4;
    chain.thread.ipv6 = type == GRE_PAYLOAD_IPV6;
    chain.thread.mpls = type == GRE_PAYLOAD_MPLS;
    if (chain.thread.mpls && rc == RC_PKT_PUNT) {  // its labels may lie over the received Layer 2 header
        const ing_fwd_punt why = chain.env->ing_fwd_punt_bits;
        const bool wanted = why == ing_fwd_punt::rx_punt || why == ing_fwd_punt::rp_destined;
        rc = l3_ing_exception(chain, wanted ? ing_fwd_punt::rx_drop : why);
    }
    return l3_ing_process_punt_drop(chain, rc);
}

template <class Transport>
func_rc_e follow_transport_route(env_t env, const tunnel_payload& payload) {
    env->fabric_rewrite().set(fab_f::buffhdr, 0).set(fab_f::cos, default_fab_cos);
    const ing_chain chain =
        start_ing_chain(env, ing_thread::gre_encap<Transport>, payload.start, payload.hash);
    const func_rc_e rc = l3_ing_process_ip_fwd_chain_common(chain);
    return rc == RC_SUCCESS ? rc : refuse_payload(chain, rc);
}

// ---- The fabric header

// The egress stage routes the payload once more, and must come to the same tunnel.
void plat_restore_l3_ucast_nph(env_t env, const l3_ucst_nph_bkup_st& saved, u32 hash) {
    fabric_hdr_st& fab = env->fabric_rewrite();
    const auto type = nph_type_e(saved.pkt_type);
    fab.set(fab_f::nph_type, type).set(uni_f::raw_hash, hash).set(fab_f::rbh, hash_get_fab_rbh_bits(hash));
    if (type == NPH_MPLS)
        fab.set(uni_f::flags, saved.flags).set(fab_f::qos_info, env->internal_qos_info.info16);
    else if (type == NPH_IPV4_UNICAST || type == NPH_IPV6_UNICAST)
        fab.set(uni_f::vrf, saved.vrf);
    else
        return;
    fab.set(uni_f::input_if_handle, saved.input_ifhandle)
        .set(uni_f::nrldim, saved.nrldim)
        .set(uni_f::rldim, saved.rldim);
}

bytes_view write_keyed_header(env_t env, u32 key, bool abf) {
    fabric_hdr_st& fab = env->fabric_rewrite();
    const fabric_layout layout = abf ? ext_f::keyed_layout : ext_f::layout;
    std::fill(fab.bytes + uni_f::layout.length, fab.bytes + layout.length, 0);
    fab.set(fab_f::nph_type, NPH_IP_UNICAST_EXT).set(fab_f::nph_length, layout.nph_length);
    if (abf)
        fab.set(ext_f::nph_subtype, ext_f::keyed)
            .set(ext_f::abf_vrf, env->abf.vrf_id)
            .set(ext_f::ipv4_nh_addr, env->abf.ipv4_nh)
            .set(ext_f::ext_gre_key, byteswap(key));
    else
        fab.set(ext_f::nph_subtype, ext_f::plain).set(ext_f::gre_key, byteswap(key));
    return fabric_bytes(fab, layout);
}

// With the next hop of a policy and the key of a sub-interface, where the packet has them.
FWD_INLINE bytes_view extend_header(env_t env, const gre_encap_ing_param_st& tunnel, bool abf) {
    const bool ipv4 = tunnel.payload_type == GRE_PAYLOAD_IPV4;
    if (ipv4 && tunnel.gre_multikey_en) return write_keyed_header(env, tunnel.gre_multikey, abf);
    if (abf && tunnel.payload_type != GRE_PAYLOAD_MPLS)
        return ipv4 ? write_abf_header<ipv4_family>(env) : write_abf_header<ipv6_family>(env);
    return fabric_bytes(env->fabric_rewrite(), uni_f::layout);
}

// ---- Where the egress stage would not meet the tunnel

// The outer packet goes on in place of the payload, with the members that were chosen for it.
template <class Transport>
FWD_COLD func_rc_e encapsulate_at_ingress(env_t env, const tunnel_payload& payload, transmit_st& frame) {
    multipass_param_t& pass = env->multipass_param;
    if (!read_entry<TX_ADJ_STR>(pass.gre_encap_ing.tx_adj_ptr, env->tx_adj)) return drop_invalid_entry(env);
    gre_encap_egr_param_st tunnel = gre_parameters(env->tx_adj);
    set_payload(env, tunnel, gre_payload_e(pass.gre_encap_ing.payload_type), payload.start, payload.length);
    const u32 outer_length = gre_encap_length<Transport>(tunnel);
    const auto ends = endpoints_of<Transport>(env, tunnel);
    if (!ends || check_gre_payload<Transport>(env, tunnel) || !prepend(env, payload.start, outer_length))
        return RC_PKT_DISPOSED;

    u8* const outer = start_of(gre_encap_build_headers<Transport>(env, tunnel, *ends));
    env->fabric_rewrite()
        .set(fab_f::nph_type, Transport::nph_unicast)
        .set(fab_f::qos_info, env->internal_qos_info.info16)
        .set(uni_f::vrf, pass.gre_encap_ing.tunnel_vrf);
    frame = unicast_frame(env, outer, outer_length + payload.length);
    pass.nph_bkup.l3_offset = offset_in_buffer(env, outer);
    pass.nph_bkup.l3_size = frame.payload_len;
    return RC_SUCCESS;
}

// Unless a chain has asked for another pass first.
FWD_INLINE void send_across_fabric(env_t env, const transmit_st& frame) {
    if (env->flags.skip_xmit)
        leave_for_next_pass(env, env->fabric_rewrite());
    else
        transmit(env, frame, DISP_TO_FAB);
}

template <class Transport>
void send_towards_far_end(env_t env) {
    // A chain that asks for another pass writes over the last two.
    const gre_encap_ing_param_st& tunnel = env->multipass_param.gre_encap_ing;
    const l3_ucst_nph_bkup_st saved = env->multipass_param.nph_bkup;
    const bool abf = env->multipass_param.bf.abf;

    if (!Transport::is_v6 && came_from_fabric(env))
        count(env, counter::gre_ipv4_encap_ingress_code_on_fabric_pkt);
    else
        read_entry<ING_UIDB_STR>(env->baf[baf_f::uidb_index], env->ing_uidb);

    const tunnel_payload payload = find_payload(env);
    if (payload.length == 0 && tunnel.payload_type == GRE_PAYLOAD_IPV4)
        return void(drop_packet(env, counter::ipv4_invalid_length_in_ingress));
    if (find_transport_leaf<Transport>(env, tunnel) || follow_transport_route<Transport>(env, payload))
        return;

    // A pseudowire that is tied to the tunnel has no label to be routed by; a bridge domain is entered from
    // here.
    const bool preferred_path = !Transport::is_v6 && tunnel.preferred_path;
    if (preferred_path || (!env->flags.nrldi_invalid && env->nrldi[nrldi_f::bvi])) {
        if (!Transport::is_v6)
            count(env, preferred_path ? counter::gre_ipv4_encap_header_built_on_ing_for_pref_path
                                      : counter::gre_ipv4_encap_header_built_on_ingress_for_bvi);
        transmit_st frame;
        if (encapsulate_at_ingress<Transport>(env, payload, frame)) return;
        return send_across_fabric(env, frame);
    }
    // Built where it is sent: a frame whose address a call had taken was put together on the stack and
    // copied there, and read back whole before its small stores had reached the cache.
    plat_restore_l3_ucast_nph(env, saved, payload.hash);
    send_across_fabric(env, {extend_header(env, tunnel, abf), {}, payload.start, payload.length});
}

}  // namespace

// The pass is armed only when this one ends, so that a packet which is punted meanwhile enters no tunnel.
void gre_encap_ing(env_t env) {
    const rxadj_fields_st& adjacency = env->rx_adj;
    const bool over_ipv6 = adjacency[rxadj_f::gre_ipv6_transport];
    multipass_param_t& next = env->multipass_param;
    next.entry_code = over_ipv6 ? GRE_V6_ENCAP_FROM_ING : GRE_V4_ENCAP_FROM_ING;
    next.bf = {.store_nph = true, .store_l3_info = true, .abf = env->flags.abf};
    next.nph_bkup.l3_offset = offset_in_buffer(env, env->ing_l3_hdr);
    next.nph_bkup.l3_size = env->length_from(env->ing_l3_hdr);
    next.gre_encap_ing = {.dst_ip = std::bit_cast<ipv4_addr_t>(adjacency[rxadj_f::gre::ip_dst]),
                          .gre_encap_index = adjacency[rxadj_f::gre::gre_encap_index],
                          .gre_multikey = env->ing_uidb_ext[ing_ext_l3_f::gre_multi_key],
                          .tx_adj_ptr = env->nrldi[nrldi_f::non_te::tx_adj_ptr],
                          .tunnel_vrf = adjacency[rxadj_f::gre::vrf_id],
                          .payload_type = payload_type_of(env),
                          .gre_multikey_en = has_interface_key(env, over_ipv6),
                          .preferred_path = env->flags2.xid_no_local_label};
    env->flags.skip_xmit = true;
}

template <class Transport>
void gre_encap_second_pass_ing(env_t env) {
    send_towards_far_end<Transport>(env);
    do_tail_processing(env, Transport::gre_encap_ingress_pipeline);
}

#define INSTANCES(F) template void gre_encap_second_pass_ing<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
