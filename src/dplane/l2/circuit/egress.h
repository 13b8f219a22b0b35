// The way out of an attachment circuit, for cross-connects, bridging and injects alike:
//
//     if (!read_xid(raw_dxid, env->dst_xid) || is_remote_circuit(env->dst_xid)) ... drop ...
//     if (take_up_frame(env, l2_exit::cross_connect)) return;  // the frame behind the fabric header
//     read_circuit(env, raw_dxid);
//     ... the caller's own checks ...
//     send_on_circuit(env);
//
// Between these steps the frame is the `l2_frame_len` bytes at `l2_start`. What it carries is at
// `network_start`, `l2_hdr_len` bytes in. Tail processing is the caller's.
#pragma once

#include "dplane/l2/circuit/ingress.h"
#include "dplane/l2/circuit/xid.h"
#include "npu/family.h"

namespace fwd {

FWD_INLINE func_rc_e take_up_frame(env_t env, l2_exit exit) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    plat_fab_hdr_init_internal_qos_egr(env, fab);
    env->l2_egr_exit = exit;
    env->l2_start = env->pkt_start + fab_f::l2::layout.length;
    env->l2_hdr_len = fab[fab_f::l2::l2_encaps_sz];
    env->l2_frame_len = env->length_from(env->l2_start);
    env->network_start = env->l2_start + env->l2_hdr_len;
    if (is_l2_header_length(env->l2_hdr_len) && env->bytes_from(env->l2_start).size() >= env->l2_hdr_len)
        [[likely]]
        return RC_SUCCESS;
    return drop_packet(env, counter::l2_egress_invalid_header_length_drop);
}

FWD_INLINE bufhdr_l3_type_e l2_payload_type(env_t env) {
    return l3_type_of(load_be<u16>(env->network_start - sizeof(be16)));
}

// Fills `egr_uidb` and its extension with the interface of `dst_xid`.
FWD_INLINE void read_circuit(env_t env, u32 raw_dxid) {
    env->flags2.queue_en = false;
    env->output_ifh = raw_dxid;
    env->egr_uidb_index = env->dst_xid[xid_f::info::local::uidb_index];
    read_entry<EGR_UIDB_STR>(env->egr_uidb_index, env->egr_uidb);
    env->egr_port_id = env->egr_uidb[uidb_egr_st::port_id];
    if (env->egr_uidb[egr_l2_f::ext_req])
        read_entry<EGR_UIDB_EXT_STR>(env->egr_uidb_index, env->egr_uidb_ext);
}

// A circuit out that asks nothing of a frame sent across to it: no bundle, spanning tree or feature.
FWD_INLINE bool is_plain_circuit_egress(const uidb_egr_st& circuit) {
    return !any_set(circuit, egr_l2_f::bundle_int, egr_l2_f::punt_stp_1d, egr_l2_f::punt_stp_1ad) &&
           circuit[egr_l2_f::feature_codepoint] == L2_EGR_NO_FEATURES;
}

// A circuit out whose one feature is its tags: the full list of its features, which it runs by their bits,
// comes to the tag operations alone, with no extension to read.
FWD_INLINE bool is_tagging_circuit_egress(const uidb_egr_st& circuit) {
    using f = egr_l2_f;
    const u8 code = circuit[f::feature_codepoint];
    return (code == COMMON_FEATURES || code > L2_EGR_ACL_QOS) && circuit[uidb_egr_st::line_status_up] &&
           !any_set(circuit, f::bundle_int, f::punt_stp_1d, f::punt_stp_1ad, f::ext_req, f::l2pt_en,
                    f::l2_acl_en, f::ipv4_acl_en, f::ipv6_acl_en, f::qos_en, f::span_en, f::acl_span_en);
}

// Chooses the port, runs the circuit's features, counts the frame and sends it.
//
// The answer is FEATURE_RC_FWD_DONE for a bridged frame that finds the circuit blocked or down:
// it has been counted as a drop, but is still the caller's to end, who may learn from it.
feature_rc_e send_on_circuit(env_t env);

// What the check of Ethernet OAM at a circuit's egress answers (dplane/entries.h).
enum cfm_egr_rc_e : u8 {
    CFM_EGR_RC_PKT_FWD,      // send the frame on
    CFM_EGR_RC_PKT_NO_FWD,   // it has been punted or dropped
    CFM_EGR_RC_PKT_DROP_MN,  // the drop is counted, but the frame is still the caller's
};

// The path by which a frame reaches a circuit's egress, as the check tells them apart.
enum cfm_egr_path : u16 {
    CFM_EGR_KNOWN_UNICAST = 1,
    CFM_EGR_FLOOD_COPY = 2,
    CFM_EGR_FLOOD = 4,
    CFM_EGR_CROSS_CONNECT = 8,
    CFM_EGR_INJECT = 128,
    CFM_EGR_INTERWORKING = 256,
};

}  // namespace fwd
