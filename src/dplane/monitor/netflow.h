// Sampled flow records. A draw picks the packet and arms the tail step; forwarding leaves what it learns in
// `nf`, a drop or a punt its reason; the tail step builds the record (wire/flow_record.h) and punts it.
#pragma once

#include "dplane/egress_pass.h"

namespace fwd {

// ---- Ingress, for an interface that samples the protocol

// The draw, by `ing_uidb_fast_ext`. The TTL or the label as received has been noted.
void ing_netflow_part_1_2(env_t env, bufhdr_l3_type_e l3_type);

// For a sampled packet whose path is chosen: where it goes, and by which route.
void ip_ing_netflow_part_4(env_t env);
void ip_ing_netflow_part_5(env_t env);
void mpls_ing_netflow_part_4(env_t env);

// ---- Egress

// All parts, if `egr_uidb` samples what the pass sends. The packet is at `network_start`.
void l3_egr_netflow(env_t env, egr_pass pass);

// ---- The tail step

void process_netflow(env_t env);

// ---- For the monitors themselves

inline constexpr size_t max_watched_labels = 16;

// Of a received labelled packet: the bytes of its stack, and the label that is being looked up.
inline u32 received_stack_length(env_t env) {
    return label_stack(env->bytes_from(env->network_start), max_watched_labels).size_bytes();
}
inline const mpls_hdr_st& label_in_hand(env_t env) {
    return header_at<mpls_hdr_st>(env->pkt_start + env->curr_pkt_len - env->protocol_frame_len);
}

// What a record tells of the route to an address.
struct route_origin {
    u32 as_number;
    u8 prefix_len;
};

inline route_origin origin_of(const ip_ufib_leaf_st& leaf) {
    if (leaf[leaf_f::recursive]) return {leaf[leaf_f::r_fwd::as_number], leaf[leaf_f::r_fwd::prefix_length]};
    if (any_set(leaf, leaf_f::non_recursive, leaf_f::fast_switch))
        return {0, leaf[leaf_f::nr_fwd::prefix_length]};
    return {};
}

}  // namespace fwd
