/*
 * Runs a packet through a chain of handlers in which the first nonzero code ends the chain and
 * becomes the callout's result. Only a packet that every handler passes over with zero reaches the
 * final punt call, whose code is returned as it is. Both IPv6 callouts share one chain and differ
 * in where the interface and VRF come from and in which punt ends them.
 */
#include "dplane/callouts/for_us.h"

#include "dplane/entries.h"
#include "dplane/ingress_drop.h"
#include "dplane/lpts/for_us.h"
#include "dplane/punt/ip.h"
#include "npu/flow_hash.h"

namespace fwd {

namespace {

// The only routing header that is followed here is that of segment routing.
feature_rc_e process_ipv6_ing_rte_eh(env_t env, ipv6_hdr_st& ip) {
    // The parse must come before the test of `ipv6_eh_flags` below; a packet already marked as
    // parsed is not walked again.
    if (!env->flags.ipv6_ext_hdr_parsed && ipv6_ext_hdr_parse(env, ip))
        return l3_ing_drop(env, counter::ipv6_ingress_length_error, NF_DROP_REASON_BAD_TOTAL_LENGTH);
    if (env->ipv6_eh_flags.routing) return punt_process_ip_ing(env, ip, ing_punt::rte_eh);
    return FEATURE_RC_SUCCESS;
}

feature_rc_e offer_to_ipv6_handlers(env_t env, ipv6_hdr_st& ip, u32 ifhandle, u16 vrf) {
    if (const feature_rc_e rc = process_tunnel_ing_forus(env, ip, ifhandle, vrf)) return rc;
    if (const feature_rc_e rc = process_ipv6_ing_rte_eh(env, ip)) return rc;
    // Zero here lets the caller go on to its punt.
    return srv6_ing_srh_security_check(env);
}

for_us_path path_of(bool bfd_over_bundle) {
    return bfd_over_bundle ? for_us_path::bfd_over_bundle : for_us_path::unicast;
}

}  // namespace

feature_rc_e feature_callout_ip_ing_forus(env_t env, ipv4_hdr_st& ip, u32 ifhandle, u16 vrf,
                                          bool bfd_over_bundle) {
    if (const feature_rc_e rc = check_vxlan_ipv4_ing(env, ip, vrf)) return rc;
    if (const feature_rc_e rc = nsh_process_ipv4_ing_forus(env, ip, ifhandle, vrf)) return rc;
    if (const feature_rc_e rc = process_tunnel_ing_forus(env, ip, ifhandle, vrf)) return rc;
    if (const feature_rc_e rc = process_l2tpv2_tunnel_ipv4_ing(env, ip)) return rc;
    // Tested only after the tunnel handlers have declined; `bfd_over_bundle` plays no part on this
    // path.
    if (in_gre_mpls_decap(env)) return punt_process_gre_mpls_decap_ing_forus(env, ip);
    return punt_process_ip_ing_forus(env, ip, path_of(bfd_over_bundle));
}

feature_rc_e feature_callout_ip_ing_forus(env_t env, ipv6_hdr_st& ip, u32 ifhandle, u16 vrf,
                                          bool bfd_over_bundle) {
    if (const feature_rc_e rc = offer_to_ipv6_handlers(env, ip, ifhandle, vrf)) return rc;
    return punt_process_ip_ing_forus(env, ip, path_of(bfd_over_bundle));
}

feature_rc_e feature_callout_gre_decap_ing_forus(env_t env, ipv4_hdr_st& ip) {
    return punt_process_gre_decap_ing_forus(env, ip);
}

feature_rc_e feature_callout_gre_decap_ing_forus(env_t env, ipv6_hdr_st& ip) {
    // The caller passes no interface or VRF, so both are read from the current `ing_uidb`.
    const uidb_ing_st& tunnel = env->ing_uidb;
    if (const feature_rc_e rc =
            offer_to_ipv6_handlers(env, ip, tunnel[ing_l3_f::uidb_ifhandle], tunnel[ing_l3_f::table_id]))
        return rc;
    return punt_process_gre_decap_ing_forus(env, ip);
}

}  // namespace fwd
