#include "dplane/ip/egress/unicast.h"

#include <optional>

#include "dplane/entries.h"
#include "dplane/family.h"
#include "dplane/ip/egress/chain.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ip/egress/second_half.h"
#include "dplane/punt/ip.h"
#include "npu/fabric.h"
#include "npu/flow_hash.h"
#include "npu/tail.h"
#include "tables/memory.h"

namespace fwd {

namespace {

using ext_f = fab_f::uni_ext;

// A pseudowire head-end's virtual path keeps the packet's Ethernet header.
constexpr u32 virtual_path_l3_offset = ext_f::layout.length + sizeof(ether_hdr);

bool is_virtual_path(const fabric_hdr_st& fab) {
    return fab[fab_f::nph_type] == NPH_IP_UNICAST_EXT && fab[ext_f::nph_subtype] == ext_f::virtual_path &&
           fab[ext_f::vpath_flags];
}

// What a fabric header says of the packet behind it.
template <class Family>
struct routing {
    u32 l3_offset;
    u16 vrf;
    std::optional<typename Family::address> next_hop = {};  // to be looked up in place of the destination
};

// What a plain unicast header says: the packet follows it, in the header's VRF.
template <class Family>
FWD_INLINE routing<Family> plain_routing(const fabric_hdr_st& fab) {
    return {fab_f::uni::layout.length, fab[fab_f::uni::vrf]};
}

// An extended header of a subtype that this stage does not know says nothing, and its packet is dropped.
template <class Family>
FWD_INLINE std::optional<routing<Family>> routing_of(const fabric_hdr_st& fab) {
    using abf_f = std::conditional_t<Family::is_v6, fab_f::abf6, fab_f::abf4>;
    using found = routing<Family>;
    const nph_type_e type = fab[fab_f::nph_type];
    const u16 vrf = fab[fab_f::uni::vrf];

    if (type == Family::nph_abf) return found{abf_f::layout.length, fab[abf_f::abf_vrf], fab[abf_f::nh_addr]};
    if (type == NPH_IPV6_UNICAST_EXT || is_virtual_path(fab)) return found{virtual_path_l3_offset, vrf};
    if (type != NPH_IP_UNICAST_EXT) return plain_routing<Family>(fab);

    if (fab[ext_f::nph_subtype] == ext_f::plain) return found{ext_f::layout.length, vrf};
    if (fab[ext_f::nph_subtype] != ext_f::keyed) return {};
    found keyed{ext_f::keyed_layout.length, fab[ext_f::abf_vrf]};
    if constexpr (!Family::is_v6) keyed.next_hop = fab[ext_f::ipv4_nh_addr];
    return keyed;
}

// Takes up the packet behind the header. One that is not all there is dropped, and the answer is null.
template <class Family>
FWD_INLINE typename Family::header* start_ip_egress(env_t env, u32 l3_offset, u16 vrf) {
    plat_fab_hdr_init_internal_qos_egr(env, received_fabric_header(env));
    env->network_start = env->pkt_start + l3_offset;
    env->vrf_id = vrf;

    auto* const ip = header_in<typename Family::header>(env->bytes_from(env->network_start));
    if constexpr (Family::is_v6) {
        if (ip && ipv6_ext_hdr_parse(env, *ip) == RC_SUCCESS) return ip;
        drop_packet(env, counter::ipv6_egress_length_error);
    } else {
        if (ip && ipv4_is_whole(env, *ip)) return ip;
        drop_packet_return_to_main(env, counter::ipv4_invalid_length_on_egress);
    }
    return nullptr;
}

// Takes the leaf of the packet's destination into `dst_leaf`.
template <class Family>
FWD_INLINE func_rc_e take_dst_leaf(const egr_chain& chain, u16 vrf,
                                   const typename Family::address& destination, const egr_way* ahead) {
    // A link-local destination has no route: whoever injected the packet has found its leaf.
    if (Family::is_v6 && chain.env->flags.ipv6_ll_leaf_or_mpls_dm)
        return l3_egr_take_leaf_at(chain, chain.env->dst_leaf_addr);
    if (ahead) return l3_egr_take_leaf<Family>(chain, vrf, destination, *ahead);
    return l3_egr_take_leaf<Family>(chain, vrf, destination);
}

// A leaf that falls back to another VRF is replaced by that VRF's; one of the router's own addresses has
// the packet punted. RC_SUCCESS if `dst_leaf` is then one to forward by.
template <class Header>
FWD_COLD func_rc_e handle_leaf_exception(const egr_chain& chain, Header& ip) {
    const env_t env = chain.env;
    if (env->dst_leaf[leaf_f::vrf_fallb_or_srv6_vrfid] &&
        l3_egr_take_fallback_leaf<family_of<Header>>(chain, ip.dst))
        return RC_PKT_DISPOSED;
    if (env->dst_leaf[leaf_f::ifib_lookup]) return punt_process_ip_egr_forus(env, ip);
    return RC_SUCCESS;
}

// A leaf with a segment routing function sends the packet by its own egress stage in place of the chain.
template <class Header>
void send_by_srv6(env_t env, Header& ip, bool add_timestamp) {
    if constexpr (family_of<Header>::is_v6)
        srv6_process_egr(env, ip, add_timestamp);
    else
        srv6_egr_encap_v4(env, ip);
}

// By what the fabric header has said of the packet.
template <class Family>
FWD_INLINE void route_by(env_t env, const routing<Family>& how, bool add_timestamp, const egr_way* ahead) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    auto* const ip = start_ip_egress<Family>(env, how.l3_offset, how.vrf);
    if (!ip) return;
    // The stage's state still holds the hash of the last packet that its ingress ran, which need not be this
    // one: what reads the hash here (a flow record, a bundle) takes the packet's own, as its ingress gave it.
    env->l3_raw_hash = fab[fab_f::uni::raw_hash];

