// The top label is the local one of the next hop that the ingress stage chose. It is swapped for that hop's
// own, gives way to a stack, or is popped. Its TTL has been spent already.
#include "dplane/mpls/egress/unicast.h"

#include "dplane/ip/egress/rewrite.h"
#include "dplane/mpls/egress/second_half.h"
#include "dplane/mpls/egress/stack.h"
#include "dplane/timing.h"
#include "npu/fabric.h"
#include "npu/tail.h"

namespace fwd {

namespace {

enum class label_operation : u8 { swap, impose, pop };

// An earlier pass may have collected labels of its own.
void take_up(const egr_stack& stack) {
    const env_t env = stack.env;
    plat_fab_hdr_init_internal_qos_egr(env, received_fabric_header(env));
    env->flags.mpls_label_exist = env->flags.mpls_stack_exists = false;
    env->flags.flow_or_shg_label = env->flags.ing_te_nh_bkup_egr_sr_te_thread = false;
    env->network_start = start_of(*stack.top);
    env->mpls.lookup_label = *stack.top;
    stack.save_for_punts();
    stack.set_frame_length();
}

// Without a top label, the packet has been dropped.
egr_stack stack_behind_header(env_t env) {
    mpls_hdr_st* const top = label_at(env, env->pkt_start + fab_f::uni::layout.length);
    if (!top) drop_packet(env, counter::mpls_egress_invalid_label);
    return {env, top, env->curr_pkt_len - fab_f::uni::layout.length};
}

bool marked_for_disposition(env_t env) { return received_fabric_header(env)[fab_f::uni::md]; }

func_rc_e walk_from_top_label(const egr_stack& stack) {
    const env_t env = stack.env;
    const u32 label = stack.top->label();
    take_up(stack);
    if (label <= MPLS_MAX_RESERVED_LABEL && label != MPLS_ROUTER_ALERT)
        return drop_packet(env, counter::mpls_egress_invalid_label);
    read_label_leaf(env, *stack.top);
    const func_rc_e rc =
        mpls_egr_walk_leaf({env, egr_pass::mpls, env->network_start, received_fabric_header(env)});
    return rc == RC_PKT_DISPOSED ? rc : RC_SUCCESS;
}

label_operation choose_operation(const egr_stack& stack) {
    const env_t env = stack.env;
    const common_flags_st flags = env->flags;
    const bool direct = env->label_leaf[label_leaf_f::non_recursive];
    const bool lone_label =
        direct ? !flags.mpls_stack_exists : !flags.mpls_label_exist && !flags.nrldi_invalid;
    if (env->nrldi[nrldi_f::label_1_valid] && lone_label) return label_operation::swap;
    if (!flags.mpls_label_exist || (!direct && marked_for_disposition(env))) return label_operation::pop;
    return stack.top->eos() && !mpls_egr_impose_length(env) ? label_operation::pop : label_operation::impose;
}

// Pops, imposes on or swaps the top label. The pop of the last label, which leaves an IP packet, is each
// caller's own.
func_rc_e apply(label_operation operation, egr_stack& stack) {
    const env_t env = stack.env;
    if (operation == label_operation::pop) return stack.pop();
    if (operation == label_operation::impose)
        return mpls_egr_impose_process(
            stack, env->global_uidb_reg.mpls_ttl_propagate ? stack.top->ttl() : mpls_max_ttl);
    stack.top->set_label(env->nrldi[nrldi_f::output_label][mpls_label_st::label]);
    return RC_SUCCESS;
}

void pop_to_ip(const egr_stack& stack, u32 vrf) {
    const env_t env = stack.env;
    env->vrf_id = vrf;
    mpls_to_ip_egr(stack, marked_for_disposition(env) && !env->inject_flags.injected_pkt);
}

// The next pass reads the adjacency, which leads into a bridge domain.
void leave_for_bridge(const egr_stack& stack) {
    const env_t env = stack.env;
    env->network_start = start_of(*stack.top);
    env->protocol_frame_len = stack.length;
    env->multipass_param.bvi_l3_egr.tx_adj_ptr = env->nrldi[nrldi_f::non_te::tx_adj_ptr];
    enable_tail_processing(env, tail_proc_multipass);
    env->flags.skip_xmit = false;
}

void switch_by_leaf(env_t env) {
    egr_stack stack = stack_behind_header(env);
    mpls_hdr_st* const received = stack.top;
    if (!received || walk_from_top_label(stack)) return;

    const label_operation operation = choose_operation(stack);
    if (operation == label_operation::pop && received->eos())
        return pop_to_ip(stack, env->label_leaf[label_leaf_f::vpn_key]);
    if (apply(operation, stack)) return;
    if (env->flags.skip_xmit) return leave_for_bridge(stack);
    mpls_egr_part2(env, egr_pass::mpls, *stack.top, stack.length, received);
}

void switch_by_nhindex(env_t env) {
    constexpr u32 unknown_vrf = 0xffff;
    egr_stack stack = stack_behind_header(env);
    mpls_hdr_st* const received = stack.top;
    if (!received) return;
    take_up(stack);
    if (received->label() <= MPLS_MAX_RESERVED_LABEL)
        return void(drop_packet(env, counter::mpls_egress_invalid_label));

    const fabric_hdr_st& fab = received_fabric_header(env);
    const auto out_label = mpls_label_st{}.set(mpls_label_st::word, fab[fab_f::nhindex::out_label]);
    env->tx_adj = nhindex_adjacency(fab[fab_f::nhindex::index]);
    if (out_label[mpls_label_st::eos] && !marked_for_disposition(env))
        received->set_label(out_label[mpls_label_st::label]);
    else if (received->eos())
        return pop_to_ip(stack, unknown_vrf);
    else if (stack.pop())
        return;
    mpls_egr_part2(env, egr_pass::mpls, *stack.top, stack.length, received);
}

}  // namespace

void mpls_egr(env_t env, bool add_timestamp) {
    // Not the hash of the last packet that the stage's ingress ran: this one's own, as its ingress gave it.
    env->l3_raw_hash = received_fabric_header(env)[fab_f::uni::raw_hash];
    if (!add_timestamp || mpls_pm_tx_timestamp(env, env->pkt_start + fab_f::uni::layout.length) == RC_SUCCESS)
        switch_by_leaf(env);
    do_tail_processing(env, pipeline::mpls_egr);
}

void mpls_nhindex_egr(env_t env) {
    // Likewise, as far as a next-hop-index header carries it.
    env->l3_raw_hash = nhindex_raw_hash(received_fabric_header(env));
    switch_by_nhindex(env);
    do_tail_processing(env, pipeline::mpls_egr);
}

void mpls_egr_gre_over_mpls(env_t env, mpls_hdr_st& top, u32 length) {
    egr_stack stack{env, &top, length};
    env->flags.use_ps_raw_hash = true;
    if (walk_from_top_label(stack)) return;

    const label_operation operation = choose_operation(stack);
    if (operation == label_operation::pop && top.eos())
        top.set_label(ip_version_below(env, top) == 6 ? MPLS_IPV6_EXPLICIT_NULL : MPLS_IPV4_EXPLICIT_NULL);
    else if (apply(operation, stack))
        return;
    mpls_egr_part2(env, egr_pass::mpls, *stack.top, stack.length, &top);
}

}  // namespace fwd
