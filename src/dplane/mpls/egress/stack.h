// The label stack of a packet at egress, and what can be done to it once the chain has been walked.
//
// The fabric header always stays whole: labels that are pushed move it towards the front.
#pragma once

#include "dplane/ip/egress/chain.h"
#include "dplane/mpls/labels.h"
#include "npu/label_stack.h"
#include "wire/ethernet.h"

namespace fwd {

struct egr_stack {
    env_t env;
    mpls_hdr_st* top;
    u32 length;  // from there to the end of the packet

    // Gives the chain's counters the lengths of a frame without tags.
    void set_frame_length() const {
        env->l2_hdr_len = sizeof(ether_hdr);
        env->l2_frame_len = sizeof(ether_hdr) + length;
    }

    // A punt from the second half starts with these.
    void save_for_punts() const {
        const bytes_view labels = env->bytes_from(start_of(*top));
        env->mpls.orig_l3_encaps = {};
        std::memcpy(&env->mpls.orig_l3_encaps, labels.data(),
                    std::min<size_t>(labels.size(), 2 * label_length));
    }

    // Removes a label that is not the last. The next one inherits its TTL, if that is less.
    func_rc_e pop();
};

// Follows `label_leaf`.
func_rc_e mpls_egr_walk_leaf(const egr_chain& chain);

// Opens `length` bytes in front of `place`, by moving what lies before it.
func_rc_e make_room_for_labels(env_t env, u8* place, u32 length);

// What the imposer would write: the flow label, the collected labels, and a segment-routed tunnel's.
u32 mpls_egr_impose_length(env_t env);

// Writes those in front of `stack`, into room that is there, and takes the new top. With `bottom`, no other
// label follows them.
void mpls_egr_impose(egr_stack& stack, u8 ttl, bool bottom);

// Puts them in the place of the top label.
func_rc_e mpls_egr_impose_process(egr_stack& stack, u8 ttl);

// Removes the last label, and sends the IP packet through its own second half. With `pays_for_hop` the
// ingress stage has charged only the label.
void mpls_to_ip_egr(const egr_stack& stack, bool pays_for_hop);

}  // namespace fwd
