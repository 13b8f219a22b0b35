// QoS policy propagation through BGP: the routes of a packet's destination and source give it their QoS
// group and precedence, where the interface asks for that. The source has the last word.
#pragma once

#include "dplane/qos/initial.h"
#include "npu/family.h"

namespace fwd {

template <class Family>
void qppb_apply(env_t env, const ip_ufib_leaf_st& leaf, bool take_group, bool take_precedence) {
    if (take_group && leaf[leaf_f::qppb_qos_grp_valid])
        env->internal_qos_info.info16.qos_group = leaf[leaf_f::qppb_qos_grp];
    if (take_precedence && leaf[leaf_f::qppb_qos_prec_valid]) {
        auto& ip = ip_header<Family>(env);
        qos_update_tos_ing(env, ip, with_precedence(ip.traffic_class(), leaf[leaf_f::qppb_qos_prec]));
    }
}

template <class Family>
void ip_ing_qppb(env_t env) {
    using f = typename Family::ing;
    const uidb_ing_st& interface = env->ing_uidb;
    qppb_apply<Family>(env, env->dst_leaf, interface[f::qppb_dst_qos_en], interface[f::qppb_dst_prec_en]);
    if (env->flags.src_leaf_read_initiated)
        qppb_apply<Family>(env, env->src_leaf, interface[f::qppb_src_qos_en], interface[f::qppb_src_prec_en]);
}

}  // namespace fwd
