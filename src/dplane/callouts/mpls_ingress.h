// The features of a labelled packet at ingress, in their order at each call point. `top` is the label that
// is looked up, and the interface is `ing_uidb`.
#pragma once

#include "dplane/ipfeatures/demand_matrix.h"
#include "dplane/ipfeatures/mac_accounting.h"
#include "dplane/ipfeatures/urpf.h"
#include "dplane/monitor/intercept.h"
#include "dplane/monitor/netflow.h"
#include "dplane/monitor/span.h"
#include "dplane/pbr/pbr.h"
#include "dplane/qos/qos.h"
#include "tables/feature_codes.h"
#include "tables/memory.h"

namespace fwd {

struct mpls_ing_features {
    using f = ing_l3_f::mpls;
    static constexpr bufhdr_l3_type_e l3_type = bufhdr_l3_type_mpls_e;

    // The packet is counted. With `full` the rare features are looked at too.
    static feature_rc_e call_1(env_t env, mpls_hdr_st& top, bool full) {
        if (full) l3_ing_span(env, l3_type);
        if (env->ing_uidb[ing_l3_f::qos_en]) mpls_ing_qos_part_1(env, top);
        if (env->ing_uidb[f::pbr_en]) mpls_ing_pbr_part_1(env, top);
        return FEATURE_RC_SUCCESS;
    }

    // It has its hash and `label_leaf`, and the interface's extensions are read.
    static feature_rc_e call_2(env_t env, mpls_hdr_st&) {
        if (env->ing_uidb[ing_l3_f::qos_en]) qos_part_2(env, l3_type);
        if (env->ing_uidb[f::nf_en]) ing_netflow_part_1_2(env, l3_type);
        if (env->ing_uidb[f::rpf_en])
            if (const feature_rc_e rc = mpls_ing_rpf_part_1(env)) return rc;
        if (env->ing_uidb[f::pbr_en]) {
            ing_pbr_part_2(env, l3_type);
            ing_pbr_part_3(env, l3_type);
        }
        return FEATURE_RC_SUCCESS;
    }

    // It is about to follow its leaf; one under a null label has been routed.
    static feature_rc_e call_3(env_t env, mpls_hdr_st& top) {
        if (env->ing_uidb[ing_l3_f::qos_en]) l3_ing_qos_part_3(env);
        if (env->ing_uidb[f::rpf_en])
            if (const feature_rc_e rc = mpls_ing_rpf_part_3(env)) return rc;
        if (env->ing_uidb[ing_l3_f::qos_en])
            if (const feature_rc_e rc = l3_ing_qos_parts_4_5(env, l3_type, start_of(top))) return rc;
        return env->ing_uidb[f::pbr_en] ? ing_pbr_part_5(env, l3_type) : FEATURE_RC_SUCCESS;
    }

    // Its path is chosen, unless it is about to leave a pseudowire.
    static feature_rc_e call_4(env_t env, mpls_hdr_st&, bool full) {
        if (env->flags.nf_sampled) mpls_ing_netflow_part_4(env);
        if (full && !any_set(env->label_leaf, label_leaf_f::vc_label_vpls, label_leaf_f::vc_label_vpws))
            mpls_ing_sr_demand_matrix(env);
        return FEATURE_RC_SUCCESS;
    }
};

// The interface runs no feature on a labelled packet, at any call point.
FWD_INLINE bool has_no_mpls_ing_features(const uidb_ing_st& interface) {
    return interface[ing_l3_f::mpls::mpls_feature_codepoint] == MPLS_ING_NO_FEATURES;
}

template <unsigned Point>
FWD_INLINE feature_rc_e feature_callout_mpls_ing(env_t env, mpls_hdr_st& top) {
    if (has_no_mpls_ing_features(env->ing_uidb)) return FEATURE_RC_SUCCESS;
    const u8 code = env->ing_uidb[ing_l3_f::mpls::mpls_feature_codepoint];
    if constexpr (Point == 1) return mpls_ing_features::call_1(env, top, code != COMMON_FEATURES);
    if constexpr (Point == 2) return mpls_ing_features::call_2(env, top);
    if constexpr (Point == 3) return mpls_ing_features::call_3(env, top);
    if constexpr (Point == 4) return mpls_ing_features::call_4(env, top, code != COMMON_FEATURES);
}

// The features of the receiving port, between call points 2 and 3.
inline void mpls_ing_global_features_1(env_t env, mpls_hdr_st& top) {
    read_entry<ING_PORT_STR>(env->baf[baf_f::baf_port], env->ing_port);
    li_tcam_lookup__mpls(env, top);
    l3_ing_pspan(env, bufhdr_l3_type_mpls_e);
    ingress_mac_accounting(env);
}

}  // namespace fwd
