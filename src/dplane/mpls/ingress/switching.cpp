/*
 * Switches a labelled packet towards its next hop, either through the paths of a recursive leaf
 * or, for a collapsed leaf, by what the leaf itself names. The path steps work on the packet's
 * chain and collect the labels to impose in `env`; mpls_ing_impose_process then turns them into
 * the outgoing stack, so it has to run after them. It reuses the received label in place and
 * describes the others in the frame. RC_SUCCESS lets the caller go on with the packet, and any
 * other answer ends the walk.
 */
#include "dplane/mpls/ingress/switching.h"

#include "dplane/ip/ingress/send.h"

namespace fwd {

func_rc_e mpls_ing_impose_process(mpls_packet& packet, bool mpls_leaf_stats_done) {
    const env_t env = packet.env;
    if (!mpls_label_state(env)) return RC_SUCCESS;
    mpls_hdr_st& top = *packet.top;
    const internal_qos_info_st qos = env->internal_qos_info;
    const bool full_ttl = env->label_leaf[label_leaf_f::imp_ttl_255];

    // The innermost takes the received label's place. The others are built apart from the packet, whose
    // Layer 2 header tail steps may yet want.
    u8* const innermost = env->packet_rewrite.end() - label_length;
    // The stack is written backwards from the end of the buffer. With three labels, the innermost
    // number goes into the received label, the outer two become `encap2`, and `protocol_frame_len`
    // grows by 8. The received label keeps its bottom-of-stack bit and its TTL.
    u8* const outermost = write_label_stack(env, env->packet_rewrite.end(), qos.info16.qos_exp,
                                            full_ttl ? mpls_max_ttl : top.ttl(), false);
    top.set_label(header_at<mpls_hdr_st>(innermost).label());
    top.set_exp(qos.exp_i_mark ? qos.info16.qos_cos : qos.info16.qos_exp);
    packet.frame.encap2 = {outermost, innermost};

    // Counts the leaf once for each label in `encap2`, with the length from before they are added,
    // so the growth below must stay after it.
    if (full_ttl && !mpls_leaf_stats_done)
        for (const u8* pushed = outermost; pushed != innermost; pushed += label_length)
            count_pair(env, env->label_leaf[label_leaf_f::stats_ptr], env->protocol_frame_len);
    env->protocol_frame_len += packet.frame.encap2.size();
    return env->flags.skip_xmit ? leave_labels_in_buffer(env, packet.frame) : RC_SUCCESS;
}

func_rc_e mpls_r_leaf_processing_ing(mpls_packet& packet, bool mpls_leaf_stats_done) {
    const env_t env = packet.env;
    const label_ufib_leaf_fields_st& leaf = env->label_leaf;
    if (const func_rc_e rc = l3_ing_process_1st_rldi_mpls(packet.chain(), leaf[label_leaf_f::r_fwd::rldi_ptr],
                                                          leaf[label_leaf_f::ecmp_size]))
        return rc;

    // Without a label for the next hop, the egress stage follows this leaf again and imposes the rest.
    const auto& hop = env->mpls.latest_nrldi;
    const bool tunnelled = env->flags.mpls_label_exist && hop.te_ip_frr_adj;
    const bool imposes = tunnelled || has_label(env, label_slot::igp);
    if (imposes && mpls_ing_impose_process(packet, mpls_leaf_stats_done)) return RC_PKT_DISPOSED;

    // Nothing imposed, or an IGP label alone to a hop without a `label_1`. The mark is set only if
    // the received label was the last, for otherwise labels remain beneath it.
    const bool ends_unlabelled =
        !imposes || (!tunnelled && mpls_label_state(env) == slot_bit(label_slot::igp) && !hop.label_1_valid);
    if (ends_unlabelled && packet.top->eos()) mark_for_disposition(env);
    return RC_SUCCESS;
}

func_rc_e mpls_collapsed_leaf_processing(mpls_packet& packet) {
    using f = struct label_leaf_f::collapsed;
    const env_t env = packet.env;
    const label_ufib_leaf_fields_st& leaf = env->label_leaf;
    const ing_chain chain = packet.chain();
    env->flags.nrldi_invalid = true;

    bool reroute = leaf[f::tunnel_over_tunnel];
    // The receive adjacency is read only when fast reroute is active or the packet is sampled,
    // which spares the common case a lookup.
    if (!reroute && (env->global_uidb_reg.frr_active || env->flags.nf_sampled)) {
        if (!read_entry<RX_ADJ_STR>(leaf[f::rx_adj_ptr], env->rx_adj)) return drop_invalid_entry(env);
        reroute = env->rx_adj[rxadj_f::adj_down];
    }
    // Tested before the leaf's drop bit, so a packet that takes the backup is not dropped on
    // account of the primary.
    if (reroute) {
        const func_rc_e rc = l3_ing_process_bkup_te_collapsed_chain(chain, leaf[f::tx_adj_ptr], 0, true);
        return rc ? rc : mpls_ing_impose_process(packet, true);
    }
    if (leaf[f::drop])
        return ask_for_drop(env, counter::mpls_collapsed_label_leaf_drop, NF_DROP_REASON_DROP_ADJACENCY);

    if (leaf[f::nh_id_valid]) {
        const mpls_label_st out_label = leaf[f::output_label];
        write_nhindex_header(chain, leaf[f::nhindex]);
        chain.fab().set(fab_f::nhindex::out_label, out_label[mpls_label_st::word]);
        if (!out_label[mpls_label_st::eos] && packet.top->eos()) mark_for_disposition(env);
        count_pair(env, leaf[label_leaf_f::stats_ptr], chain.labelled_length());
    } else {
        write_unicast_header(chain, 0);
    }
    return leaf[f::lag] ? l3_ing_choose_lag_member(chain, leaf[f::lag_id]) : RC_SUCCESS;
}

}  // namespace fwd
