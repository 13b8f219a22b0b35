/*
 * Decides whether a packet may have come in by its interface, and if not, drops it and counts it
 * for the interface. For IP, ip_ing_urpf gives the source's leaf to ip_urpf_source_passes, which
 * weighs the kind of route against the interface's modes and in strict mode searches the route's
 * list of interfaces. For MPLS the check has two steps, which must see the same interface and
 * label leaf, as both build the hash key from them. The first rejects unusable labels and starts
 * the search, and the last tests the interface's bit in the entry found.
 */
#include "dplane/ipfeatures/urpf.h"

#include "dplane/ingress_drop.h"
#include "lookup/hash/search.h"
#include "tables/memory.h"
#include "tables/rpf/physical.h"

namespace fwd {

namespace {

FWD_COLD packet_disposed rpf_drop(env_t env, stats_uidb_static_ing_index_e pair, counter why) {
    count_pair(env, env->ing_uidb[uidb_ing_st::stats_p] + pair, env->curr_pkt_len);
    return l3_ing_drop(env, why);
}

template <class Family>
packet_disposed rpf_drop_ip(env_t env) {
    return rpf_drop(env, Family::rpf_drop_stat, Family::unicast_reverse_path_forwarding);
}

packet_disposed rpf_drop_MPLS(env_t env) {
    return rpf_drop(env, STATS_IF_RPF_DROP_INPUT_CNT, counter::mpls_reverse_path_forwarding);
}

template <class Family>
bool ip_ing_strict_rpf(const ip_ufib_leaf_st& source, u32 uidb_index, const typename Family::header& ip) {
    if constexpr (!Family::is_v6)
        if (ip.is_bootstrap()) return true;

    using list_f = strict_rpf_uidb_list_st;
    // A route without a list fails the strict check, whereas a list with `loose_mode_fallback`
    // admits whatever interface the packet came by.
    const auto* const list = table_entry<RPF_STRICT_STR>(source[leaf_f::urpf_ptr]);
    if (!list) return false;
    bool listed = (*list)[list_f::loose_mode_fallback];
    for (size_t i = 0; i < list_f::max_interfaces; ++i)
        listed |= (*list)[list_f::uidb_index[i]] == uidb_index;
    return listed;
}

}  // namespace

template <class Family>
bool ip_urpf_source_passes(const ip_ufib_leaf_st* source, const uidb_ing_st& interface, u32 uidb_index,
                           const typename Family::header& ip) {
    if (!source) return false;
    using mode = typename Family::ing;
    // A default route would vouch for almost any source, so it counts only where the interface
    // permits it and the route forwards. In strict mode it must then still pass the list below.
    if ((*source)[leaf_f::default_rte] && !(interface[mode::rpf_def_route_en] && (*source)[leaf_f::fwd]))
        return false;
    if ((*source)[leaf_f::fwd] && !(*source)[leaf_f::ifib_lookup])
        return !interface[mode::rpf_strict_en] || ip_ing_strict_rpf<Family>(*source, uidb_index, ip);
    // What is left are routes that do not forward or that lead to the router itself. They pass
    // only where the interface allows self-ping.
    return interface[mode::rpf_self_ping_en] && any_set(*source, leaf_f::ifib_lookup, leaf_f::dc_rte);
}

namespace {

template <class Family>
FWD_INLINE bool ip_urpf_passes(env_t env) {
    const auto& ip = ip_header<Family>(env);
    if constexpr (Family::is_v6)  // neighbours talk to the router from addresses that have no route
        if (env->dst_leaf[leaf_f::ifib_lookup] && is_link_local(ip.src)) return true;
    return ip_urpf_source_passes<Family>(env->flags.src_leaf_read_initiated ? &env->src_leaf : nullptr,
                                         env->ing_uidb, env->baf[baf_f::uidb_index], ip);
}

}  // namespace

namespace {

mpls_rpf_hash_key_st mpls_rpf_hash_key(env_t env) {
    using key_f = mpls_rpf_hash_key_st;
    // The interface index is split: the masked part goes into the key, and the rest picks a bit of
    // the result, so one entry serves a group of interfaces. If the mask cleared the low five
    // bits, index 37 would give 32 for the key and bit 5.
    return key_f{}
        .set(key_f::uidb_11msb, env->baf[baf_f::uidb_index] & key_f::uidb_mask)
        .set(key_f::rpf_id, env->label_leaf[label_leaf_f::nr_fwd::rpf_id]);
}

}  // namespace

template <class Family>
feature_rc_e ip_ing_urpf(env_t env) {
    if (ip_urpf_passes<Family>(env)) [[likely]]
        return FEATURE_RC_SUCCESS;
    return rpf_drop_ip<Family>(env);
}

#define INSTANCES(F)                                                                        \
    template feature_rc_e ip_ing_urpf<F>(env_t);                                            \
    template bool ip_urpf_source_passes<F>(const ip_ufib_leaf_st*, const uidb_ing_st&, u32, \
                                           const typename F::header&);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

feature_rc_e mpls_ing_rpf_part_1(env_t env) {
    using f = label_leaf_f;
    if (env->flags.mpls_expnull_eos ||
        !any_set(env->label_leaf, f::non_recursive, f::recursive, f::vpn_special))
        return rpf_drop_MPLS(env);
    hash_search_part_1<MPLS_RPF_STR>(mpls_rpf_hash_key(env));
    return FEATURE_RC_SUCCESS;
}

feature_rc_e mpls_ing_rpf_part_3(env_t env) {
    const u32 bit = env->baf[baf_f::uidb_index] & ~mpls_rpf_hash_key_st::uidb_mask;
    const auto* const allowed = hash_find<MPLS_RPF_STR>(mpls_rpf_hash_key(env));
    if (allowed && (*allowed)[mpls_rpf_hash_result_st::rpf_bitmap] >> bit & 1) return FEATURE_RC_SUCCESS;
    return rpf_drop_MPLS(env);
}

}  // namespace fwd
