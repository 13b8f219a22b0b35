// The features of an IP packet at egress, in their order at each call point, for unicast, tunnel and
// multicast passes alike. They see the header at `network_start`, and the interface in `egr_uidb`.
//
// The interface's code says how much to look at: nothing, the common features, or all of them.
#pragma once

#include "dplane/callouts/ip_classification.h"
#include "dplane/egress_pass.h"
#include "dplane/ipfeatures/bgp_pa.h"
#include "dplane/ipfeatures/mac_accounting.h"
#include "dplane/ipfeatures/tcp_mss.h"
#include "dplane/lag/lag.h"
#include "dplane/monitor/netflow.h"
#include "dplane/monitor/span.h"
#include "tables/feature_codes.h"

namespace fwd {

static_assert(u8{IPV4_EGR_NO_FEATURES} == u8{IPV6_EGR_NO_FEATURES});

template <class Family>
FWD_INLINE bool has_egress_features(const uidb_egr_st& interface) {
    return interface[Family::egr::feature_codepoint] != IPV4_EGR_NO_FEATURES;
}

// Where the interface has no features and its port neither counts by address nor serves a satellite, the
// call points that follow the choice of the port have nothing to do. A second half passes them over on this
// test alone, so a feature that they come to run must be switched by one of these bits, or join them here.
template <class Family>
FWD_INLINE bool is_plain_egress(const uidb_egr_st& interface, const egress_port_st& port) {
    return !has_egress_features<Family>(interface) && !interface[egr_l3_f::ext_req] &&
           !any_set(port, egress_port_st::satellite_port_flag, egress_port_st::egr_mac_acc);
}

// A bundle's member is chosen at the first call point.
FWD_INLINE bool is_bundle(const uidb_egr_st& interface) { return interface[egr_l3_f::bundle_int]; }

// The interface is known, but not yet its port.
template <class Family>
FWD_INLINE feature_rc_e feature_callout_ip_egr_1(env_t env, egr_pass pass) {
    if (is_bundle(env->egr_uidb))
        if (const feature_rc_e rc = l3_egr_lag_process(env, pass)) return rc;
    return FEATURE_RC_SUCCESS;
}

// The port has given its default queue, and the lengths of the frame are final.
template <class Family>
FWD_INLINE feature_rc_e feature_callout_ip_egr_2(env_t env, egr_pass pass) {
    if (!has_egress_features<Family>(env->egr_uidb)) return FEATURE_RC_SUCCESS;
    const bool full = env->egr_uidb[Family::egr::feature_codepoint] != COMMON_FEATURES;

    // A native packet that meets both an access list and a policy is sampled only if it passes them.
    const bool samples = env->egr_uidb[Family::egr::nf_en];
    const bool samples_last =
        is_native(pass) && env->egr_uidb[Family::egr::acl_en] && env->egr_uidb[egr_l3_f::qos_en];
    if (is_srv6(pass))
        env->egr_uidb.set(egr_l3_f::span_en, 0).set(egr_l3_f::acl_span_en, 0);  // never mirrored

    if (samples && !samples_last) l3_egr_netflow(env, pass);
    if (const feature_rc_e rc = ip_egr_acl_and_qos<Family>(env, pass)) return rc;
    if (samples && samples_last) l3_egr_netflow(env, pass);
    if (is_native(pass) && full) ip_egr_bgp_pa<Family>(env);
    if (!is_native(pass) || full) l3_egr_span_part_1(env);
    return FEATURE_RC_SUCCESS;
}

// The features of the port, which only the native passes have.
template <class Family>
FWD_INLINE void feature_callout_ip_egr_port(env_t env, const txadj_fields_st& adjacency) {
    if (env->flags.l3_uidb_ext_read_completed && env->egr_uidb_ext[egr_ext_l3_f::tcp_mss_adjust])
        tcp_mss_adjust(env, ip_header<Family>(env), env->egr_port[egress_port_st::tcp_mss_l3]);
    egress_mac_accounting(env, adjacency);
}

}  // namespace fwd
