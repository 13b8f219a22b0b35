// What an SRv6 route says, at either stage: the behaviour in its leaf, and the segments along its chain.
#pragma once

#include "npu/env.h"
#include "tables/memory.h"

namespace fwd {

inline srv6_function_type srv6_function_in(const ip_ufib_leaf_st& leaf) {
    return srv6_function_type(leaf[leaf_f::recursive] ? leaf[leaf_f::r_fwd::srv6_function]
                                                      : leaf[leaf_f::nr_fwd::srv6_function]);
}

// What the chain of an SRv6 route at ingress asks of the receiving interface: one that mirrors gives up its
// copy, and one with a feature that the chain does not take drops the packet.
inline bool mirrors_for_srv6(const uidb_ing_st& interface) {
    return any_set(interface, ing_l3_f::acl_span_en, ing_l3_f::span_en);
}

template <class Family>
bool has_unsupported_srv6_feature(const uidb_ing_st& interface) {
    using l3 = ing_l3_f;
    using f = typename Family::ing;
    // In groups that each lie within a word, which a test reads at once.
    if (any_set(interface, l3::cfm_en, l3::satellite_IC, l3::edpl_en) ||
        any_set(interface, f::pbr_en, f::qppb_dst_prec_en, f::qppb_src_prec_en, f::qppb_dst_qos_en,
                f::qppb_src_qos_en, f::bpa_dst_en, f::bpa_src_en) ||
        interface[f::meta_acl_ena])
        return true;
    return !Family::is_v6 && any_set(interface, l3::ipv4::qppb_before_qos_en, l3::ipv4::dba_en);
}

// Where an endpoint looks its packet up again.
inline u16 srv6_vrf_in(const ip_ufib_leaf_st& leaf) {
    return leaf[leaf_f::recursive] ? leaf[leaf_f::r_fwd::srv6_vrfid] : leaf[leaf_f::nr_fwd::srv6_vrfid];
}

// The behaviours under which the egress stage only encapsulates a packet of `Family`: for IPv4 a transit
// route too, which for IPv6 follows its policy's function.
template <class Family>
inline bool encapsulates_at_egress(srv6_function_type function) {
    return function == SRV6_FUNC_T_ENCAPS_RED || (!Family::is_v6 && function == SRV6_FUNC_TRANSIT);
}

// A next hop whose adjacency the egress stage's walk takes as it stands: not shared out by forward class,
// not protected, and into no bridge. Each of these has its step, or its drop, in the walk.
inline bool is_plain_srv6_next_hop(const nrldi_st& hop) {
    return !any_set(hop, nrldi_f::pbts, nrldi_f::bvi, nrldi_f::te_ip_frr_adj);
}

// Each step that collects segments has a form that collects them into `collected`, for a way that must know
// them before it decides, and one that collects them into the packet's `l3_sid_encaps`.
inline void forget_segments(l3_sid_encaps_st& collected) {
    collected.sr6a_sid_valid = false;
    collected.sr6i_sid_valid = false;
}

inline void forget_segments(env_t env) { forget_segments(env->l3_sid_encaps); }

// The segment that the far end of the path `path` of the recursive leaf `leaf` has given the route, if any.
// False if its entry does not exist.
[[nodiscard]] inline bool collect_service_sid(const ip_ufib_leaf_st& leaf, const rldi_fields_st& path,
                                              l3_sid_encaps_st& collected) {
    using f = srv6_sid_array_fields_st;
    if (!path[rldi_f::ext_lspa_or_srv6a] || !path[rldi_f::srv6_rldi] || !leaf[leaf_f::r_fwd::srv6a_valid])
        return true;

    const auto* const sids =
        table_entry<SRV6_SIDA_STR>(leaf[leaf_f::r_fwd::srv6a_ptr] + path[rldi_f::sid_block_offset]);
    const unsigned n = path[rldi_f::lbl_or_sid_offset];
    if (sids && n < f::max_sids && (*sids)[f::srv6a::sid_valid[n]]) {
        collected.sr6a_sid_valid = true;
        collected.sid = sids->sid_in_place(n);
    }
    return sids;
}

// Of `dst_leaf` and `rldi`.
[[nodiscard]] inline bool collect_service_sid(env_t env) {
    return collect_service_sid(env->dst_leaf, env->rldi, env->l3_sid_encaps);
}

// The segment list of the next hop `hop`, and that of its repair path, which takes the other's place.
inline void collect_policy(const nrldi_st& hop, l3_sid_encaps_st& collected) {
    collected.sr6i_sid_valid = hop[nrldi_f::srv6i_valid];
    collected.srv6i_ptr = hop[nrldi_f::srv6i_ptr];
}

// Of `nrldi`.
inline void collect_policy(env_t env) { collect_policy(env->nrldi, env->l3_sid_encaps); }

inline void collect_backup_policy(env_t env) {
    env->l3_sid_encaps.sr6i_sid_valid = env->nrldi[nrldi_f::te_nh::bu_sr6i_valid];
    env->l3_sid_encaps.srv6i_ptr = env->nrldi[nrldi_f::te_nh::bu_sr6i_ptr];
}

}  // namespace fwd
