/*
 * Charges a dropped frame to the statistics of its interface, then counts and drops it; one form
 * only counts and leaves the frame alone.
 */
#include "dplane/l2_drop.h"

namespace fwd {

packet_disposed ing_l2_if_drop_with_stats(env_t env, counter why) {
    // A zero pointer means that there is nothing to charge, as with any other origin; the packet
    // is still dropped under `why`.
    const u32 stats_p = env->l2_ing_origin == l2_origin::circuit ? env->ing_uidb[uidb_ing_st::stats_p]
                        : env->l2_ing_origin == l2_origin::pseudowire
                            ? env->label_leaf[label_leaf_f::stats_ptr]
                            : 0;
    if (stats_p) count_pair(env, stats_p + STATS_IF_DROP_INPUT_CNT, env->vlib_buffer->length_in_chain());
    return drop_packet(env, why);
}

void charge_egress_drop(env_t env) {
    if (const u32 stats_p = env->egr_uidb[uidb_egr_st::stats_p])
        count_pair(env, stats_p + STATS_IF_DROP_OUTPUT_CNT, env->l2_frame_len);
}

packet_disposed egr_l2_if_drop_with_stats(env_t env, counter why) {
    charge_egress_drop(env);
    return drop_packet(env, why);
}

void egr_l2_if_count_drop(env_t env, counter why) {
    charge_egress_drop(env);
    count_drop(env, why);
}

}  // namespace fwd
