// What is settled before a label is looked up: expired and reserved labels, and associated channels.
#include "dplane/entries.h"
#include "dplane/ingress_drop.h"
#include "dplane/lpts/for_us.h"
#include "dplane/mpls/ingress/packet.h"
#include "dplane/punt/mpls.h"

namespace fwd {

namespace {

// Bounds the search in find_gal: a stack whose bottom label lies deeper than this many labels is
// treated as having no associated channel.
constexpr size_t max_parsed_labels = 7;

// The interface has not yet counted the packet.
void early_punt_process_mpls(env_t env, mpls_hdr_st& label, const mpls_punt_row& cause) {
    // An injected packet has no interface to charge: mpls_inward_inj_base fills `ing_uidb` with
    // the VRF alone, so `stats_p` would not point at counters of its own.
    if (!env->inject_flags.injected_pkt) {
        const u32 stats_p = env->ing_uidb[uidb_ing_st::stats_p];
        count_pair(env, stats_p + STATS_IF_LAYER2_UCAST_INPUT_CNT, env->curr_pkt_len);
        // The length comes from the packet and not from `protocol_frame_len`, which pop_null_label
        // may have shortened by now. A packet of 118 bytes with a Layer 2 header of 14 counts 118
        // here and 104 there.
        count_pair(env, stats_p + STATS_IF_PROTO_MPLS_INPUT_CNT, env->curr_pkt_len - env->l2_hdr_len);
    }
    monitor_early_end(env, bufhdr_l3_type_mpls_e);
    punt_process_mpls_ing(env, label, cause);
}

// The next label inherits the TTL, if that is less, and the class that the packet came in. Without an
// answer, the packet has been punted or dropped.
mpls_hdr_st* pop_null_label(env_t env, mpls_hdr_st& null) {
    const u8 ttl = null.ttl();
    mpls_ing_restore_hdr(env, null);
    env->protocol_frame_len -= label_length;

    mpls_hdr_st* const next = label_below(env, null);
    if (!next) {
        early_drop_packet_ing(env, ing_protocol::mpls, counter::mpls_ingress_invalid_label,
                              NF_DROP_REASON_UNROUTABLE);
        return nullptr;
    }
    if (next->ttl() < 2) {
        mpls_ing_handle_expired(env, *next);
        return nullptr;
    }
    // The lesser TTL wins: 20 over 64 leaves 20, and 64 over 20 leaves 20 as well. The label is
    // saved before it changes, so that a later punt can still show the TTL that arrived.
    if (ttl < next->ttl()) {
        save_arrival_label(env, *next);
        next->set_ttl(ttl);
    }
    next->set_exp(env->internal_qos_info.info16.qos_exp);
    return next;
}

}  // namespace

bool check_if_label_in_sr_ranges(mpls_hdr_st entry) {
    using f = global_cfg_entry_st::sr_ranges;
    const global_cfg_entry_st& blocks = *table_entry<GLOBAL_CFG_STR>(GLOBAL_SR_RANGES_INDEX);
    const u32 label = entry.label();
    return (label >= blocks[f::global_block_low] && label <= blocks[f::global_block_high]) ||
           (label >= blocks[f::local_block_low] && label <= blocks[f::local_block_high]);
}

mpls_hdr_st* find_gal(env_t env) {
    const auto stack = label_stack(env->bytes_from(env->network_start), max_parsed_labels);
    return !stack.empty() && stack.back().eos() && stack.back().label() == MPLS_GAL ? &stack.back() : nullptr;
}

void mpls_ing_handle_gal(env_t env, mpls_hdr_st& gal) {
    const auto* const channel = header_in<mpls_ach_st>(env->bytes_from(behind(gal)));
    if (!channel) return;
    env->flags.mpls_ach_bfd_slow_start = channel->type == be16(MPLS_ACH_BFD);
    // Read again by mpls_ing_handle_expired, so this has to run before the TTL is checked. A null
    // label with TTL 64 over a channel label with TTL 1 sets the flag; the null is popped, the
    // channel label expires at the bottom, and the punt gets the cause `pm` instead of `ttl_one`.
    env->flags.ipv6_ll_leaf_or_mpls_dm = channel->type == be16(MPLS_ACH_DELAY_MEASUREMENT) && gal.ttl() == 1;
}

void mpls_ing_handle_expired(env_t env, mpls_hdr_st& label) {
    if (label.ttl() == 1) {
        const bool measures_delay = env->flags.ipv6_ll_leaf_or_mpls_dm && label.eos();
        return early_punt_process_mpls(env, label, measures_delay ? mpls_punt::pm : mpls_punt::ttl_one);
    }
    const bool from_line = !env->inject_flags.injected_pkt && !in_gre_mpls_decap(env);
    early_drop_packet_ing(env, ing_protocol::mpls,
                          from_line && check_if_label_in_sr_ranges(label)
                              ? counter::mpls_ttl_error_with_label_in_sr_range
                              : counter::mpls_ttl_error,
                          NF_DROP_REASON_BAD_TTL);
}

mpls_hdr_st* mpls_ing_handle_reserved_label(env_t env, mpls_hdr_st* label) {
    while (label && label->label() <= MPLS_MAX_RESERVED_LABEL) {
        // An alert is for the control plane, unless it comes from there.
        if (label->label() == MPLS_ROUTER_ALERT && !env->inject_flags.injected_pkt) {
            early_punt_process_mpls(env, *label, mpls_punt::router_alert);
            return nullptr;
        }
        if (label->label() >= MPLS_IMPLICIT_NULL) {
            early_drop_packet_ing(env, ing_protocol::mpls, counter::mpls_ingress_invalid_label,
                                  NF_DROP_REASON_UNROUTABLE);
            return nullptr;
        }
        // Written on each round, so the last reserved label decides. It stays true only when the
        // loop breaks at a null label at the bottom; after a pop that uncovers an ordinary label
        // it is false. read_leaf_and_hash and follow_label rely on it to skip the label lookup.
        env->flags.mpls_expnull_eos = label->eos();
        if (label->eos()) break;
        label = pop_null_label(env, *label);
    }
    return label;
}

void mpls_ing_handle_eos0_drop(env_t env) {
    const u32 stats_p = env->ing_uidb[uidb_ing_st::stats_p];
    count_pair(env, stats_p + STATS_IF_LAYER2_UCAST_INPUT_CNT, env->curr_pkt_len);
    count_pair(env, stats_p + STATS_IF_MPLS_EOS_DROP_INPUT_CNT, env->curr_pkt_len);
    early_drop_packet_ing(env, ing_protocol::mpls, counter::mpls_ingress_eos, NF_DROP_REASON_UNROUTABLE);
}

}  // namespace fwd
