/*
 * Finds the route of a packet that came over the fabric and has its copies made. ipmc_egr picks
 * one path from the flags of the fabric header; ipmc_egr_part1, the plain one, keeps the packet,
 * locates its IP header, looks up and checks the route, and calls replicate_ipmc. Whichever path
 * ran, and however early it returned, ipmc_egr ends by dropping the original.
 */
#include "dplane/multicast/egress.h"

#include "dplane/entries.h"
#include "dplane/mpls/egress/p2mp.h"
#include "dplane/multicast/copy.h"
#include "dplane/multicast/mvpn.h"
#include "npu/flow_hash.h"

namespace fwd {

namespace {

using route_f = ipmc_route_st;

// The route may have changed since the ingress stage saw it.
template <class Family>
FWD_INLINE func_rc_e check_reverse_path(const routed_multicast<Family>& packet) {
    // A route with accept_check has no single interface to compare, so it passes. For others
    // rpf_id must equal the handle that the ingress stage wrote into the fabric header.
    if (packet.route[route_f::accept_check] || packet.route[route_f::rpf_id] == packet.env->input_ifh)
        [[likely]]
        return RC_SUCCESS;
    packet.count_on_route(ROUTE_NOT_FORWARDED);
    return drop_packet(packet.env, Family::multicast_egress_rpf_check_failed);
}

template <class Family>
FWD_INLINE void serve_receivers(const routed_multicast<Family>& packet) {
    const auto& [env, ip, ip_len, route] = packet;
    if (!route[route_f::per_lc_receivers])
        count_drop(env, Family::multicast_egr_repnode_not_allocated);
    else if (replicate_ipmc<Family>(env, route[route_f::rep_node_ndx]))
        return;
    packet.count_on_route(ROUTE_NOT_FORWARDED);
}

}  // namespace

template <class Family>
void ipmc_egr_part1(env_t env, u16 vrf_id, ipmc_vrf_type_e vrf_type, ipmc_egr_type_e type) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    keep_packet_for_copies(env);
    env->ipmc_rep_data.ipmc_vrf_type = vrf_type;
    env->input_ifh = fab[fab_f::mc::input_if_handle];
    if (locate_packet<Family>(env)) return;

    auto& ip = ip_header<Family>(env);
    const ipmc_route_st* const route = ipmc_route_search<Family>(ip, vrf_id);
    if (!route) [[unlikely]] {
        drop_packet(env, Family::multicast_egress_no_route);
        return;
    }
    // The length is what lies between the IP header and the packet's end, not the header's own
    // length field. For IPv4 locate_packet has refused less than one header, so the cast cannot
    // wrap.
    const routed_multicast<Family> packet{env, ip, u32(env->length_from(start_of(ip))), *route};
    packet.count_on_route(ROUTE_AT_EGRESS);
    if (type == ipmc_egr_type_e::reg && check_reverse_path(packet)) return;
    if (type == ipmc_egr_type_e::decap && process_mvpn_decap_flags(packet, vrf_id)) return;

    serve_receivers(packet);

    // Reached even if serve_receivers made no copy. A packet is either reg or decap, so it takes
    // at most one of these two steps.
    if (type == ipmc_egr_type_e::reg && (*route)[route_f::mvpn_decap]) [[unlikely]]
        process_mvpn_decap(env, (*route)[route_f::decap_ptr], packet.ip_len);
    if (type == ipmc_egr_type_e::decap && (*route)[route_f::turnaround] && !fab[fab_f::critical_inject])
        mvpn_turnaround(env, (*route)[route_f::encap_id]);
}

template <class Family>
void ipmc_egr(env_t env) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    plat_fab_hdr_init_internal_qos_egr(env, fab);
    env->flags2.is_l3mcast = true;
    // Must precede every path: multicast_packet adds decap_size to find the IP header, and zero
    // puts it right behind the fabric header.
    env->ipmc_rep_data = {};

    // Order is precedence: p2mp wins over encap, and encap over cond_decap. For IPv6 the first two
    // tests are constant false, so those bits are ignored.
    if (!Family::is_v6 && fab[fab_f::mc::p2mp])
        mpls_egr_p2mp(env);
    else if (!Family::is_v6 && fab[fab_f::mc::encap])
        ipmc_encap_egr_fwd(env);
    else if (fab[fab_f::mc::cond_decap])
        route_decapsulated<Family>(env);
    else
        ipmc_egr_part1<Family>(env, fab[fab_f::mc::vrf], GLOBAL_VRF, ipmc_egr_type_e::reg);
    drop_packet_no_counter_mcast(env);
}

#define INSTANCES(F)                                                               \
    template void ipmc_egr_part1<F>(env_t, u16, ipmc_vrf_type_e, ipmc_egr_type_e); \
    template void ipmc_egr<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