    const egr_chain chain{env, dplane_family<Family>::unicast_pass, start_of(*ip), fab};
    if (take_dst_leaf<Family>(chain, how.vrf, how.next_hop ? *how.next_hop : ip->dst, ahead)) return;
    if (env->dst_leaf[leaf_f::srv6_func_valid]) return send_by_srv6(env, *ip, add_timestamp);
    if (env->dst_leaf->has_exception() && handle_leaf_exception(chain, *ip)) return;
    if (l3_egr_follow_chain(chain, ahead)) return;
    ip_egr_part2(env, chain.pass, *ip, ip->packet_length(), add_timestamp);
}

template <class Family>
FWD_INLINE void route(env_t env, bool add_timestamp, const egr_way* ahead) {
    const std::optional<routing<Family>> how = routing_of<Family>(received_fabric_header(env));
    if (!how) return void(drop_packet(env, counter::nph_subtype_did_not_match_a_known_value));
    route_by<Family>(env, *how, add_timestamp, ahead);
}

template <class Family>
void send_by_nhindex(env_t env, const fabric_hdr_st& fab) {
    auto* const ip = start_ip_egress<Family>(env, fab_f::uni::layout.length, fab[fab_f::uni::vrf]);
    if (!ip) return;
    env->tx_adj = nhindex_adjacency(fab[fab_f::nhindex::index]);
    ip_egr_part2(env, dplane_family<Family>::unicast_pass, *ip, ip->packet_length());
}

FWD_INLINE void ipv6_egress(env_t env, bool add_timestamp, const egr_way* ahead) {
    route<ipv6_family>(env, add_timestamp, ahead);
    do_tail_processing(env, pipeline::ipv6_egr);
}

FWD_INLINE void ipv4_egress(env_t env, bool add_timestamp, const egr_way* ahead) {
    fabric_hdr_st& fab = received_fabric_header(env);
    const u16 payload = is_virtual_path(fab) ? fab[ext_f::vpath_ether_type] : u16{ETHERTYPE_IPV4};
    if (payload == ETHERTYPE_IPV6) {
        fab.set(fab_f::nph_type, NPH_IPV6_UNICAST_EXT);
        return ipv6_egress(env, add_timestamp, ahead);
    }
    if (payload == ETHERTYPE_IPV4)
        route<ipv4_family>(env, add_timestamp, ahead);
    else
        drop_packet(env, counter::vpath_packet_payload_not_supported);
    do_tail_processing(env, pipeline::ipv4_egr);
}

}  // namespace

template <class Family>
void ip_unicast_egr(env_t env, const egr_way& ahead) {
    route_by<Family>(env, plain_routing<Family>(received_fabric_header(env)), false, &ahead);
    do_tail_processing(env, by_family<Family>(pipeline::ipv4_egr, pipeline::ipv6_egr));
}
template void ip_unicast_egr<ipv4_family>(env_t, const egr_way&);
template void ip_unicast_egr<ipv6_family>(env_t, const egr_way&);

void ipv4_egr(env_t env, bool add_timestamp) { ipv4_egress(env, add_timestamp, nullptr); }
void ipv6_egr(env_t env, bool add_timestamp) { ipv6_egress(env, add_timestamp, nullptr); }
void ipv4_egr(env_t env, const egr_way& ahead) { ipv4_egress(env, false, &ahead); }
void ipv6_egr(env_t env, const egr_way& ahead) { ipv6_egress(env, false, &ahead); }

void ip_nhindex_egr(env_t env) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    // Not the hash of the last packet that the stage's ingress ran: what a flow record or an access-list log
    // reads here is this one's own, as far as its header carries it.
    env->l3_raw_hash = nhindex_raw_hash(fab);
    if (fab[fab_f::nhindex::v6])
        send_by_nhindex<ipv6_family>(env, fab);
    else
        send_by_nhindex<ipv4_family>(env, fab);
    do_tail_processing(env, pipeline::ip_nhindex_egr);
}

template <class Family>
bool ip_egr_netflow_route(env_t env) {
    const egr_chain chain{env, egr_pass::netflow, env->network_start, received_fabric_header(env)};
    const auto& destination = ip_header<Family>(env).dst;
    if (l3_egr_take_leaf<Family>(chain, env->vrf_id, destination)) return false;
    if (env->dst_leaf[leaf_f::vrf_fallb_or_srv6_vrfid] &&
        l3_egr_take_fallback_leaf<Family>(chain, destination))
        return false;
    return !env->dst_leaf->has_exception() && l3_egr_follow_chain(chain) == RC_SUCCESS;
}

#define INSTANCES(F) template bool ip_egr_netflow_route<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
