// The stages of an IP packet's access list and QoS policy, which unicast and multicast take alike. Both
// count their misses first; then the list decides, so that a denied packet uses up no policer.
#pragma once

#include "dplane/acl/acl.h"
#include "dplane/egress_pass.h"
#include "dplane/qos/qos.h"

namespace fwd {

template <class Family>
struct ip_ing_acl_and_qos {
    FWD_INLINE static bool acl_en(env_t env) { return env->ing_uidb[Family::ing::acl_en]; }
    FWD_INLINE static bool qos_en(env_t env) { return env->ing_uidb[ing_l3_f::qos_en]; }

    FWD_INLINE static void part_1(env_t env) {
        if (qos_en(env)) ip_ing_qos_part_1<Family>(env);
        if (acl_en(env)) ip_ing_acl_part_1<Family>(env);
    }

    FWD_INLINE static void part_2(env_t env) {
        if (qos_en(env)) qos_part_2(env, Family::l3_type);
        if (acl_en(env)) acl_part_2(env, !Family::is_v6);
    }

    FWD_INLINE static void part_3(env_t env, bool is_bvi) {
        if (acl_en(env)) acl_part_3(env, env->baf[baf_f::uidb_index]);
        if (qos_en(env)) l3_ing_qos_part_3(env, is_bvi);
    }

    FWD_INLINE static feature_rc_e parts_4_5(env_t env) {
        if (acl_en(env))
            if (const feature_rc_e rc = acl_parts_4_5(
                    env, {stage::ing, true, Family::l3_type, ip_header<Family>(env).packet_length()}))
                return rc;
        return qos_en(env) ? l3_ing_qos_parts_4_5(env, Family::l3_type, env->network_start)
                           : FEATURE_RC_SUCCESS;
    }
};

// At egress there is no other work to put between the stages.
template <class Family>
[[gnu::noinline]] feature_rc_e ip_egr_acl_and_qos(env_t env, egr_pass pass) {
    const bool acl_en = env->egr_uidb[Family::egr::acl_en], qos_en = env->egr_uidb[egr_l3_f::qos_en];
    if (is_gre(pass) || is_srv6(pass)) env->flags.ipv6_ext_hdr_parsed = false;  // that was another header
    if (qos_en) {
        ip_egr_qos_part_1<Family>(env);
        qos_part_2(env, Family::l3_type);
        l3_egr_qos_part_3(env);
    }
    if (acl_en) {
        ip_egr_acl_part_1<Family>(env);
        acl_part_2(env, !Family::is_v6);
        acl_part_3(env, env->egr_uidb_index);
        if (const feature_rc_e rc = acl_parts_4_5(
                env, {stage::egr, true, Family::l3_type, ip_header<Family>(env).packet_length()}))
            return rc;
    }
    return qos_en ? l3_egr_qos_parts_4_5(env, Family::l3_type) : FEATURE_RC_SUCCESS;
}

}  // namespace fwd
