// The ingress pipeline of a packet to a group: the interface's checks, the route, and what only the control
// plane can forward. What is left goes on to the decision (decision.h).
#include "dplane/callouts/multicast_ingress.h"
#include "dplane/entries.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/ip_sanity.h"
#include "dplane/lpts/for_us.h"
#include "dplane/multicast/decision.h"
#include "dplane/punt/multicast.h"
#include "dplane/qos/initial.h"
#include "npu/flow_hash.h"
#include "npu/tail.h"
#include "wire/ipv6_chain.h"

namespace fwd {

namespace {

using enum ipmc_ing_type_e;

// ---- Taking the packet in

FWD_INLINE u16 receiving_uidb(env_t env, ipmc_ing_type_e type) {
    return type == pwhe_decap  ? env->multipass_param.pwhe_decap.pwhe_uidb_index
           : type == gre_decap ? env->multipass_param.gre_decap.gre_uidb_index
                               : env->baf[baf_f::uidb_index];
}

// No input node has looked at the interface through which a bridge domain is left.
template <class Family>
func_rc_e check_bvi(env_t env) {
    if (!env->ing_uidb[ing_l3_f::line_status_up]) return drop_packet(env, Family::ingress_uidb_down);
    mark_bits_st marks;
    read_entry<ING_UIDB_MARK_BITS_STR>(env->baf[baf_f::uidb_index], marks);
    if (!marks[Family::marked_enabled]) return drop_packet(env, Family::disabled_in_uidb);
    return RC_SUCCESS;
}

template <class Family>
FWD_INLINE func_rc_e take_in(env_t env, ipmc_ing_type_e type) {
    env->flags2.is_l3mcast = true;
    env->from_gre_tunnel = type == gre_decap;
    // Everything after this reads the interface from ing_uidb, so it is loaded first. For
    // vni_encap the entry already in env stays in use.
    if (type != vni_encap) read_entry<ING_UIDB_STR>(receiving_uidb(env, type), env->ing_uidb);
    // The two decap types keep the l2_hdr_len that env arrives with, so it has to be right before
    // the call. For the others an l3_offset of 14, a plain Ethernet header, puts network_start 14
    // bytes past pkt_start.
    if (type != pwhe_decap && type != gre_decap) env->l2_hdr_len = env->baf[baf_f::l3_offset];
    env->network_start = env->pkt_start + env->l2_hdr_len;

    const auto& ip = ip_header<Family>(env);
    // Has to come before decrement_ttl in forward(), which overwrites the arrival value in the
    // header.
    save_arrival_ttl(env, ip);
    if (type == bvi || type == vni_encap)
        init_internal_qos_ing_from_bvi(env, ip.traffic_class());
    else
        init_internal_qos_ing(env, ip.traffic_class());
    return type == bvi ? check_bvi<Family>(env) : RC_SUCCESS;
}

FWD_INLINE void count_input(env_t env, stats_uidb_static_ing_index_e pair, u32 skipped_bytes = 0) {
    // With a curr_pkt_len of 114 and an l3_offset of 14, the layer 2 pair gains 114 bytes and the
    // IP pair 100, as only the latter call passes skipped_bytes.
    count_pair(env, env->ing_uidb[uidb_ing_st::stats_p] + pair, env->curr_pkt_len - skipped_bytes);
}

// For a packet that ends before its first call point, and is mirrored all the same.
FWD_COLD env_t mirrored(env_t env, const auto& ip) {
    // Answering env lets the call stand as an argument of the drop or punt, which makes the
    // mirroring happen before the packet is disposed of.
    l3_ing_span(env, family_of<decltype(ip)>::l3_type);
    return env;
}

// Of the group protocol's messages, only these are routed: DVMRP, and a trace with its answer.
bool is_routable_igmp(const ipv4_hdr_st& ip) {
    const u8 igmp_type = start_of(ip)[sizeof ip];
    return igmp_type == 0x13 || igmp_type == 0x1e || igmp_type == 0x1f;
}

FWD_INLINE func_rc_e admit(env_t env, ipv4_hdr_st& ip, ipmc_ing_type_e type, bool unchecked) {
    if (type != vni_encap) count_input(env, STATS_IF_LAYER2_MCAST_INPUT_CNT);
    // Between the two counts on purpose of order: a packet refused here shows in the layer 2 pair
    // but not in the IPv4 one. The IPv6 overload counts both before its test.
    if (!env->ing_uidb[ing_l3_f::ipv4::mcast_en]) [[unlikely]]
        return l3_ing_drop(mirrored(env, ip), counter::ipv4_multicast_not_enabled);
    count_input(env, STATS_IF_PROTO_IPV4_MCST_INPUT_CNT, env->baf[baf_f::l3_offset]);

    env->ip_l4_info.protocol = ip.protocol;
    // unchecked is true only by way of ipmc_ing_nonperf. ipmc_ing_perf skips this test, so its
    // callers must bring packets whose headers have already been examined.
    if (unchecked && ip_sanity(env, ip, ing_protocol::ipm4)) return RC_PKT_DISPOSED;
    if (ip.protocol == IP_PROTO_IGMP && !is_routable_igmp(ip)) [[unlikely]]
        return punt_process_ip_ing_forus(mirrored(env, ip), ip, for_us_path::multicast);
    return RC_SUCCESS;
}

// As listeners send their reports: ICMPv6 behind a hop-by-hop header that starts with a router alert.
bool is_alerting_icmp(env_t env, const ipv6_hdr_st& ip) {
    constexpr u8 router_alert = 5;
    const bytes_view options = env->bytes_from(start_of(ip) + sizeof ip);
    // The size test guards both reads after it. It is strictly greater because the option type
    // lies just past the extension header's two bytes, so at least three must be there.
    return options.size() > ipv6_ext_hdr_st::size &&
           ipv6_ext_hdr_st::at(options.data())[ipv6_ext_hdr_st::next_header] == IP_PROTO_ICMPV6 &&
           options[ipv6_ext_hdr_st::size] == router_alert;  // the type of the first option
}

FWD_INLINE func_rc_e admit(env_t env, ipv6_hdr_st& ip, ipmc_ing_type_e, bool unchecked) {
    count_input(env, STATS_IF_LAYER2_MCAST_INPUT_CNT);
    count_input(env, STATS_IF_PROTO_IPV6_MCST_INPUT_CNT, env->baf[baf_f::l3_offset]);
    // This punt and the router alert one below come before the mcast_en test, so such packets
    // reach the control plane path even where multicast is off on the interface.
    if (is_link_local_group(ip.dst) || is_link_local_group(ip.src)) [[unlikely]]
        return punt_process_ip_ing_forus(env, ip, for_us_path::multicast);

    if (unchecked && !has_sane_addresses(ip))
        return l3_ing_drop(mirrored(env, ip), counter::ipv6_address_sanity_failure);
    // Zero is a legal payload length only for a jumbogram, which carries its real length in a
    // hop-by-hop option.
    if (unchecked && ip.payload_length == be16(0) && !ip.is_jumbogram())
        return l3_ing_drop(mirrored(env, ip), counter::ipv6_ingress_length_error);
    if (is_node_local_group(ip.dst)) [[unlikely]]
        return drop_packet(mirrored(env, ip), counter::ipv6_multicast_node_local);
    if (ip.protocol == IP_PROTO_HOP_BY_HOP && is_alerting_icmp(env, ip)) [[unlikely]]
        return punt_process_ip_ing_forus(env, ip, for_us_path::multicast);
    if (!env->ing_uidb[ing_l3_f::ipv6::mcast_en]) [[unlikely]]
        return l3_ing_drop(mirrored(env, ip), counter::ipv6_multicast_not_enabled);

    if (ipv6_ext_hdr_parse(env, ip) == RC_SUCCESS) [[likely]]
        return RC_SUCCESS;
    // An unchecked jumbogram survives a failed parse. The hop flag is then set by hand, since the
    // jumbo option lives in a hop-by-hop header; that same header makes has_options true, so
    // is_uncommon later picks the packet for a punt.
    if (!unchecked || !ip.is_jumbogram())
        return drop_packet(mirrored(env, ip), counter::ipv6_multicast_ingress_length_error);
    env->ipv6_eh_flags.hop = true;
    return RC_SUCCESS;
}

// ---- What only the control plane can forward

FWD_INLINE bool has_options(const ipv4_hdr_st& ip) { return ip.version_ihl != ip.no_options; }
// Other extension headers do not count, as hop-by-hop is the one meant for routers along the way.
FWD_INLINE bool has_options(const ipv6_hdr_st& ip) { return ip.protocol == IP_PROTO_HOP_BY_HOP; }

// The first router on a source's way must register it.
template <class Header>
[[gnu::noinline]] bool source_is_connected(env_t env, const Header& ip, u16 vrf) {
    const u32 leaf_index = lookup_source<family_of<Header>>(env, vrf, ip.src);
    if (!leaf_index || env->flags.src_ip_addr_lookup_completed) return false;
    env->flags.src_leaf_read_initiated = read_entry<IP_LEAF_STR>(leaf_index, env->src_leaf);
    return any_set(env->src_leaf, leaf_f::dc_rte, leaf_f::ifib_lookup);
}

template <class Family>
FWD_INLINE bool is_uncommon(const routed_multicast<Family>& packet, u16 vrf) {
    // A TTL of 1 would leave as 0, so 2 is the lowest that is forwarded. The source lookup stands
    // last because it costs table reads and writes to env; it runs only for a dc_en route that
    // nothing earlier has singled out.
    return packet.ip.ttl < 2 || has_options(packet.ip) || packet.route[ipmc_route_st::punt] ||
           (packet.route[ipmc_route_st::dc_en] && source_is_connected(packet.env, packet.ip, vrf));
}

// ---- The pipeline

template <class Family>
FWD_INLINE func_rc_e forward(env_t env, ipmc_ing_type_e type, bool unchecked) {
    using features = ipmc_ing_features<Family>;
    if (take_in<Family>(env, type)) return RC_PKT_DISPOSED;
    auto& ip = ip_header<Family>(env);
    if (admit(env, ip, type, unchecked) || features::call_1(env)) return RC_PKT_DISPOSED;

    const u16 vrf = env->ing_uidb[ing_l3_f::table_id];
    const ipmc_route_st* const route = ipmc_route_search<Family>(ip, vrf);
    if (!route) [[unlikely]]
        return l3_ing_drop(env, Family::multicast_ingress_no_route);
    l3_ing_lookup_extra_uidb(env);
    // ipmc_ingress copies l3_raw_hash into the fabric header, so it must be settled by then; a
    // vni_encap packet keeps the one it came with.
    if (type != vni_encap)
        env->l3_raw_hash =
            hash_lb(env, ip, env->global_uidb_reg.router_id, env->ing_uidb[ing_l3_f::uidb_ifhandle]);
    if (features::call_2(env)) return RC_PKT_DISPOSED;

    const routed_multicast<Family> packet{env, ip, ip.packet_length(), *route};
    packet.count_on_route(ROUTE_RECEIVED);
    if constexpr (!Family::is_v6)
        if (type != vni_encap && ip.ttl > 1) check_vxlan_ipv4_ing(env, ip, vrf);
    // Tested before the TTL is lowered, so a punted packet carries the TTL it had on reaching this
    // test. It counts on the route twice, as received and as punted.
    if (is_uncommon(packet, vrf)) [[unlikely]] {
        packet.count_on_route(ROUTE_PUNTED);
        return punt_process_ipmc_do_all_ing(env, ip);
    }
    if (type != vni_encap) ip.decrement_ttl();
    // Sees the lowered TTL, unlike the first two call points.
    if (features::call_3_4(env, type == bvi)) return RC_PKT_DISPOSED;
    return ipmc_ingress(packet);
}

template <class Family>
FWD_INLINE void run(env_t env, ipmc_ing_type_e type, bool unchecked) {
    // The result is ignored because tail processing has to follow every outcome, including a drop;
    // the work enabled for a watched packet is done there.
    forward<Family>(env, type, unchecked);
    do_tail_processing(env, Family::multicast_ingress_pipeline);
}

}  // namespace

template <class Family>
void ipmc_ing_perf(env_t env) {
    run<Family>(env, reg, false);
}

template <class Family>
void ipmc_ing_nonperf(env_t env, ipmc_ing_type_e type) {
    run<Family>(env, type, true);
}

#define INSTANCES(F)                       \
    template void ipmc_ing_perf<F>(env_t); \
    template void ipmc_ing_nonperf<F>(env_t, ipmc_ing_type_e);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
