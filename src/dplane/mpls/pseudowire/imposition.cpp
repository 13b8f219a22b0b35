/*
 * Puts a pseudowire's labels in front of a frame and fills the fabric header that takes it to its
 * output queue. Both entry points load the chain's first entry into `label_leaf`, then run
 * `start`, `walk_chain` and `finish` of one `imposition` in this order. The walk leaves its
 * results in the environment, where `finish` finds the adjacency and the labels. After a step that
 * answers non-zero the packet is no longer in hand, so the later steps must not run.
 */
#include "dplane/mpls/pseudowire/imposition.h"

#include "dplane/ip/ingress/chain.h"
#include "dplane/ip/ingress/send.h"
#include "dplane/lag/lag.h"
#include "dplane/mpls/labels.h"
#include "dplane/punt/mpls.h"

namespace fwd {

namespace {

using xid_f = xid_result_st;

// The entry from which the chain starts is `label_leaf`.
struct imposition {
    env_t env;
    const xid_result_st& pw;
    // The caller's own object; the const methods still fill its `encap1` and `encap2` through this
    // reference.
    transmit_st& frame;
    u32 hash;
    bool mirror;

    u8* payload() const { return const_cast<u8*>(frame.payload); }
    // Grows with `encap2`: at first the frame and what a mirror put before it, after
    // `write_encapsulation` also the labels and the control word.
    u32 length() const { return frame.encap2.size() + frame.payload_len; }

    // An odd handle tells the egress stage that the packet came from no interface that it could name.
    func_rc_e start(u32 rawhash) const {
        // A `rawhash` of 6 goes in as 7, and 7 stays 7.
        plat_fab_hdr_write_mpls_uni_part_1(env, env->fabric_rewrite(), rawhash | 1);
        plat_fab_hdr_write_qos_info(env, env->fabric_rewrite());
        env->flags.mpls_label_exist = false;
        if (env->label_leaf[label_leaf_f::receive_entry_type])
            return punt_process_mpls_ing(env, header_at<mpls_hdr_st>(payload()), mpls_punt::ing_forus);
        // A mirror's copy leaves before the counters, so it is not charged to the pseudowire.
        if (mirror) return RC_SUCCESS;

        env->flags2.xid_enabled = true;
        if (pw[xid_f::vpls_service])
            count_pair(env, pw[xid_f::info::pw::imp_pw_stats_ptr], length());
        else if (env->inject_flags.injected_pkt)
            count_pair(env, env->ing_uidb[uidb_ing_st::stats_p] + STATS_IF_LAYER2_UNK_UCAST_INPUT_CNT,
                       length());
        return RC_SUCCESS;
    }

    // No one can be told of a frame, so whatever the chain refuses is dropped as `invalid`.
    func_rc_e walk_chain(bool may_be_direct, counter invalid) const {
        using f = label_leaf_f;
        const label_ufib_leaf_fields_st& leaf = env->label_leaf;
        // The direct way wins if the leaf has both bits. The multihomed caller rules it out, so
        // its leaf must be recursive.
        const bool direct = may_be_direct && leaf[f::non_recursive];
        if (!direct && !leaf[f::recursive]) return drop_packet(env, invalid);

        // A frame of 100 bytes with a control word gives 100 + 1 * 4 = 104; the labels are not in
        // it yet.
        env->protocol_frame_len = length() + pw[xid_f::cw] * control_word_length;  // for the chain's counters
        env->rx_adj = {};                                                          // which may read none
        const ing_chain chain =
            start_ing_chain(env, mirror ? ing_thread::pw_span : ing_thread::mpls, payload(), hash);
        const func_rc_e rc =
            direct ? l3_ing_process_base_nrldi(chain, leaf[f::nr_fwd::nrldi_ptr], leaf[f::ecmp_size])
                   : l3_ing_process_1st_rldi_mpls(chain, leaf[f::r_fwd::rldi_ptr], leaf[f::ecmp_size]);
        // `invalid` is counted once for either failure. A packet that the chain has disposed of
        // must not be dropped again; one with another code is still in hand and is dropped without
        // a second count.
        if (rc == RC_SUCCESS) return rc;
        count_drop(env, invalid);
        return rc == RC_PKT_DISPOSED ? rc : drop_packet_no_counter(env);
    }

    u32 output_queue() const {
        const rxadj_fields_st& adjacency = env->rx_adj;
        if (!adjacency[rxadj_f::rx_lag_adj]) return adjacency[rxadj_f::vqi_voq];
        // The bundle member comes from `lagm` in the fabric header, which must be set by now.
        return lag_member_queue(adjacency[rxadj_f::lag::lag_id], env->fabric_rewrite()[fab_f::uni::lagm]);
    }

