// The features of a labelled packet at egress, in their order at each call point, for unicast and for
// copies alike. They see the top label at `network_start`, and the interface in `egr_uidb`. What a
// pseudowire head-end sends has met the features of its own interface, and meets none here.
#pragma once

#include "dplane/egress_pass.h"
#include "dplane/lag/lag.h"
#include "dplane/monitor/netflow.h"
#include "dplane/monitor/span.h"
#include "dplane/qos/qos.h"
#include "tables/feature_codes.h"

namespace fwd {

// Where the call point that follows the choice of the port has nothing to do, and the port neither counts by
// address nor serves a satellite. The second half passes them over on this test alone, so a feature that they
// come to run must be switched by one of these, or join them here.
FWD_INLINE bool is_plain_mpls_egress(const uidb_egr_st& interface, const egress_port_st& port,
                                     egr_pass pass) {
    const bool no_features =
        pass == egr_pass::pwhe_encap ||
        (pass == egr_pass::mpls && interface[egr_l3_f::mpls_feature_codepoint] == MPLS_EGR_NO_FEATURES);
    return no_features && !any_set(port, egress_port_st::satellite_port_flag, egress_port_st::egr_mac_acc);
}

// The interface is known, but not yet its port.
FWD_INLINE feature_rc_e feature_callout_mpls_egr_1(env_t env, egr_pass pass) {
    if (pass == egr_pass::pwhe_encap) return FEATURE_RC_SUCCESS;
    if (env->egr_uidb[egr_l3_f::bundle_int])
        if (const feature_rc_e rc = l3_egr_lag_process(env, pass)) return rc;
    return FEATURE_RC_SUCCESS;
}

// The port has given its default queue, and the lengths of the frame are final.
FWD_INLINE feature_rc_e feature_callout_mpls_egr_2(env_t env, egr_pass pass) {
    // Only unicast goes by the interface's code; a copy looks at each feature's own bit.
    const u8 code =
        pass == egr_pass::mpls ? env->egr_uidb[egr_l3_f::mpls_feature_codepoint] : COMMON_FEATURES;
    if (pass == egr_pass::pwhe_encap || code == MPLS_EGR_NO_FEATURES) return FEATURE_RC_SUCCESS;
    if (code == MPLS_EGR_QOS_ONLY) return mpls_egr_qos(env);

    if (env->egr_uidb[egr_l3_f::mpls_nf_en]) l3_egr_netflow(env, pass);
    if (env->egr_uidb[egr_l3_f::qos_en])
        if (const feature_rc_e rc = mpls_egr_qos(env)) return rc;
    l3_egr_span_part_1(env);
    return FEATURE_RC_SUCCESS;
}

}  // namespace fwd
