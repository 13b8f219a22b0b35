// A labelled packet on its way through the ingress stage, and the steps that it may take. Each answers as
// the steps of the chain do (ip/ingress/chain.h).
#pragma once

#include "dplane/ip/ingress/chain.h"
#include "dplane/mpls/labels.h"
#include "npu/transmit.h"

namespace fwd {

struct mpls_packet {
    env_t env;
    mpls_hdr_st* top;   // the label whose leaf is `label_leaf`; `protocol_frame_len` counts from here
    transmit_st frame;  // as it would cross the fabric now

    FWD_INLINE ing_chain chain() const {
        return start_ing_chain(env, ing_thread::mpls, start_of(*top), env->l3_raw_hash);
    }
};

// A punt gives the label back as it came.
FWD_INLINE void save_arrival_label(env_t env, mpls_hdr_st label) {
    if (!env->flags.orig_mpls_hdr_valid) env->mpls.orig_mpls_hdr = label;
    env->flags.orig_mpls_hdr_valid = true;
}

// For the caller to drop, and to charge to the interface.
inline func_rc_e ask_for_drop(env_t env, counter why, nfpkt_drop_reason_e reason) {
    record_netflow_drop_reason(env, reason);
    env->ing_fwd_drop_stat = why;
    return RC_PKT_DROP;
}

FWD_INLINE bool is_vc_label(const label_ufib_leaf_fields_st& leaf) {
    return any_set(leaf, label_leaf_f::vc_label_vpls, label_leaf_f::vc_label_vpws);
}

// A leaf that ends the walk before the features: a label of ours, a tree's, or a pseudowire's head end.
FWD_INLINE bool has_leaf_exception(const label_ufib_leaf_fields_st& leaf) {
    return any_set(leaf, label_leaf_f::receive_entry_type, label_leaf_f::p2mp, label_leaf_f::pwhe);
}

// A carrier that is a customer may use only the labels of its own VRF.
FWD_INLINE bool may_use_label(const uidb_ing_st& interface, const label_ufib_leaf_fields_st& leaf) {
    const u16 vrf = interface[ing_l3_f::table_id];
    return vrf == 0 || vrf == leaf[label_leaf_f::vpn_key];
}

// ---- Before the leaf is known (early.cpp)

bool check_if_label_in_sr_ranges(mpls_hdr_st label);

// The label at the bottom of the received stack, if that is the one of an associated channel.
mpls_hdr_st* find_gal(env_t env);

// Notes what kind of channel that is.
FWD_COLD void mpls_ing_handle_gal(env_t env, mpls_hdr_st& gal);

// For a label with a TTL of 0 or 1.
FWD_COLD void mpls_ing_handle_expired(env_t env, mpls_hdr_st& label);

// Pops null labels down to the one to look up, which may be a null label at the bottom. Without an
// answer, the packet has been punted or dropped.
mpls_hdr_st* mpls_ing_handle_reserved_label(env_t env, mpls_hdr_st* label);

FWD_COLD void mpls_ing_handle_eos0_drop(env_t env);

// ---- By the kind of leaf

// Label switching (switching.h has the common case). With `mpls_leaf_stats_done` the leaf is not counted.
func_rc_e mpls_r_leaf_processing_ing(mpls_packet& packet, bool mpls_leaf_stats_done);
func_rc_e mpls_collapsed_leaf_processing(mpls_packet& packet);

// Puts the collected labels in the place of the top one.
func_rc_e mpls_ing_impose_process(mpls_packet& packet, bool mpls_leaf_stats_done);

// Pops the last label and routes what lay below.
func_rc_e mpls_to_ip_ing(mpls_packet& packet);

// Pops the label of a transport path that ends here, and follows the leaf of the next.
func_rc_e mpls_tp_leaf_processing_ing(mpls_packet& packet);

// These end the packet's pass.
packet_disposed mpls_ing_p2mp(mpls_packet& packet, bool with_features);
packet_disposed mpls_ing_pwhe_decap(env_t env, mpls_hdr_st& label);

}  // namespace fwd
