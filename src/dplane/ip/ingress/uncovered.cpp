// IP packets that another pass hands over in mid-course. They have met their interface's features already.
#include "dplane/callouts/for_us.h"
#include "dplane/ingress_drop.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/ip/ingress/send.h"
#include "dplane/ip/ingress/unicast.h"
#include "dplane/lpts/for_us.h"
#include "dplane/monitor/intercept.h"
#include "dplane/punt/ip.h"
#include "dplane/qos/initial.h"
#include "npu/flow_hash.h"

namespace fwd {

namespace {

// Of a packet that lay under a label, whose fabric header becomes its own.
template <class Header>
func_rc_e follow_leaf(env_t env, Header& ip, u32 ifhandle) {
    using Family = family_of<Header>;
    const u16 vrf = env->vrf_id;
    li_set_pkt_li_flag(env);
    env->fabric_rewrite().set(fab_f::nph_type, Family::nph_unicast).set(fab_f::uni::vrf, vrf);
    if (ip_ing_resolve_leaf(env, ip)) return RC_PKT_DISPOSED;
    if (!env->flags.for_us)
        return l3_ing_walk_chain(
            start_ing_chain(env, ing_thread::unicast<Family>, start_of(ip), env->l3_raw_hash));
    const feature_rc_e rc = feature_callout_ip_ing_forus(env, ip, ifhandle, vrf, false);
    return rc == FEATURE_RC_PKT_DISPOSED ? RC_PKT_DISPOSED : RC_SUCCESS;
}

}  // namespace

void ipv4_ing_from_vni(env_t env, ipv4_hdr_st& ip) {
    init_internal_qos_ing_from_bvi(env, ip.tos);
    ipv4_pass2_ing(env, ip, ip.dst, env->ing_uidb[ing_l3_f::table_id],
                   env->ing_uidb[ing_l3_f::uidb_ifhandle]);
}

void ipv4_pass2_ing(env_t env, ipv4_hdr_st& ip, ipv4_addr_t towards, u16 vrf, u32 ifhandle) {
    save_arrival_ttl(env, ip);
    read_dst_leaf(env, lookup_destination<ipv4_family>(env, vrf, towards));
    if (ip_ing_follow_route(env, ip, {vrf, ifhandle, ing_thread::ipv4_pass2})) return;
    if (ip.version() == 4 && ip.version_ihl != ip.no_options)
        punt_process_ip_ing_options(env, ip, ip_pass::second);
    else if (env->flags.for_us)
        punt_process_ip_ing_forus(env, ip, for_us_path::pass2);
    else
        ip_ing_send(env, ip);
}

func_rc_e ipv4_mpls_to_ip_ing(env_t env, ipv4_hdr_st& ip, u8 ttl_left, u32 ifhandle, transmit_st& frame) {
    find_dst_leaf(env, ip, env->vrf_id);
    save_arrival_ttl(env, ip);
    if (ip.ttl < 2) return punt_process_ipv4_mpls_to_ip_ttl_one(env, ip);
    if (!env->inject_flags.injected_pkt) ip.decrement_ttl();
    if (env->global_uidb_reg.mpls_ttl_propagate && ttl_left < ip.ttl) ip.set_ttl(ttl_left);
    if (ip.version_ihl != ip.no_options) return punt_process_ip_ing_options(env, ip);
    if (!has_route(env)) return ip_ing_no_route(env, ip);

    if (follow_leaf(env, ip, ifhandle)) return RC_PKT_DISPOSED;
    return env->flags.mpls_label_exist ? ip_l3vpn_imposition_process(env, frame, ip.ttl) : RC_SUCCESS;
}

func_rc_e ipv6_mpls_to_ip_ing(env_t env, ipv6_hdr_st& ip, u8 label_ttl, u32 ifhandle, transmit_st& frame) {
    find_dst_leaf(env, ip, env->vrf_id);
    save_arrival_ttl(env, ip);
    if (ip.ttl < 2) return punt_process_ip_ing(env, ip, ing_punt::ttl_one);
    ip.ttl = (env->global_uidb_reg.mpls_ttl_propagate ? std::min(ip.ttl, label_ttl) : ip.ttl) - 1;

    if (ipv6_ext_hdr_parse(env, ip))
        return l3_ing_drop(env, counter::ipv6_ingress_length_error, NF_DROP_REASON_BAD_TOTAL_LENGTH);
    if (env->ipv6_eh_flags.hop) return punt_process_ip_ing_options(env, ip);
    if (is_link_local(ip.dst)) {
        if (ipv6_ing_ll(env, ip)) return RC_PKT_DISPOSED;
    } else if (!has_route(env)) {
        return ip_ing_no_route(env, ip);
    }

    if (follow_leaf(env, ip, ifhandle)) return RC_PKT_DISPOSED;
    if (is_link_local(ip.src)) return punt_process_ip_ing(env, ip, ing_punt::ll_sip);
    return env->flags.mpls_label_exist ? ip_l3vpn_imposition_process(env, frame, ip.ttl) : RC_SUCCESS;
}

}  // namespace fwd
