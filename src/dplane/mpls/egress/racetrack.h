// The egress stage of a packet that needs nothing but one label swapped and a new Ethernet header, on the
// terms of the racetrack of IP (ip/egress/racetrack.h).
#pragma once

#include "dplane/ip/egress/racetrack.h"
#include "dplane/mpls/labels.h"

namespace fwd {

// For a unicast header.
FWD_INLINE bool mpls_egr_racetrack(env_t env) {
    using f = nrldi_f;
    constexpr u32 header_length = fab_f::uni::layout.length;
    if (env->flags.critical_priority || env->vlib_buffer->current_length < header_length + label_length)
        [[unlikely]]
        return false;
    mpls_hdr_st& top = header_at<mpls_hdr_st>(env->pkt_start + header_length);
    const auto* const leaf = table_entry<MPLS_LEAF_STR>(label_ufib_leaf_index(top.label(), top.eos()));
    if (top.label() <= MPLS_MAX_RESERVED_LABEL || !leaf || !(*leaf)[label_leaf_f::non_recursive]) [[unlikely]]
        return false;

    const nrldi_st* const hop = racetrack::member_of<NR_LDI_STR>(
        (*leaf)[label_leaf_f::nr_fwd::nrldi_ptr], (*leaf)[label_leaf_f::ecmp_size],
        received_fabric_header(env)[fab_f::uni::nrldim]);
    if (!hop || !(*hop)[f::label_1_valid] || any_set(*hop, f::label_2_valid, f::sr_te_lspa_valid) ||
        any_set(*hop, f::pbts, f::bvi, f::te_ip_frr_adj))
        return false;

    const u32 length = env->curr_pkt_len - header_length;
    const txadj_fields_st* const adjacency = table_entry<TX_ADJ_STR>((*hop)[f::non_te::tx_adj_ptr]);
    if (!adjacency ||
        !racetrack::send(env, *adjacency, egr_l3_f::mpls_feature_codepoint,
                         {start_of(top), length, ETHERTYPE_MPLS}, (*adjacency)[txadj_f::adj_stats_index]))
        return false;
    top.set_label((*hop)[f::output_label][mpls_label_st::label]);
    count_pair(env, (*hop)[f::label_stats_index], length - label_length);
    return true;
}

}  // namespace fwd
