/*
 * Adds a packet's IP length to the pair that a route's accounting index selects, separately for
 * destination and source as the interface asks. Ingress takes the leaves already held in `env`,
 * while egress finds both by lookups of its own. Either way `account` has the last say: a missing
 * leaf, or one without a valid index, counts nothing.
 */
#include "dplane/ipfeatures/bgp_pa.h"

#include "npu/route.h"
#include "tables/memory.h"

namespace fwd {

namespace {

template <class Family>
void account(env_t env, u32 first_block, bgp_pa_by by, const ip_ufib_leaf_st* leaf) {
    if (!leaf || !(*leaf)[leaf_f::bgp_pa_valid]) return;
    const u32 index = (*leaf)[leaf_f::r_fwd::bgppa];
    // An index of 64 or more is not counted, as it would land in another block's pairs. For IPv6
    // by source, index 5 is pair (2 + 1) * 64 + 5 = 197 behind the first block.
    if (index < bgp_pa_pairs_per_block)
        count_pair(env, first_block + bgp_pa_pair<Family>(by, index), ip_header<Family>(env).packet_length());
}

const ip_ufib_leaf_st* leaf_at(u32 index) { return index ? table_entry<IP_LEAF_STR>(index) : nullptr; }

}  // namespace

template <class Family>
void ip_ing_bgp_pa(env_t env) {
    const u32 blocks = env->ing_uidb[uidb_ing_st::stats_p] + STATS_IF_BGP_PA_INPUT_CNT;
    if (env->ing_uidb[Family::ing::bpa_dst_en])
        account<Family>(env, blocks, bgp_pa_by::destination, &*env->dst_leaf);
    if (env->ing_uidb[Family::ing::bpa_src_en] && env->flags.src_leaf_read_initiated)
        account<Family>(env, blocks, bgp_pa_by::source, &env->src_leaf);
}

template <class Family>
void ip_egr_bgp_pa(env_t env) {
    using memo = lookup_memo<Family, memo_slot::forward>;
    const auto& ip = ip_header<Family>(env);
    const u32 blocks = env->egr_uidb[uidb_egr_st::stats_p] + STATS_IF_BGP_PA_OUTPUT_CNT, vrf = env->vrf_id;
    if (env->egr_uidb[Family::egr::bpa_dst_en]) {
        // The leaf of the forwarding lookup serves only if the memo is for this table and
        // destination; otherwise the tree is walked again.
        const u32 index = memo::holds(env->metadata(), vrf, ip.dst) ? env->metadata().fwd_leaf_index
                                                                    : walk_prefix_tree<Family>(vrf, ip.dst);
        account<Family>(env, blocks, bgp_pa_by::destination, leaf_at(index));
    }
    if (env->egr_uidb[Family::egr::bpa_src_en])
        account<Family>(env, blocks, bgp_pa_by::source, leaf_at(lookup_source<Family>(env, vrf, ip.src)));
}

#define INSTANCES(F)                       \
    template void ip_ing_bgp_pa<F>(env_t); \
    template void ip_egr_bgp_pa<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
