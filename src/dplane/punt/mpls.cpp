/*
 * Punts labelled packets after putting their headers back as they arrived. At ingress a cause row
 * decides what is recorded, how long the restored label stays and which interface is reported; at
 * egress the saved labels are written back ahead of the payload. Header repair has to come before
 * `punt_packet`, which sends the bytes.
 */
#include "dplane/punt/mpls.h"

#include "npu/fabric.h"

namespace fwd {

namespace {

punt_fields_st mpls_ingress_fill(env_t env, hvx_punt_reason reason, hvx_pkt_type type) {
    punt_fields_st fields = frame_fill(env, reason, type);
    fields.network_start_offset = env->baf[baf_f::l3_offset];
    fields.raw_hash = env->l3_raw_hash;
    return fields;
}

// On a Layer 2 interface `layer3_only` matches no branch, so an `oam` punt there names no
// interface. On Layer 3 it is reported like `interface`.
void set_source(env_t env, punt_fields_st& fields, mpls_punt_row::source_e source) {
    if (source == mpls_punt::unless_injected)
        set_packet_source(env, fields);
    else if (source == mpls_punt::interface || !env->baf[baf_f::l2_uidb])
        set_receiving_interface(env, fields);
    else if (source == mpls_punt::or_circuit)
        fields.input_ifh = env->input_ifh;
}

packet_disposed punt_at_egress(env_t env, hvx_punt_reason reason) {
    // Overwrites the bytes behind the unicast fabric header, where the punt is to start.
    const bytes_view saved = bytes_of(env->mpls.orig_l3_encaps);
    std::memcpy(env->pkt_start + fab_f::uni::layout.length, saved.data(), saved.size());
    return punt_packet(env, mpls_egress_fill(env, reason));
}

}  // namespace

packet_disposed punt_process_mpls_ing(env_t env, mpls_hdr_st& top, const mpls_punt_row& cause, u8 subreason) {
    cause.fate.record(env);
    if (cause.label == mpls_punt::for_good) mpls_ing_restore_hdr(env, top);
    // Must live until `punt_packet` has returned, since for `for_the_punt` the received label
    // lasts only as long as the guard.
    as_received guard(env, top);
    // `rx_adj_rx_punt` is thus dropped on Layer 2 but punted on Layer 3. The fate is recorded in
    // both cases.
    const bool refused = cause.source == mpls_punt::or_drop && env->baf[baf_f::l2_uidb];
    if (refused || cause.label == mpls_punt::from_now_on) guard.make_permanent();
    if (refused) return drop_packet(env, counter::mpls_receive_adjacency);

    punt_fields_st fields = mpls_ingress_fill(env, cause.reason, HVX_PKT_MPLS);
    fields.punt_subreason = subreason;
    fields.feature_codepoint = cause.feature;
    set_source(env, fields, cause.source);
    return punt_packet(env, fields);
}

packet_disposed punt_process_pwhe_decap_ing_forus(env_t env, ipv4_hdr_st& ip) {
    record_netflow_consume_reason(env, NF_CONSUME_REASON_FOR_US);
    as_received(env, ip).make_permanent();
    punt_fields_st fields = mpls_ingress_fill(env, PUNT_UNKNOWN_IFIB, HVX_PKT_IPV4);
    if (!env->baf[baf_f::l2_uidb]) {
        set_receiving_interface(env, fields);
        // Comes after the call above so that the head-end's handle prevails.
        fields.input_ifh = env->multipass_param.pwhe_decap.input_handle;
    }
    return punt_packet(env, fields);
}

// The copies of a flooded frame are not worth resolving an adjacency for.
packet_disposed punt_process_mpls_egr_tx_adj_tx_punt(env_t env) {
    const nph_type_e type = received_fabric_header(env)[fab_f::nph_type];
    if (type == NPH_L2_FLOOD || type == NPH_L2_MULTICAST_V4)
        return drop_packet(env, counter::mpls_transmit_adjacency);
    return punt_at_egress(env, PUNT_MPLS_TX_ADJ);
}

packet_disposed punt_process_mpls_egr_mtu_exceeded(env_t env) {
    return punt_at_egress(env, PUNT_MPLS_FRAG_NEEDED);
}

}  // namespace fwd
