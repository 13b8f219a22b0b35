// The ingress pipeline of a labelled packet: one body, of which each way in runs what its row says.
#include "dplane/mpls/ingress/ingress.h"

#include "dplane/callouts/mpls_ingress.h"
#include "dplane/ingress_drop.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/ip/ingress/send.h"
#include "dplane/mpls/hash.h"
#include "dplane/mpls/ingress/switching.h"
#include "dplane/mpls/pseudowire/disposition.h"
#include "dplane/punt/mpls.h"
#include "dplane/qos/initial.h"
#include "npu/tail.h"

namespace fwd {

namespace {

// One row per way in. Fields that an entry point leaves out are false, and `path` is then `main`;
// a new field must therefore mean the common case when it is zero.
struct mpls_ing_entry {
    bool racetrack;  // the input node has seen that the label only needs its leaf followed
    bool unchecked;  // it has seen nothing
    bool global_features;
    bool injected;
    mpls_ing_path path;

    constexpr bool has_features() const { return !racetrack && !injected; }
};

// The points run in order: 1 once the packet is taken in, 2 with leaf and hash known, 3 before the
// QoS state goes into the fabric header, 4 once the leaf has been followed. True means that a
// feature has disposed of the packet, and the caller must not touch it further.
template <unsigned Point>
FWD_INLINE bool features_take_packet(const mpls_packet& packet, mpls_ing_entry entry) {
    return entry.has_features() &&
           feature_callout_mpls_ing<Point>(packet.env, *packet.top) == FEATURE_RC_PKT_DISPOSED;
}

// ---- Taking the packet in

// Without an answer, the packet has been dropped.
FWD_INLINE mpls_hdr_st* find_top_label(env_t env, mpls_ing_entry entry) {
    env->network_start = env->pkt_start + env->l2_hdr_len;
    env->protocol_frame_len = env->curr_pkt_len - env->l2_hdr_len;
    // Only an unchecked packet may be too short to hold a label. The other ways in are promised
    // one, so they read it without a length check.
    if (!entry.unchecked) return &header_at<mpls_hdr_st>(env->network_start);
    mpls_hdr_st* const top = label_at(env, env->network_start);
    if (!top)
        early_drop_packet_ing(env, ing_protocol::mpls, counter::mpls_ingress_invalid_label,
                              NF_DROP_REASON_UNROUTABLE);
    return top;
}

// Answers the label to look up, with its TTL spent; or null, if the packet goes no further.
FWD_INLINE mpls_hdr_st* take_in(env_t env, mpls_ing_entry entry) {
    // Out of a tunnel, the interface and the Layer 3 offset come from the parameters of the
    // previous pass, for `baf` does not describe the inner packet.
    const bool tunnelled = entry.path == mpls_ing_path::gre_decap;
    const gre_decap_param_st& tunnel = env->multipass_param.gre_decap;
    read_entry<ING_UIDB_STR>(tunnelled ? tunnel.gre_uidb_index : env->baf[baf_f::uidb_index], env->ing_uidb);
    env->l2_hdr_len = tunnelled ? tunnel.l3_offset : env->baf[baf_f::l3_offset];

    mpls_hdr_st* top = find_top_label(env, entry);
    if (!top) return nullptr;
    // Has to come before the reserved labels, since pop_null_label copies `qos_exp` into the label
    // that it uncovers.
    if (entry.path != mpls_ing_path::bvi) init_internal_qos_mpls_ing(env, top->exp());
    // A single label that is not the channel's own cannot have one beneath it, so the stack is not
    // walked for it.
    if (!entry.racetrack && !tunnelled && (!top->eos() || top->label() == MPLS_GAL))
        if (mpls_hdr_st* const gal = find_gal(env)) mpls_ing_handle_gal(env, *gal);
    // Together with the same check in pop_null_label this keeps the subtraction below from
    // wrapping a TTL of 0 round to 255.
    if (entry.unchecked && top->ttl() < 2) {
        mpls_ing_handle_expired(env, *top);
        return nullptr;
    }
    if (!entry.racetrack && top->label() <= MPLS_MAX_RESERVED_LABEL) [[unlikely]] {
        top = mpls_ing_handle_reserved_label(env, top);
        if (!top) return nullptr;
    }
    // Before the TTL is spent, so that a punt shows the one received. If pop_null_label has
    // already saved a label, that one stays.
    save_arrival_label(env, *top);
    top->set_ttl(top->ttl() - 1);
    // Stands ahead of the interface counters because mpls_ing_handle_eos0_drop charges the packet
    // itself; further down, the Layer 2 input would be counted twice.
    if (!entry.racetrack && env->ing_uidb[ing_l3_f::mpls::eos0_drop_en] && !top->eos()) [[unlikely]] {
        mpls_ing_handle_eos0_drop(env);
        return nullptr;
    }

    const u32 stats_p = env->ing_uidb[uidb_ing_st::stats_p], length = env->curr_pkt_len;
    count_pair(env, stats_p + STATS_IF_LAYER2_UCAST_INPUT_CNT, length);
    if (!entry.racetrack) count_pair(env, stats_p + STATS_IF_PROTO_MPLS_INPUT_CNT, length - env->l2_hdr_len);
    return top;
}

// ---- Following its leaf

FWD_INLINE void read_leaf_and_hash(const mpls_packet& packet) {
    const env_t env = packet.env;
    const u32 ifhandle = env->ing_uidb[ing_l3_f::uidb_ifhandle];
    // A null label at the bottom has no leaf to read. Clearing the leaf makes the later tests for
    // exceptions and pseudowires come out false, where a leftover one could send the packet
    // astray.
    if (env->flags.mpls_expnull_eos) [[unlikely]]
        env->label_leaf = {};
    else
        read_label_leaf(env, *packet.top);
    plat_fab_hdr_write_mpls_uni_part_1(env, env->fabric_rewrite(), ifhandle);
    env->l3_raw_hash = hash_lb_mpls(env, env->network_start, ifhandle, env->global_uidb_reg.router_id);
}

// RC_SUCCESS if the leaf is to be followed like any other.
[[gnu::noinline]] func_rc_e mpls_ing_handle_leaf_exception(mpls_packet& packet, mpls_ing_entry entry) {
    const env_t env = packet.env;
    const label_ufib_leaf_fields_st& leaf = env->label_leaf;
    // The order settles a leaf with several of these bits: a tree's leaf that is also marked for
    // reception goes to mpls_ing_p2mp and is not punted here.
    if (leaf[label_leaf_f::p2mp]) return mpls_ing_p2mp(packet, entry.has_features());
    if (leaf[label_leaf_f::pwhe] && entry.has_features()) return mpls_ing_pwhe_decap(env, *packet.top);
    if (leaf[label_leaf_f::receive_entry_type])
        return punt_process_mpls_ing(env, *packet.top, mpls_punt::ing_forus);
    return RC_SUCCESS;
}

// On an interface in VRF 5, a leaf whose `vpn_key` is 7 is refused, and one with 5 passes. An
// interface in VRF 0 may use either.
FWD_INLINE func_rc_e check_label_owner(env_t env) {
    if (may_use_label(env->ing_uidb, env->label_leaf)) [[likely]]
        return RC_SUCCESS;
    return ask_for_drop(env, counter::mpls_csc_security_check_failed, NF_DROP_REASON_UNKNOWN);
}

// The first matching bit decides, so the order of the tests matters. An answer other than
// RC_SUCCESS goes through l3_ing_process_punt_drop in follow_label, which is why the drops here
// are only asked for.
FWD_INLINE func_rc_e mpls_leaf_processing_ing(mpls_packet& packet, mpls_ing_entry entry) {
    using f = label_leaf_f;
    const env_t env = packet.env;
    const label_ufib_leaf_fields_st& leaf = env->label_leaf;
    if (leaf[f::collapsed] && !entry.injected) return mpls_collapsed_leaf_processing(packet);
    if (leaf[f::non_recursive]) [[likely]] {
        // Replaces the hash of the packet with one fixed for the label, so that all its traffic
        // takes the same path. It must be in place before the leaf processing chooses one.
        if (leaf[f::nr_fwd::label_hash_en]) env->l3_raw_hash = leaf[f::nr_fwd::top_label_hash];
        if (const func_rc_e rc = check_label_owner(env)) return rc;
        const func_rc_e rc = mpls_nr_leaf_processing_ing(packet, false);
        if (entry.global_features && rc == RC_SUCCESS) li_set_pkt_li_flag(env);
        return rc;
    }
    if (leaf[f::recursive]) {
        if (leaf[f::recursive_lsp_stats]) count_pair(env, leaf[f::stats_ptr], env->protocol_frame_len);
        const func_rc_e rc = check_label_owner(env);
        return rc ? rc : mpls_r_leaf_processing_ing(packet, false);
    }
    if (leaf[f::tp]) return mpls_tp_leaf_processing_ing(packet);
    if (leaf[f::vpn_special] && !entry.racetrack) return mpls_to_ip_ing(packet);
    // Nothing to follow yet: forward hands the packet to the pseudowire code after the last
    // feature point, and mpls_inward_inj_base drops it.
    if (is_vc_label(leaf)) return RC_SUCCESS;
    return ask_for_drop(env,
                        check_if_label_in_sr_ranges(*packet.top)
                            ? counter::mpls_leaf_in_sr_range_with_no_control_flags_set
                            : counter::mpls_leaf_with_no_control_flags_set,
                        NF_DROP_REASON_UNROUTABLE);
}

// A packet under a null label is routed before the features mark it; any other follows its leaf after.
FWD_INLINE func_rc_e follow_label(mpls_packet& packet, mpls_ing_entry entry) {
    const env_t env = packet.env;
    const bool null_label = !entry.racetrack && env->flags.mpls_expnull_eos;
    if (null_label && mpls_to_ip_ing(packet)) return RC_PKT_DISPOSED;
    if (has_leaf_exception(env->label_leaf)) [[unlikely]]
        if (mpls_ing_handle_leaf_exception(packet, entry)) return RC_PKT_DISPOSED;
    if (features_take_packet<3>(packet, entry)) return RC_PKT_DISPOSED;
    // Written only after feature point 3, so that the header carries the QoS state as the features
    // have left it.
    plat_fab_hdr_write_qos_info(env, env->fabric_rewrite());
    if (null_label) return RC_SUCCESS;

    const func_rc_e rc = mpls_leaf_processing_ing(packet, entry);
    return rc == RC_SUCCESS ? rc : l3_ing_process_punt_drop(packet.chain(), rc);
}

// ---- The pipeline

// A service chain's tail step takes the packet itself.
FWD_COLD void mpls_ing_handle_extra(env_t env) {
    if (!tail_pending(env, tail_proc_nsh)) leave_for_next_pass(env, env->fabric_rewrite());
}

FWD_INLINE void send(const mpls_packet& packet) {
    if (packet.env->flags.skip_xmit) [[unlikely]]
        mpls_ing_handle_extra(packet.env);
    else
        transmit(packet.env, packet.frame, DISP_TO_FAB);
}

// The frame starts at the label to look up, which leaves out the Layer 2 header and any null
// labels popped; `protocol_frame_len` has been shortened to match.
FWD_INLINE mpls_packet packet_from(env_t env, mpls_hdr_st& top) {
    return {env, &top, unicast_frame(env, start_of(top), env->protocol_frame_len)};
}

FWD_INLINE void forward(env_t env, mpls_ing_entry entry) {
    mpls_hdr_st* const top = take_in(env, entry);
    if (!top) return;
    mpls_packet packet = packet_from(env, *top);
    if (features_take_packet<1>(packet, entry)) return;

    if (!entry.racetrack) l3_ing_lookup_extra_uidb(env);
    read_leaf_and_hash(packet);
    // The flag is set by the hash, so it cannot be tested earlier. Packets from a bridge domain or
    // a tunnel go on in spite of it.
    if (env->flags2.entropy_label_invalid && entry.path == mpls_ing_path::main) [[unlikely]]
        return void(drop_packet(env, counter::entropy_label_stack_has_invalid_field_values));
    if (features_take_packet<2>(packet, entry)) return;
    if (entry.global_features) mpls_ing_global_features_1(env, *top);

    if (follow_label(packet, entry) || features_take_packet<4>(packet, entry)) return;
    if (is_vc_label(env->label_leaf)) [[unlikely]]
        return mpls_ing_handle_vc_label(env, *packet.top);
    send(packet);
}

// Tail steps are only enabled along the way and run here, also for a packet that forward has
// already punted, dropped or left for a further pass. A return inside forward is therefore fine,
// but none may skip the second call.
FWD_INLINE void run(env_t env, mpls_ing_entry entry) {
    forward(env, entry);
    do_tail_processing(env, entry.path == mpls_ing_path::gre_decap ? pipeline::gre_decap_mpls_inner_ing
                                                                   : pipeline::mpls_ing);
}

}  // namespace

void mpls_ing_racetrack(env_t env) { run(env, {.racetrack = true}); }

void mpls_ing_perf(env_t env, bool global_feature_enabled) {
    run(env, {.global_features = global_feature_enabled});
}

void mpls_ing_nonperf(env_t env, mpls_ing_path path) {
    run(env, {.unchecked = true, .global_features = path != mpls_ing_path::gre_decap, .path = path});
}

// Does without take_in, and so without its counters, its TTL handling and its QoS set-up. The
// interface entry is made up with nothing but the VRF, which is what may_use_label compares. A
// null from find_top_label passes straight through the loop over reserved labels.
void mpls_inward_inj_base(env_t env) {
    constexpr mpls_ing_entry entry{.unchecked = true, .injected = true};
    env->ing_uidb = uidb_ing_st{}.set(ing_l3_f::table_id, env->vrf_id);
    env->l2_hdr_len = 0;
    mpls_hdr_st* const top = mpls_ing_handle_reserved_label(env, find_top_label(env, entry));
    if (!top) return;
    save_arrival_label(env, *top);
    mpls_packet packet = packet_from(env, *top);
    read_leaf_and_hash(packet);
    if (follow_label(packet, entry)) return;

    // No chain has given the header of a pseudowire's label a type, and none is injected.
    if (is_vc_label(env->label_leaf))
        drop_packet(env, counter::mpls_ingress_invalid_label);
    else
        send(packet);
}

}  // namespace fwd
