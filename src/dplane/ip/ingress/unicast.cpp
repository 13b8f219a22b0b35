// The ingress pipeline of a routed packet: one body, of which each way in runs what its row says.
#include "dplane/ip/ingress/unicast.h"

#include "dplane/callouts/for_us.h"
#include "dplane/callouts/ip_ingress.h"
#include "dplane/entries.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/ip/ingress/send.h"
#include "dplane/ip_sanity.h"
#include "dplane/ipfeatures/dns_connector.h"
#include "dplane/lpts/for_us.h"
#include "dplane/punt/ip.h"
#include "npu/cast_class.h"
#include "npu/flow_hash.h"
#include "npu/tail.h"
#include "wire/udp_ports.h"

namespace fwd {

namespace {

struct ip_ing_entry {
    bool racetrack;  // the input node has seen that nothing below applies to the packet or its interface
    bool unchecked;  // it has seen nothing
    bool global_features;
    bool bfd_over_bundle;
    bool gre_decap;
    ip_ing_path path;
};

template <class Family, unsigned Point>
FWD_INLINE bool features_take_packet(env_t env, ip_ing_entry entry, u8 code) {
    return !entry.racetrack && feature_callout_ip_ing<Family, Point>(
                                   env, code, entry.path == ip_ing_path::bvi) == FEATURE_RC_PKT_DISPOSED;
}

// ---- Taking the packet in

template <class Family>
FWD_INLINE void count_input(env_t env, ip_ing_entry entry, const typename Family::header& ip) {
    u32 frames = STATS_IF_LAYER2_UCAST_INPUT_CNT;
    u32 packets = Family::unicast_input_stat;
    if (entry.unchecked) {
        frames = cast_class(header_at<ether_hdr>(env->pkt_start).dst);
        if (Family::is_v6 && is_multicast(ip.dst)) packets = STATS_IF_PROTO_IPV6_MCST_INPUT_CNT;
    }
    count_ip_input(env, env->ing_uidb, frames, packets, env->curr_pkt_len, env->l2_hdr_len);
}

// A jumbogram cannot be parsed, but is known to have options.
FWD_INLINE func_rc_e parse_extension_headers(env_t env, const ipv6_hdr_st& ip) {
    if (ipv6_ext_hdr_parse(env, ip) == RC_SUCCESS) [[likely]]
        return RC_SUCCESS;
    if (!ip.is_jumbogram())
        return early_drop_packet_ing(env, ing_protocol::ipv6, counter::ipv6_ingress_length_error,
                                     NF_DROP_REASON_BAD_TOTAL_LENGTH);
    env->ipv6_eh_flags.hop = true;
    return RC_SUCCESS;
}

// No access list or policer may cut the router off from its neighbours.
void exempt_from_classification(uidb_ing_st& interface) {
    using f = ipv6_family::ing;
    interface.set(ing_l3_f::qos_en, 0).set(f::acl_en, 0).set(f::meta_acl_ena, 0);
    interface.set(f::feature_codepoint, IPV6_ING_FEATURES_UNKNOWN);
}

// The ingress header's marks are those of the port, and do not say which extensions a tunnel has.
void read_tunnel_interface(env_t env) {
    const u16 uidb_index = env->multipass_param.gre_decap.gre_uidb_index;
    read_entry<ING_UIDB_STR>(uidb_index, env->ing_uidb);
    read_entry<FAST_ING_UIDB_EXT_STR>(uidb_index, env->ing_uidb_fast_ext);
    read_entry<ING_UIDB_EXT_STR>(uidb_index, env->ing_uidb_ext);
}

template <class Family>
FWD_INLINE func_rc_e take_in(env_t env, ip_ing_entry entry) {
    if (!entry.gre_decap) env->l2_hdr_len = env->baf[baf_f::l3_offset];
    env->network_start = env->pkt_start + env->l2_hdr_len;
    auto& ip = ip_header<Family>(env);
    if (entry.gre_decap)
        read_tunnel_interface(env);
    else
        read_entry<ING_UIDB_STR>(env->baf[baf_f::uidb_index], env->ing_uidb);
    if (entry.path == ip_ing_path::main) init_internal_qos_ing(env, ip.traffic_class());

    save_arrival_ttl(env, ip);
    if (entry.racetrack || ip.ttl != 0) ip.decrement_ttl();
    if (entry.unchecked && ip_sanity(env, ip)) return RC_PKT_DISPOSED;
    count_input<Family>(env, entry, ip);

    if constexpr (Family::is_v6) {
        if (entry.unchecked && is_link_local(ip.dst)) exempt_from_classification(env->ing_uidb);
        if (!entry.racetrack) return parse_extension_headers(env, ip);
    }
    return RC_SUCCESS;
}

// ---- Routing it

// The answer that a tunnel's keepalive holds goes back the way the keepalive came, before all other traffic.
FWD_INLINE u16 choose_vrf(env_t env, ip_ing_entry entry) {
    const gre_decap_param_st& tunnel = env->multipass_param.gre_decap;
    if (entry.racetrack) return 0;
    if (!entry.gre_decap || !tunnel.nested_gre_ka) return env->ing_uidb[ing_l3_f::table_id];
    env->inject_flags.critical_inject = true;
    return tunnel.transport_vrf_id;
}

// A BFD echo on a bundle says by its source port which member it is to go back on.
template <class Header>
FWD_INLINE u32 flow_hash(env_t env, ip_ing_entry entry, const Header& ip, u32 ifhandle) {
    constexpr u16 first_member_port = 192;
    if (entry.bfd_over_bundle) {
        const auto* const udp = header_in<udp_hdr_st>(env->bytes_from(start_of(ip) + ip.header_length()));
        if (udp && udp->dst_port == be16(UDP_PORT_BFD_ECHO))
            return u8(udp->src_port.value() - first_member_port);
    }
    return hash_lb(env, ip, env->global_uidb_reg.router_id, ifhandle);
}

template <class Header>
FWD_INLINE func_rc_e require_leaf(env_t env, ip_ing_entry entry, Header& ip) {
    if constexpr (family_of<Header>::is_v6)
        if (!entry.racetrack && is_link_local(ip.dst)) return RC_SUCCESS;
    if (has_route(env)) [[likely]]
        return RC_SUCCESS;
    return ip_ing_no_route(env, ip);
}

template <class Header>
[[gnu::noinline]] func_rc_e ip_ing_handle_leaf_exception(env_t env, Header& ip, ip_ing_path path) {
    if (env->dst_leaf[leaf_f::srv6_func_valid]) {
        if (path == ip_ing_path::bvi) return l3_ing_drop(env, counter::srv6_supported_on_bvi_interface);
        if (srv6_ing_process_part1(env, ip)) return RC_PKT_DISPOSED;
    }
    if (ip_ing_resolve_leaf(env, ip)) return RC_PKT_DISPOSED;

    const bool tunnelled =
        ip.protocol == IP_PROTO_GRE || ip.protocol == IP_PROTO_IPV4 || ip.protocol == IP_PROTO_IPV6;
    if (env->flags.for_us && tunnelled) env->flags.ing_gre_decap_egr_pri = true;
    return RC_SUCCESS;
}

template <class Header>
FWD_INLINE func_rc_e follow_leaf(env_t env, ip_ing_entry entry, Header& ip) {
    if (env->dst_leaf->has_exception()) [[unlikely]] {
        if (ip_ing_handle_leaf_exception(env, ip, entry.path)) return RC_PKT_DISPOSED;
        if (env->flags.for_us || env->flags.srv6_thread) return RC_SUCCESS;
    }
    return l3_ing_walk_chain(
        start_ing_chain(env, ing_thread::unicast<family_of<Header>>, start_of(ip), env->l3_raw_hash));
}

// ---- What the router keeps for itself, in this order: so a packet for it needs no TTL to spare

template <class Header>
FWD_COLD func_rc_e punt_for_options(env_t env, Header& ip) {
    if (family_of<Header>::is_v6 && env->flags.for_us && srv6_ing_srh_security_check(env))
        return RC_PKT_DISPOSED;
    srv6_ing_restore_pkt_state_punt(env);
    return punt_process_ip_ing_options(env, ip);
}

template <class Header>
FWD_COLD func_rc_e punt_for(env_t env, Header& ip, const ing_punt_row& cause) {
    srv6_ing_restore_pkt_state_punt(env);
    return punt_process_ip_ing(env, ip, cause);
}

template <class Header>
FWD_INLINE func_rc_e punt_unless_transit(env_t env, ip_ing_entry entry, Header& ip, u32 ifhandle, u16 vrf) {
    if (entry.gre_decap && env->flags.for_us)
        return feature_callout_gre_decap_ing_forus(env, ip) ? RC_PKT_DISPOSED : RC_SUCCESS;
    if (!entry.racetrack && must_read_options(env, ip)) [[unlikely]]
        return punt_for_options(env, ip);
    if (env->flags.for_us) [[unlikely]]
        if (feature_callout_ip_ing_forus(env, ip, ifhandle, vrf, entry.bfd_over_bundle) ==
            FEATURE_RC_PKT_DISPOSED)
            return RC_PKT_DISPOSED;
    if (entry.racetrack) return RC_SUCCESS;

    if constexpr (family_of<Header>::is_v6)
        if (is_link_local(ip.src)) [[unlikely]]
            return punt_for(env, ip, ing_punt::ll_sip);
    if (env->orig_ttl_or_hlim < 2) [[unlikely]]
        return punt_for(env, ip, ing_punt::ttl_one);
    return RC_SUCCESS;
}

// ---- The pipeline

template <class Family>
FWD_INLINE void forward(env_t env, ip_ing_entry entry) {
    if (take_in<Family>(env, entry)) return;
    const uidb_ing_st& interface = env->ing_uidb;
    const u16 vrf = choose_vrf(env, entry);
    const u32 ifhandle = interface[ing_l3_f::uidb_ifhandle];
    const u8 code = interface[Family::ing::feature_codepoint];

    auto* ip = &ip_header<Family>(env);
    find_dst_leaf(env, *ip, vrf);
    if (!entry.racetrack && interface[Family::ing::src_lkup_en]) find_src_leaf(env, *ip, vrf);
    if (features_take_packet<Family, 2>(env, entry, code)) return;

    const bool by_marks = !entry.racetrack && !entry.gre_decap;
    if (by_marks) l3_ing_lookup_extra_uidb(env);
    env->l3_raw_hash = flow_hash(env, entry, *ip, ifhandle);
    if (!Family::is_v6 && by_marks && env->baf[baf_f::mark_l3::read_bng_uidb_ext]) [[unlikely]] {
        process_bng_dns_connector(env);
        ip = &ip_header<Family>(env);
    }
    if (features_take_packet<Family, 3>(env, entry, code)) return;

    if (entry.global_features) ip_ing_global_features_1<Family>(env);
    if constexpr (Family::is_v6)
        if (!entry.racetrack && is_link_local(ip->dst) && ipv6_ing_ll(env, *ip)) return;
    if (features_take_packet<Family, 4>(env, entry, code)) return;

    if (require_leaf(env, entry, *ip)) return;
    if (entry.global_features) li_set_pkt_li_flag(env);
    fabric_hdr_st& fab = plat_fab_hdr_write_ip_uni_part_1(env, vrf, ifhandle);
    if (follow_leaf(env, entry, *ip)) return;
    if (features_take_packet<Family, 5>(env, entry, code)) return;

    plat_fab_hdr_write_qos_info(env, fab);
    if (punt_unless_transit(env, entry, *ip, ifhandle, vrf)) return;
    ip_ing_send(env, *ip);
}

template <class Family>
FWD_INLINE void run(env_t env, ip_ing_entry entry) {
    forward<Family>(env, entry);
    constexpr pipeline inner = Family::gre_inner_ingress_pipeline;
    do_tail_processing(env, entry.gre_decap ? inner : Family::ingress_pipeline);
}

// The ways in that are rare share one instance.
template <class Family>
[[gnu::noinline]] void run_general(env_t env, ip_ing_entry entry) {
    entry.racetrack = false;
    run<Family>(env, entry);
}

}  // namespace

template <class Family>
void ip_ing_racetrack(env_t env) {
    run<Family>(env, {.racetrack = true});
}

template <class Family>
void ip_ing_perf(env_t env, bool global_feature_enabled) {
    run<Family>(env, {.global_features = global_feature_enabled});
}

template <class Family>
void ip_ing_nonperf(env_t env, ip_ing_path path) {
    run_general<Family>(env, {.unchecked = true, .global_features = true, .path = path});
}

template <class Family>
void ip_ing_from_tunnel(env_t env) {
    run_general<Family>(env, {.unchecked = true, .gre_decap = true});
}

template <class Family>
void ip_ing_bfd_over_bundle(env_t env) {
    run_general<Family>(env, {.bfd_over_bundle = true});
}

#define INSTANCES(F)                                     \
    template void ip_ing_racetrack<F>(env_t);            \
    template void ip_ing_perf<F>(env_t, bool);           \
    template void ip_ing_nonperf<F>(env_t, ip_ing_path); \
    template void ip_ing_from_tunnel<F>(env_t);          \
    template void ip_ing_bfd_over_bundle<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
