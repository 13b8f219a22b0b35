/*
 * Counts a packet in the second pair of its next hop's label statistics if it enters by an
 * external interface towards a usable next hop; the IP path also demands a labelled hop or a
 * tunnel, and adds the labels it imposes to the length.
 */
#include "dplane/ipfeatures/demand_matrix.h"

#include "npu/label_stack.h"

namespace fwd {

namespace {

bool enters_domain(env_t env) {
    return env->baf[baf_f::ext_req] && env->ing_uidb_ext[ing_ext_l3_f::sr_ext_intf] &&
           !env->flags.nrldi_invalid && env->nrldi[nrldi_f::sr_dm_stats_valid] &&
           !any_set(env->nrldi, nrldi_f::srv6i_valid, nrldi_f::ldi_collapsed);
}

void count_demand(env_t env, u32 length) {
    // `length` must include the hop's labels, or the subtraction takes off too much. A 100-byte IP
    // packet with a VPN and an IGP label comes in as 108 and is counted as 104.
    const u32 hop_labels = env->nrldi[nrldi_f::te_ip_frr_adj]
                               ? has_label(env, label_slot::te_tunn) + has_label(env, label_slot::mp)
                               : has_label(env, label_slot::igp);
    count_pair(env, env->nrldi[nrldi_f::label_stats_index] + demand_matrix_pair,
               length - hop_labels * sizeof(mpls_hdr_st));
}

}  // namespace

void ip_ing_sr_demand_matrix(env_t env, u32 ip_length) {
    if (!enters_domain(env)) return;
    const entry_ref<nrldi_st>& hop = env->nrldi;
    const bool labelled_hop = hop[nrldi_f::rx_adj] && hop[nrldi_f::local_label_valid];
    const bool tunnel =
        hop[nrldi_f::te_ip_frr_adj] && (!hop[nrldi_f::ipldp_frr_te] || env->flags.mpls_label_exist);
    if (labelled_hop || tunnel) count_demand(env, ip_length + impose_label_len(env));
}

void mpls_ing_sr_demand_matrix(env_t env) {
    if (enters_domain(env)) count_demand(env, env->protocol_frame_len);
}

}  // namespace fwd
