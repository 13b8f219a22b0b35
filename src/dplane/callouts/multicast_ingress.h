// The features of a packet to a group at ingress, in their order at each call point. They see the header at
// `network_start`, and the interface in `ing_uidb`.
#pragma once

#include "dplane/callouts/ip_classification.h"
#include "dplane/monitor/netflow.h"
#include "dplane/monitor/span.h"

namespace fwd {

template <class Family>
struct ipmc_ing_features {
    using acl_and_qos = ip_ing_acl_and_qos<Family>;

    // The interface takes the packet; whether it has a route is not yet known.
    FWD_INLINE static feature_rc_e call_1(env_t env) {
        if (any_set(env->ing_uidb, ing_l3_f::span_en, ing_l3_f::acl_span_en))
            l3_ing_span(env, Family::l3_type);
        acl_and_qos::part_1(env);
        return FEATURE_RC_SUCCESS;
    }

    // It has a route and its hash, and the interface's extensions are read.
    FWD_INLINE static feature_rc_e call_2(env_t env) {
        acl_and_qos::part_2(env);
        if (env->ing_uidb[Family::ing::nf_en]) ing_netflow_part_1_2(env, Family::l3_type);
        return FEATURE_RC_SUCCESS;
    }

    // It is ours to forward, and its TTL is spent.
    FWD_INLINE static feature_rc_e call_3_4(env_t env, bool is_bvi) {
        acl_and_qos::part_3(env, is_bvi);
        if (env->ing_uidb[Family::ing::meta_acl_ena]) ip_ing_meta_acl<Family>(env);
        return acl_and_qos::parts_4_5(env);
    }
};

}  // namespace fwd
