/*
 * Labels a copy at egress and sends it to the line. Both entry points load the chain's first entry
 * into `label_leaf`, which `send_replica` relies on, and differ in table, pass and TTL.
 */
#include "dplane/mpls/pseudowire/replica.h"

#include "dplane/mpls/egress/second_half.h"
#include "dplane/mpls/egress/stack.h"

namespace fwd {

namespace {

// From the entry in `label_leaf`.
void send_replica(env_t env, egr_pass pass, const pw_replica& copy, u8 ttl) {
    if (pass == egr_pass::l2flood) env->input_ifh = 0;
    l3_prep_wr_label(env, label_slot::vc, copy.vc_label);
    env->l2_hdr_len = sizeof(ether_hdr);
    env->l2_frame_len = sizeof(ether_hdr) + copy.length;
    if (mpls_egr_walk_leaf({env, pass, copy.frame, copy.fab}) == RC_PKT_DISPOSED) return;

    const u32 control_word = copy.cw * control_word_length;
    // Comes after the walk, because the length of the labels depends on what the walk has found.
    if (make_room_for_labels(env, copy.frame, control_word + mpls_egr_impose_length(env))) return;
    u8* const payload = copy.frame - control_word;
    // Zeroes the 1 * 4 = 4 bytes in front of the frame; without a control word the length is 0 and
    // nothing is written.
    std::memset(payload, 0, control_word);
    egr_stack stack{env, &header_at<mpls_hdr_st>(payload), control_word + copy.length};
    mpls_egr_impose(stack, ttl, true);
    mpls_egr_part2(env, pass, *stack.top, stack.length);
}

}  // namespace

void mpls_egr_pw_replica(env_t env, const pw_replica& copy, u32 l2vpn_ldi_ptr) {
    read_entry<L2VPN_LDI_STR>(l2vpn_ldi_ptr, env->label_leaf);
    send_replica(env, egr_pass::l2flood, copy, pw_label_ttl);
}

void mpls_egr_pwhe_replica(env_t env, const pw_replica& copy, u32 pwhe_ll, egr_pass pass) {
    env->flags.mpls_label_exist = false;
    read_entry<MPLS_LEAF_STR>(pwhe_ll, env->label_leaf);
    send_replica(env, pass, copy, mpls_max_ttl);
}

}  // namespace fwd
