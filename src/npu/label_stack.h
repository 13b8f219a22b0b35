// The labels that a packet is to gain. The steps of a chain each put theirs into a slot of its own as they
// meet it, in any order; an imposer writes them all at once.
#pragma once

#include "npu/env.h"

namespace fwd {

// From the bottom of the stack to its top.
enum class label_slot : u8 { vc, vpn, bgp, igp3, igp2, igp, mp, te_tunn };

constexpr u8 slot_bit(label_slot slot) { return 1 << u8(slot); }

// The filled slots, a bit each, and what their labels will add to the packet.
FWD_INLINE u8 mpls_label_state(env_t env) { return env->flags.mpls_label_exist ? env->mpls.label_state : 0; }
FWD_INLINE u32 impose_label_len(env_t env) {
    return std::popcount(mpls_label_state(env)) * sizeof(mpls_hdr_st);
}

FWD_INLINE bool has_label(env_t env, label_slot slot) { return mpls_label_state(env) & slot_bit(slot); }
FWD_INLINE u32 label_in(env_t env, label_slot slot) { return env->mpls.l3_encaps[u8(slot)]; }

// Fills a slot, in place of any label that it had.
FWD_INLINE void l3_prep_wr_label(env_t env, label_slot slot, u32 label) {
    env->mpls.l3_encaps[u8(slot)] = label;
    env->mpls.label_state = mpls_label_state(env) | slot_bit(slot);
    env->flags.mpls_label_exist = true;
}

FWD_INLINE void l3_prep_wr_label(env_t env, label_slot slot, mpls_label_st word) {
    l3_prep_wr_label(env, slot, word[mpls_label_st::label]);
}

// For a stored label whose lowest bit says whether there is one. Answers that.
FWD_INLINE bool l3_prep_label_if_present(env_t env, label_slot slot, mpls_label_st word) {
    if (word[mpls_label_st::eos]) l3_prep_wr_label(env, slot, word);
    return word[mpls_label_st::eos];
}

// Says that the packet's label gives way to a stack, even if no slot is filled for it.
inline void expect_label_stack(env_t env) {
    env->mpls.label_state = mpls_label_state(env);
    env->flags.mpls_label_exist = env->flags.mpls_stack_exists = true;
}

inline void l3_prep_invalid_label(env_t env, label_slot slot) {
    env->mpls.label_state = mpls_label_state(env) & ~slot_bit(slot);
    env->flags.mpls_label_exist = env->mpls.label_state != 0;
}

// Writes the labels so that the stack ends at `end`, and answers where it starts. There must be room for
// `impose_label_len` bytes. With `bottom`, no other label follows.
inline u8* write_label_stack(env_t env, u8* end, u8 exp, u8 ttl, bool bottom) {
    for (u32 slots = mpls_label_state(env); slots; slots &= slots - 1) {
        end -= sizeof(mpls_hdr_st);
        header_at<mpls_hdr_st>(end) =
            mpls_hdr_st::make(env->mpls.l3_encaps[std::countr_zero(slots)], exp, bottom, ttl);
        bottom = false;
    }
    return end;
}

}  // namespace fwd
