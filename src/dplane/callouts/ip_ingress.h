// The features of a routed packet at ingress, in their order at each call point.
//
// The interface's code says how much to look at: nothing, the common features, or all of them. Each call
// point is one body, which is inline without the rare features and out of line with them.
#pragma once

#include "dplane/callouts/ip_classification.h"
#include "dplane/ipfeatures/bgp_pa.h"
#include "dplane/ipfeatures/demand_matrix.h"
#include "dplane/ipfeatures/mac_accounting.h"
#include "dplane/ipfeatures/qppb.h"
#include "dplane/ipfeatures/tcp_mss.h"
#include "dplane/ipfeatures/urpf.h"
#include "dplane/monitor/intercept.h"
#include "dplane/monitor/loopback.h"
#include "dplane/monitor/netflow.h"
#include "dplane/monitor/span.h"
#include "dplane/pbr/pbr.h"
#include "tables/feature_codes.h"
#include "tables/memory.h"

namespace fwd {

template <class Family>
struct ip_ing_features {
    using f = typename Family::ing;
    using acl_and_qos = ip_ing_acl_and_qos<Family>;

    // The packet is sound and counted, and its leaves are read.
    template <bool Full>
    FWD_INLINE static feature_rc_e call_2(env_t env) {
        if (Full && env->ing_uidb[ing_l3_f::edpl_en])
            if (const feature_rc_e rc = ip_ing_edpl<Family>(env)) return rc;
        if (Full) l3_ing_span(env, Family::l3_type);
        if (Full && env->ing_uidb[f::qppb_before_qos_en]) ip_ing_qppb<Family>(env);
        acl_and_qos::part_1(env);
        if (env->ing_uidb[f::pbr_en]) ip_ing_pbr_part_1<Family>(env);
        return FEATURE_RC_SUCCESS;
    }

    // It has its hash, and the interface's extensions are read.
    template <bool Full>
    FWD_INLINE static feature_rc_e call_3(env_t env) {
        acl_and_qos::part_2(env);
        if (env->ing_uidb[f::nf_en]) ing_netflow_part_1_2(env, Family::l3_type);
        if (env->ing_uidb[f::pbr_en]) ing_pbr_part_2(env, Family::l3_type);
        return FEATURE_RC_SUCCESS;
    }

    // It is about to follow its route, if it has one.
    template <bool Full>
    FWD_INLINE static feature_rc_e call_4(env_t env, bool is_bvi) {
        acl_and_qos::part_3(env, is_bvi);
        if (env->ing_uidb[f::acl_en]) ip_ing_abf<Family>(env);
        if (Full && env->ing_uidb[f::meta_acl_ena]) ip_ing_meta_acl<Family>(env);
        if (env->ing_uidb[f::pbr_en]) ing_pbr_part_3(env, Family::l3_type);
        return env->ing_uidb[f::rpf_en] ? ip_ing_urpf<Family>(env) : FEATURE_RC_SUCCESS;
    }

    // Its path is chosen.
    template <bool Full>
    FWD_INLINE static feature_rc_e call_5(env_t env) {
        if (Full && !env->ing_uidb[f::qppb_before_qos_en]) ip_ing_qppb<Family>(env);
        if (const feature_rc_e rc = acl_and_qos::parts_4_5(env)) return rc;
        if (env->flags.nf_sampled) ip_ing_netflow_part_4(env);
        if (env->ing_uidb[f::pbr_en]) ing_pbr_part_4(env, Family::l3_type);
        if (Full) ip_ing_bgp_pa<Family>(env);
        if (env->ing_uidb[f::pbr_en])
            if (const feature_rc_e rc = ing_pbr_part_5(env, Family::l3_type)) return rc;
        if (env->flags.nf_sampled) ip_ing_netflow_part_5(env);
        if (Full) ip_ing_sr_demand_matrix(env, ip_header<Family>(env).packet_length());
        return FEATURE_RC_SUCCESS;
    }

    template <unsigned Point, bool Full>
    FWD_INLINE static feature_rc_e call(env_t env, bool is_bvi) {
        if constexpr (Point == 2) return call_2<Full>(env);
        if constexpr (Point == 3) return call_3<Full>(env);
        if constexpr (Point == 4) return call_4<Full>(env, is_bvi);
        if constexpr (Point == 5) return call_5<Full>(env);
    }

    template <unsigned Point>
    [[gnu::noinline]] static feature_rc_e call_slow(env_t env, bool is_bvi) {
        return call<Point, true>(env, is_bvi);
    }
};

template <class Family, unsigned Point>
FWD_INLINE feature_rc_e feature_callout_ip_ing(env_t env, u8 code, bool is_bvi = false) {
    static_assert(u8{IPV4_ING_NO_FEATURES} == u8{IPV6_ING_NO_FEATURES});
    if (code == IPV4_ING_NO_FEATURES) return FEATURE_RC_SUCCESS;
    if (code == COMMON_FEATURES) return ip_ing_features<Family>::template call<Point, false>(env, is_bvi);
    return ip_ing_features<Family>::template call_slow<Point>(env, is_bvi);
}

// Whether a unicast packet that the interface receives by the normal pipeline meets none of its features at
// ingress but, perhaps, its access list: it has no features, or the common ones with no other of them on.
// What the list then does is its line's to say (acl.h, pbr.h).
template <class Family>
FWD_INLINE bool asks_at_most_acl(const uidb_ing_st& in) {
    using f = typename Family::ing;
    const u8 code = in[f::feature_codepoint];
    return (code == IPV4_ING_NO_FEATURES || code == COMMON_FEATURES) &&
           !any_set(in, ing_l3_f::qos_en, f::src_lkup_en, f::pbr_en, f::nf_en, f::rpf_en);
}

// Whether a unicast packet that the interface receives by the normal pipeline meets none of its features at
// ingress but its access list, its QoS policy and its reverse-path check, and one of the latter two: the
// common features with no other of them on. What the policy's class then does is its own to say (qos.h).
template <class Family>
FWD_INLINE bool asks_at_most_acl_qos_urpf(const uidb_ing_st& in) {
    using f = typename Family::ing;
    return in[f::feature_codepoint] == COMMON_FEATURES &&
           any_set(in, ing_l3_f::qos_en, f::src_lkup_en, f::rpf_en) && !any_set(in, f::pbr_en, f::nf_en);
}

// Whether such an interface searches its list for the packet.
template <class Family>
FWD_INLINE bool applies_acl(const uidb_ing_st& in) {
    using f = typename Family::ing;
    return in[f::feature_codepoint] == COMMON_FEATURES && in[f::acl_en];
}

// The features of the receiving port, between call points 3 and 4.
template <class Family>
void ip_ing_global_features_1(env_t env) {
    const ingress_port_st& port = env->ing_port;
    read_entry<ING_PORT_STR>(env->baf[baf_f::baf_port], env->ing_port);
    li_tcam_lookup<Family>(env);
    if (port[ingress_port_st::tcp_mss_adjust])
        tcp_mss_adjust(env, ip_header<Family>(env), port[ingress_port_st::tcp_mss_l3]);
    ingress_mac_accounting(env);
    l3_ing_pspan(env, Family::l3_type);
}

}  // namespace fwd