    void address_fabric_header() const {
        fabric_hdr_st& fab = env->fabric_rewrite();
        fab.set(fab_f::fgid_or_sfp, output_queue()).set(fab_f::rbh, hash_get_fab_rbh_bits(hash));
        if (fab[fab_f::nph_type] == NPH_MPLS_NHINDEX) fab.set(fab_f::nhindex::raw_hash, hash);
        frame.encap1 = fabric_bytes(fab, fab_f::uni::layout);
    }

    // From the end of `packet_rewrite` towards the fabric header at its start.
    func_rc_e write_encapsulation() const {
        // An upper bound, checked before the first write, so that building backwards cannot reach
        // the fabric header. The two extra words cover the flow label and the control word.
        constexpr size_t most = sizeof(fabric_hdr_st) + sizeof(mpls_state_st::l3_encaps) + 2 * label_length;
        if (most + frame.encap2.size() > env->packet_rewrite.size())
            return drop_packet(env, counter::packet_memory_allocation_failure);
        u8* const end = env->packet_rewrite.end();
        u8* at = end - frame.encap2.size();
        detail::move_header(at, frame.encap2);
        // A zero first nibble marks data, as the disposition side expects. With both words and no
        // mirror header, `at` goes from `end` to `end - 4` here and to `end - 8` for the flow
        // label.
        if (pw[xid_f::cw]) std::memset(at -= control_word_length, 0, control_word_length);

        const u8 exp = env->internal_qos_info.info16.qos_exp;
        if (pw[xid_f::flow_label_impose]) {
            mpls_hdr_st& flow = header_at<mpls_hdr_st>(at -= label_length);
            flow = env->mpls.flow_or_shg_label_value;
            // Must follow the assignment, which would overwrite it.
            flow.set_exp(exp);
        }
        const u8 ttl = env->label_leaf[label_leaf_f::imp_ttl_255] ? mpls_max_ttl : pw_label_ttl;
        // The last argument is false with a flow label, as that one is then the bottom of the
        // stack.
        frame.encap2 = {write_label_stack(env, at, exp, ttl, !pw[xid_f::flow_label_impose]), end};
        // The label that ends at `at` is the last of the stack just written. It gets 254 even
        // where `imp_ttl_255` gave the stack `mpls_max_ttl`.
        header_at<mpls_hdr_st>(at - label_length).set_ttl(pw_label_ttl);
        env->protocol_frame_len = length();
        return RC_SUCCESS;
    }

    func_rc_e finish() const {
        address_fabric_header();
        if (write_encapsulation()) return RC_PKT_DISPOSED;
        if (!env->flags.skip_xmit) [[likely]]
            return RC_SUCCESS;
        if (!leave_labels_in_buffer(env, frame)) leave_for_next_pass(env, env->fabric_rewrite());
        // Also the answer for a packet kept for another pass, so that the caller does not send it.
        return RC_PKT_DISPOSED;
    }
};

}  // namespace

func_rc_e mpls_ing_pw(env_t env, pw_sender sender, const xid_result_st& pw, pw_route route,
                      transmit_st& frame, u32 hash, u32 rawhash) {
    const imposition work{env, pw, frame, hash, sender == pw_sender::mirror};
    read_entry<L2VPN_LDI_STR>(route.l2vpn_ldi_ptr, env->label_leaf);
    if (work.start(rawhash)) return RC_PKT_DISPOSED;
    // Comes after `start`, so a frame stopped here is already in the pseudowire's counter.
    if (sender == pw_sender::bridge && pw[xid_f::egr_stp_blocked])
        return drop_packet(env, counter::l2_egress_mstp_blocking_drop_at_ingress_np);
    l3_prep_wr_label(env, label_slot::vc, route.vc_label);
    if (work.walk_chain(true, counter::mpls_ingress_pw_impose_invalid_label_drop)) return RC_PKT_DISPOSED;
    return work.finish();
}

func_rc_e mpls_ing_evpn_mh(env_t env, const xid_result_st& pw, u32 lookup_label_key, transmit_st& frame,
                           u32 hash, u32 rawhash) {
    const imposition work{env, pw, frame, hash, false};
    read_entry<MPLS_LEAF_STR>(lookup_label_key, env->label_leaf);
    if (work.start(rawhash) || work.walk_chain(false, counter::mpls_ingress_evpn_impose_invalid_label_drop))
        return RC_PKT_DISPOSED;
    // Slots are bits, so a smaller state means that neither `igp3` nor a slot with a higher bit
    // has been filled by the walk.
    if (mpls_label_state(env) < slot_bit(label_slot::igp3))
        return drop_packet(env, counter::mpls_ingress_no_local_label);
    return work.finish();
}

}  // namespace fwd
