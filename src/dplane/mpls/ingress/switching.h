// Label switching at ingress. The packet gets the local label of its next hop, by which the egress stage
// finds that hop again; the label that the neighbour expects goes on there.
#pragma once

#include "dplane/mpls/ingress/packet.h"

namespace fwd {

// Tells the egress stage that the last label is to go, and the IP packet to pay for the hop.
FWD_INLINE void mark_for_disposition(env_t env) { env->fabric_rewrite().set(fab_f::uni::md, 1); }

FWD_INLINE func_rc_e mpls_nr_leaf_processing_ing(mpls_packet& packet, bool mpls_leaf_stats_done) {
    const env_t env = packet.env;
    const label_ufib_leaf_fields_st& leaf = env->label_leaf;
    if (const func_rc_e rc = l3_ing_process_base_nrldi(packet.chain(), leaf[label_leaf_f::nr_fwd::nrldi_ptr],
                                                       leaf[label_leaf_f::ecmp_size]))
        return rc;

    if (mpls_label_state(env) == slot_bit(label_slot::igp)) [[likely]]
        packet.top->set_label(label_in(env, label_slot::igp));
    else if (mpls_ing_impose_process(packet, mpls_leaf_stats_done))
        return RC_PKT_DISPOSED;

    const auto& hop = env->mpls.latest_nrldi;
    if (!hop.label_1_valid && !hop.te_ip_frr_adj && packet.top->eos()) mark_for_disposition(env);
    return RC_SUCCESS;
}

}  // namespace fwd
