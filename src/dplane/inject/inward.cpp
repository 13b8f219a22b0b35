/*
 * Routes an inject through the ingress IP or MPLS path of a VRF without a receiving interface.
 * start_as_received fills the environment, then ip_inward_inj_base checks the header, finds the
 * route, hashes, picks the path and sends. The steps share their results through `env`, and a
 * nonzero result from one of them ends the sequence. Control then returns to
 * process_inject_ipv4_inward, which runs the tail work in either case.
 */
#include "dplane/inject/inward.h"

#include "dplane/callouts/for_us.h"
#include "dplane/entries.h"
#include "dplane/inject/convert.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/ip/ingress/send.h"
#include "dplane/ip_sanity.h"
#include "dplane/mpls/ingress/ingress.h"
#include "npu/flow_hash.h"
#include "npu/tail.h"

namespace fwd {

namespace {

constexpr u32 no_interface = 0;

void start_as_received(env_t env, punt_hdr_st& header) {
    env->internal_qos_info = {.info16 = header[punt_hdr_f::qos_info]};
    env->vrf_id = header[punt_hdr_f::table_id_or_xconnect_id];
    // Interface state is made up, not read: the mark bits start empty, with the global mark set
    // for table 0 alone, and the interface entry is cleared.
    env->baf = baf_hdr_ing_st{}.set(baf_f::mark_l3::global_vrf, env->vrf_id == 0);
    env->ing_uidb = {};
    // l3_ing_drop looks at this flag and then charges no interface, which matters because
    // `ing_uidb` is empty here.
    env->inject_flags.injected_pkt = true;
    strip_to(env, start_of(header) + sizeof header);
    env->l2_hdr_len = 0;
    env->network_start = env->pkt_start;
}

template <class Header>
bool is_whole(env_t env, const Header* ip) {
    // The larger of the two lengths must fit. An IPv4 packet that claims 20 bytes in all but has a
    // 24-byte header needs 24 bytes present.
    return ip && ip->packet_length() >= sizeof *ip &&
           std::max(ip->packet_length(), ip->header_length()) <= env->curr_pkt_len;
}

func_rc_e check_header(env_t env, const ipv4_hdr_st& ip) { return ip_sanity(env, ip); }

func_rc_e check_header(env_t env, const ipv6_hdr_st& ip) {
    if (!has_sane_addresses(ip)) return drop_packet(env, counter::ipv6_address_sanity_failure);
    // The jumbo option lies in a hop-by-hop header, so that flag is set directly and the parse is
    // skipped.
    if (ip.is_jumbogram())
        env->ipv6_eh_flags = {.hop = true};
    else if (ipv6_ext_hdr_parse(env, ip))
        return drop_packet(env, counter::ipv6_ingress_length_error);
    return RC_SUCCESS;
}

// There is nobody to tell of a missing route.
template <class Header>
func_rc_e require_route(env_t env, const Header& ip) {
    // The table ID can be wider than a VRF number. 65535 is still looked up; 65536 takes the same
    // drop as a missing route, where narrowing it to 16 bits would have made it VRF 0.
    if (env->vrf_id <= UINT16_MAX) {
        find_dst_leaf(env, ip, env->vrf_id);
        if (has_route(env)) return RC_SUCCESS;
    }
    return drop_packet(env, family_of<Header>::ingress_no_match_on_prefix_lookup);
}

// An IPv4 packet gains its segments at egress.
template <class Header>
func_rc_e choose_path(env_t env, Header& ip, u16 vrf) {
    using Family = family_of<Header>;
    if (!Family::is_v6 || !env->dst_leaf[leaf_f::srv6_func_valid])
        return ip_ing_route_again(env, ip, {vrf, no_interface, ing_thread::unicast<Family>});
    // The inner call writes its part of the fabric header first and its result goes to the QoS
    // write; both are done before SRv6 processing starts.
    plat_fab_hdr_write_qos_info(env, plat_fab_hdr_write_ip_uni_part_1(env, vrf, no_interface));
    return srv6_ing_process_part1(env, ip);
}

template <class Family>
void ip_inward_inj_base(env_t env) {
    auto* const ip = header_in<typename Family::header>(env->bytes_from(env->network_start));
    if (!is_whole(env, ip)) return void(drop_packet(env, Family::ingress_length_error));
    // Link-local groups go on and take the same steps as unicast.
    if (is_multicast(ip->dst) && !is_link_local_group(ip->dst)) return void(drop_packet_no_counter(env));

    save_arrival_ttl(env, *ip);
    if (check_header(env, *ip) || require_route(env, *ip)) return;
    env->l3_raw_hash = hash_lb(env, *ip, env->global_uidb_reg.router_id, no_interface);

    // Narrowed only after require_route has bounded it. The copy also keeps this VRF for the
    // for-us callout, should choose_path change the one in `env`.
    const u16 vrf = env->vrf_id;
    if (choose_path(env, *ip, vrf)) return;
    if (env->flags.for_us &&
        feature_callout_ip_ing_forus(env, *ip, no_interface, vrf, false) == FEATURE_RC_PKT_DISPOSED)
        return;
    ip_ing_send(env, *ip);
}

}  // namespace

void process_inject_ipv4_inward(env_t env, punt_hdr_st& header) {
    count(env, counter::ipv4_inward);
    start_as_received(env, header);
    switch (header[punt_hdr_f::pkt_type]) {
    case HVX_PKT_IPV4: ip_inward_inj_base<ipv4_family>(env); break;
    case HVX_PKT_IPV6: ip_inward_inj_base<ipv6_family>(env); break;
    case HVX_PKT_MPLS: mpls_inward_inj_base(env); break;
    default: drop_packet(env, counter::inject_invalid_type);
    }
    do_tail_processing(env, pipeline::inject_ing);
}

}  // namespace fwd
