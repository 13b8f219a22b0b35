/*
 * Copies the front of the frame into the classification state; a later call copies again only if
 * it can save more bytes than are already held.
 */
#include "dplane/classify/saved_header.h"

#include "dplane/classify/keys.h"

namespace fwd {

void pkt_ing_save_hdr(env_t env, u32 length, const mpls_hdr_st* top_label) {
    classify_state_st& saved = env->classify;
    const bytes_view front =
        clipped(env->bytes_from(env->pkt_start), 0, std::min<size_t>(length, saved.packet_save_area.size()));
    if (env->flags.egr_wred_valid_or_ing_l2_saved && saved.saved_pkt_hdr_len >= front.size()) return;

    env->flags.egr_wred_valid_or_ing_l2_saved = true;
    saved.orig_pkt_start = env->pkt_start;
    saved.saved_pkt_hdr_len = front.size();
    saved.saved_pkt_l2_hdr_len = env->l2_hdr_len;
    std::ranges::copy(front, saved.packet_save_area.begin());
    if (!top_label) return;

    const bytes_span copy = bytes_span(saved.packet_save_area).first(front.size());
    // The label's distance from `pkt_start` is the same in the copy, so the received label goes
    // there and the packet itself stays unchanged.
    if (auto* const label = header_in<mpls_hdr_st>(skip(copy, start_of(*top_label) - env->pkt_start)))
        *label = received_label(env, *top_label);
}

}  // namespace fwd
