#include "dplane/mpls/egress/stack.h"

#include "npu/transmit.h"

namespace fwd {

namespace {

u32 sr_te_label_count(env_t env) {
    using f = sr_te_lspa_fields_st;
    if (!env->flags.ing_te_nh_bkup_egr_sr_te_thread) return 0;
    return std::min<u32>(env->sr_te_lspa[f::num_of_labels], f::labels.count);
}

}  // namespace

func_rc_e egr_stack::pop() {
    mpls_hdr_st* const next = label_below(env, *top);
    if (!next) return drop_packet(env, counter::mpls_egress_invalid_label);
    next->set_ttl(std::min(next->ttl(), top->ttl()));
    top = next;
    length -= label_length;
    return RC_SUCCESS;
}

func_rc_e mpls_egr_walk_leaf(const egr_chain& chain) {
    using f = label_leaf_f;
    const label_ufib_leaf_fields_st& leaf = chain.env->label_leaf;
    if (leaf[f::non_recursive])
        return l3_egr_follow_next_hops(chain, leaf[f::nr_fwd::nrldi_ptr], leaf[f::ecmp_size]);
    if (leaf[f::recursive])
        return l3_egr_follow_recursive_paths(chain, leaf[f::r_fwd::rldi_ptr], leaf[f::ecmp_size]);
    return chain.drop(counter::mpls_egress_invalid_leaf);
}

func_rc_e make_room_for_labels(env_t env, u8* place, u32 length) {
    u8* const header = std::min(env->pkt_start.get(), place);
    u8* const start = prepend(env, header, length);
    if (!start) return RC_PKT_DISPOSED;
    std::memmove(start, header, place - header);
    env->curr_pkt_len = env->length_from(start);
    env->pkt_start = start;
    return RC_SUCCESS;
}

u32 mpls_egr_impose_length(env_t env) {
    return impose_label_len(env) + (env->flags.flow_or_shg_label + sr_te_label_count(env)) * label_length;
}

void mpls_egr_impose(egr_stack& stack, u8 ttl, bool bottom) {
    const env_t env = stack.env;
    const u8 exp = env->internal_qos_info.info16.qos_exp;
    mpls_hdr_st* top = stack.top;
    if (env->flags.flow_or_shg_label) {
        *--top = env->mpls.flow_or_shg_label_value;
        top->set_exp(exp);
        bottom = false;
    }
    top = &header_at<mpls_hdr_st>(write_label_stack(env, start_of(*top), exp, ttl, false));
    for (u32 n = sr_te_label_count(env); n-- > 0;)
        *--top = mpls_hdr_st::make(env->sr_te_lspa[sr_te_lspa_fields_st::labels[n]][mpls_label_st::label],
                                   exp, false, ttl);
    if (bottom && top != stack.top) stack.top[-1].set_eos(true);

    stack.length += (stack.top - top) * label_length;
    stack.top = top;
    if (env->flags.ing_te_nh_bkup_egr_sr_te_thread && env->flags.l2_flood)
        count_pair(env, env->mpls.sr_te_nh_stats_ptr, stack.length);
}

func_rc_e mpls_egr_impose_process(egr_stack& stack, u8 ttl) {
    const bool bottom = stack.top->eos();
    const u32 length = mpls_egr_impose_length(stack.env);
    if (length > label_length && make_room_for_labels(stack.env, start_of(*stack.top), length - label_length))
        return RC_PKT_DISPOSED;
    ++stack.top;
    stack.length -= label_length;
    mpls_egr_impose(stack, ttl, bottom);
    return RC_SUCCESS;
}

}  // namespace fwd
