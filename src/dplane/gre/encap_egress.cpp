// A packet that leaves through a tunnel, at egress: it has met the tunnel's interface, and now gets the
// outer headers and follows the route to the far end.
#include "dplane/entries.h"
#include "dplane/family.h"
#include "dplane/gre/gre.h"
#include "dplane/ip/egress/chain.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ip/egress/second_half.h"
#include "dplane/mpls/egress/unicast.h"
#include "dplane/punt/ip.h"
#include "lookup/hash/search.h"
#include "npu/fabric.h"
#include "npu/label_stack.h"
#include "npu/tail.h"
#include "tables/tunnel/physical.h"
#include "wire/udp_ports.h"

namespace fwd {

namespace {

// ---- Meeting the tunnel

// BFD checks the TTL that its peer wrote, which the pop of a label must therefore not have changed.
template <class Header>
void restore_bfd_ttl(env_t env, Header& ip) {
    const auto* const udp = header_in<udp_hdr_st>(env->bytes_from(start_of(ip) + ip.header_length()));
    if (ip.protocol == IP_PROTO_UDP && udp && udp->dst_port == be16(UDP_PORT_BFD))
        ip.set_ttl(env->orig_ttl_or_hlim);
}

void ask_for_egress_pass(env_t env, bool over_ipv6) {
    env->multipass_param.entry_code = over_ipv6 ? GRE_V6_ENCAP_EGR : GRE_V4_ENCAP_EGR;
    env->multipass_param.bf = {};
}

// ---- The second pass

// The key of the receiving sub-interface replaces the tunnel's own.
FWD_INLINE func_rc_e take_interface_key(env_t env, gre_encap_egr_param_st& tunnel) {
    using f = fab_f::uni_ext;
    const fabric_hdr_st& fab = received_fabric_header(env);
    if (tunnel.ipinip || fab[fab_f::nph_type] != NPH_IP_UNICAST_EXT) return RC_SUCCESS;
    const f::subtype_e subtype = fab[f::nph_subtype];
    if (subtype != f::plain && subtype != f::keyed)
        return drop_packet(env, counter::nph_subtype_did_not_match_a_known_value);
    tunnel.key_present = true;
    tunnel.gre_key = subtype == f::keyed ? fab[f::ext_gre_key] : fab[f::gre_key];
    return RC_SUCCESS;
}

// The fabric header names the members of the payload's route, so those of the tunnel's come from the hash.
// CLNS has only the one route, and without a hash the control plane has chosen the bundle's member too;
// with one, that hash chooses the member, not what an earlier packet left in the state.
void choose_members_by_hash(env_t env, gre_encap_egr_param_st& tunnel) {
    env->l3_raw_hash = tunnel.hash;
    if (tunnel.payload_type == GRE_PAYLOAD_CLNS) {
        tunnel.use_lag_sel = tunnel.hash == 0;
        return;
    }
    env->flags.use_ps_raw_hash = true;
}

template <class Transport>
func_rc_e follow_transport_route(const egr_chain& chain, u16 vrf,
                                 const typename Transport::address& far_end) {
    const env_t env = chain.env;
    if (l3_egr_take_leaf<Transport>(chain, vrf, far_end)) return RC_PKT_DISPOSED;
    if (env->dst_leaf[leaf_f::vrf_fallb_or_srv6_vrfid] &&
        l3_egr_take_fallback_leaf<Transport>(chain, far_end))
        return RC_PKT_DISPOSED;
    if (env->dst_leaf[leaf_f::ifib_lookup])
        return punt_process_ip_egr_forus(env, header_at<typename Transport::header>(chain.l3_hdr));
    return l3_egr_follow_chain(chain);
}

// The local label of the path that the chain has chosen, if it is a labelled one.
FWD_INLINE std::optional<u32> transport_label(env_t env) {
    if (env->dst_leaf[leaf_f::fast_switch] && !env->dst_leaf[leaf_f::recursive]) return {};
    if (env->nrldi[nrldi_f::te_ip_frr_adj]) {
        const mpls_label_st of_tunnel = env->te_nh[te_nh_f::te_local_label];
        if (of_tunnel[mpls_label_st::eos]) return of_tunnel[mpls_label_st::label];
    }
    if (env->nrldi[nrldi_f::local_label_valid]) return env->nrldi[nrldi_f::local_label][mpls_label_st::label];
    return {};
}

// Moves the fabric header out of the way of `length` more bytes in front of what follows it.
FWD_INLINE func_rc_e make_room(env_t env, u32 length) {
    u8* const start = prepend(env, env->pkt_start, length);
    if (!start) return RC_PKT_DISPOSED;
    detail::move_header(start, {env->pkt_start.get(), fab_f::uni::layout.length});
    env->pkt_start = start;
    env->curr_pkt_len += length;
    return RC_SUCCESS;
}

// The outermost label is the path's local one, so the third pass sees the packet as if it came with that.
template <class Header>
void gre_encap_setup_gre_over_mpls(env_t env, Header& outer, u32 outer_length, u32 local_label) {
    if (!env->nrldi[nrldi_f::te_ip_frr_adj])  // that pass imposes all of the next hop's own
        for (const label_slot slot : {label_slot::igp2, label_slot::igp3}) l3_prep_invalid_label(env, slot);
    if (mpls_label_state(env) < slot_bit(label_slot::bgp))
        l3_prep_wr_label(env, env->flags.mpls_label_exist ? label_slot::bgp : label_slot::igp, local_label);
    if (make_room(env, impose_label_len(env))) return;
    u8* const top = write_label_stack(env, start_of(outer), outer.traffic_class() >> 5, outer.ttl, true);
    header_at<mpls_hdr_st>(top).set_label(local_label);

    multipass_param_t& next = env->multipass_param;
    next.entry_code = GRE_ENCAP_EGR_OVER_MPLS;
    next.gre_encap_egr.encap_len = impose_label_len(env) + outer_length;
    next.gre_encap_egr.raw_hash = env->l3_raw_hash;
    env->flags.do_multipass = true;
}

template <class Transport>
void encapsulate(env_t env, const gre_endpoints<Transport>& ends) {
    constexpr egr_pass pass = dplane_family<Transport>::gre_encap_pass;
    gre_encap_egr_param_st& tunnel = env->multipass_param.gre_encap_egr;
    if (check_gre_payload<Transport>(env, tunnel) || take_interface_key(env, tunnel)) return;
    choose_members_by_hash(env, tunnel);

    fabric_hdr_st& fab = received_fabric_header(env);
    plat_fab_hdr_init_internal_qos_egr(env, fab);
    env->l2_hdr_len = sizeof(ether_hdr);
    env->l2_frame_len = env->l2_hdr_len + tunnel.payload_length;
    if (follow_transport_route<Transport>({env, pass, place_in_buffer(env, tunnel.l3_offset), fab},
                                          tunnel.vrf_id, ends.dst))
        return;
    fab.set(fab_f::uni::vrf, tunnel.vrf_id);

    const std::optional<u32> label = transport_label(env);
    if (env->flags.gre_encap_egr || (!label && is_tunnel(env->tx_adj)))
        return void(drop_packet(env, Transport::gre_encap_is_over_another_gre_encap));
    env->flags.gre_encap_egr = true;

    const u32 outer_length = gre_encap_length<Transport>(tunnel);
    if (make_room(env, outer_length)) return;
    auto& outer = gre_encap_build_headers<Transport>(env, tunnel, ends);
    env->byte_count = outer_length + tunnel.payload_length;
    if (label) return gre_encap_setup_gre_over_mpls(env, outer, outer_length, *label);
    ip_egr_part2(env, pass, outer, env->byte_count);
}

}  // namespace

void read_gre_encap_egr(env_view env, const txadj_fields_st& adjacency, egr_pass pass, const u8* payload,
                        u32 length, u32 hash, gre_encap_egr_param_st& tunnel) {
    const gre_payload_e type = is_labelled(pass)        ? GRE_PAYLOAD_MPLS
                               : pass == egr_pass::ipv6 ? GRE_PAYLOAD_IPV6
                                                        : GRE_PAYLOAD_IPV4;
    read_gre_parameters(tunnel, adjacency);
    set_payload(env, tunnel, type, payload, length);
    tunnel.hash = hash;
}

u32 gre_encap_egr_hash(env_view env, const txadj_fields_st& adjacency) {
    const bool own_hash =
        !adjacency[txadj_f::gre_ipv6_transport] && env->flags.l2_flood && env->flags.use_ps_raw_hash;
    return own_hash ? env->l3_raw_hash : fabric_hdr_st::at(env.pkt_start())[fab_f::uni::raw_hash];
}

// Hot, though only the tunnel adjacency's exception calls it: judged cold, it was built for size, and took
// the tunnel's parameters through the stack by string instructions.
[[gnu::hot]] void gre_encap_egr(env_t env, egr_pass pass, u8* payload, u32 length) {
    gre_encap_egr_param_st& tunnel = env->multipass_param.gre_encap_egr;
    read_gre_encap_egr(env, env->tx_adj, pass, payload, length, gre_encap_egr_hash(env, env->tx_adj), tunnel);
    ask_for_egress_pass(env, env->tx_adj[txadj_f::gre_ipv6_transport]);
    env->flags.skip_xmit = true;

    if (!env->flags.mpls_to_ip) return;
    if (tunnel.payload_type == GRE_PAYLOAD_IPV4) restore_bfd_ttl(env, header_at<ipv4_hdr_st>(payload));
    if (tunnel.payload_type == GRE_PAYLOAD_IPV6) restore_bfd_ttl(env, header_at<ipv6_hdr_st>(payload));
}

void gre_encap_preroute(env_t env, const hvx_pit_entry_st& entry, u32 ifhandle, gre_payload_e type,
                        const u8* payload, u32 length) {
    using f = hvx_pit_entry_st::gre;
    gre_encap_egr_param_st& tunnel = env->multipass_param.gre_encap_egr = gre_parameters(entry);
    set_payload(env, tunnel, type, payload, length);
    tunnel.hash = received_fabric_header(env)[fab_f::uni::raw_hash];
    tunnel.preroute = true;

    if (entry[f::gre_ipv6_transport]) {
        using key_f = gre_ifh_proto_2_index_key_st;
        const auto* const found = hash_find<GRE_IFH2INDEX_STR>(
            key_f{}.set(key_f::pkttype, entry[f::gre_lookup_proto]).set(key_f::ifhandle, ifhandle));
        if (!found) return void(drop_packet(env, counter::gre_inject_ifhandle_to_index_hash_lookup_miss));
        tunnel.gre_encap_index = (*found)[gre_ifh_proto_2_index_table_st::gre_encap_index];
    }
    ask_for_egress_pass(env, entry[f::gre_ipv6_transport]);
    enable_tail_processing(env, tail_proc_multipass);
}

template <class Transport>
void gre_encap_second_pass_egr(env_t env) {
    if (const auto ends = endpoints_of<Transport>(env, env->multipass_param.gre_encap_egr))
        encapsulate(env, *ends);
    do_tail_processing(env, Transport::gre_encap_egress_pipeline);
}

#define INSTANCES(F) template void gre_encap_second_pass_egr<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

void gre_encap_third_pass_egr(env_t env) {
    const gre_encap_egr_param_st& tunnel = env->multipass_param.gre_encap_egr;
    env->l3_raw_hash = tunnel.raw_hash;
    u8* const top = place_in_buffer(env, tunnel.l3_offset) - tunnel.encap_len;
    mpls_egr_gre_over_mpls(env, header_at<mpls_hdr_st>(top), tunnel.payload_length + tunnel.encap_len);
    do_tail_processing(env, pipeline::mpls_egr);
}

void gre_encap_copy_egr(env_t env) {
    for (;;) {
        const multipass_entry_e pass = env->multipass_param.entry_code;
        if (pass != GRE_V4_ENCAP_EGR && pass != GRE_V6_ENCAP_EGR && pass != GRE_ENCAP_EGR_OVER_MPLS) return;
        env->flags.do_multipass = env->flags.mpls_label_exist = false;
        if (pass == GRE_ENCAP_EGR_OVER_MPLS)
            gre_encap_third_pass_egr(env);
        else if (pass == GRE_V6_ENCAP_EGR)
            gre_encap_second_pass_egr<ipv6_family>(env);
        else
            gre_encap_second_pass_egr<ipv4_family>(env);
        if (!env->flags.do_multipass) return;
    }
}

}  // namespace fwd
