// The way in by an attachment circuit, for bridging and cross-connects alike, and the way on across the
// fabric:
//
//     if (take_in_frame(env, l2_service::bridge, entry)) return;  // counted, filtered, its tags changed
//     const u32 hash = l2_flow_hash(env);
//     ... find the destination ...
//     start_l2_header(env, NPH_L2_UNICAST, hash).set(fab_f::l2::dxid, raw_dxid);
//     send_l2_frame(env);
//
// Between these steps the frame is the `l2_frame_len` bytes at `pkt_start`. What it carries, of the type
// `flags.l3_type`, is at `network_start`, `l2_hdr_len` bytes in.
#pragma once

#include "dplane/l2_drop.h"
#include "dplane/qos/initial.h"
#include "npu/cast_class.h"
#include "npu/fabric.h"
#include "npu/flow_hash.h"
#include "npu/hash_bits.h"
#include "npu/transmit.h"
#include "tables/feature_codes.h"
#include "tables/memory.h"

namespace fwd {

enum class l2_service : u8 { bridge, cross_connect };

enum class circuit_entry : u8 {
    racetrack,  // the input node has seen that the circuit is up, and that it and its port have no feature
    normal,
    control,  // the control pipeline has read the circuit's records, and counted the frame
};

inline constexpr size_t max_circuit_tags = 4;

// What may stand in front of a frame's payload: up to six tags.
constexpr bool is_l2_header_length(u32 length) {
    return length - sizeof(ether_hdr) <= 6 * sizeof(vlan_tag_st);
}

// A frame so short that it may end inside its header, and is looked at more closely.
FWD_INLINE constexpr bool may_end_in_header(u32 frame_length, u32 header_length) {
    return frame_length < header_length + sizeof(vlan_tag_st);
}

// ---- The steps, for the ways in that take them singly

// An LLC header counts as payload here, of no type that is known.
FWD_COLD void vpws_check_frame_slow(env_t env);

// For a frame so short that it may end inside its header.
FWD_COLD func_rc_e check_short_frame(env_t env);

// The receiving port may mirror the frame, or else be a bundle's member on standby.
func_rc_e port_bits_lookup(env_t env);

// For a circuit that is down. Only CFM from the control plane passes.
FWD_COLD func_rc_e l2_ing_linestatus(env_t env);

// Both call points, by `ing_uidb` and its extension. The tag operations lie between them.
feature_rc_e feature_callout_l2_ing(env_t env, l2_service service);

// Sets `l2bcast` or `l2mcast` for a frame to a group.
FWD_INLINE void note_cast_class(env_t env) {
    const mac_addr_t& destination = header_at<ether_hdr>(env->pkt_start).dst;
    if (is_group_mac(destination)) {
        env->flags.l2bcast = destination == broadcast_mac;
        env->flags.l2mcast = !env->flags.l2bcast;
    }
}

// A circuit in whose one feature is its tags: of the features that it runs by their bits, the tag operations
// alone are on.
FWD_INLINE bool is_tagging_circuit_ingress(const uidb_ing_st& circuit) {
    return circuit[ing_l2_f::feature_codepoint] == COMMON_FEATURES && !circuit[ing_l2_f::qos_en];
}

// ---- All of them, for a frame from the line

FWD_INLINE func_rc_e take_in_frame(env_t env, l2_service service, circuit_entry entry) {
    const bool bridged = service == l2_service::bridge;
    const u16 uidb_index = env->baf[baf_f::uidb_index];
    if (entry != circuit_entry::control) read_entry<ING_UIDB_STR>(uidb_index, env->ing_uidb);
    if (env->baf[baf_f::frame_type] != FRAME_TYPE_ETHERNET) [[unlikely]]
        vpws_check_frame_slow(env);

    env->l2_ing_origin = l2_origin::circuit;
    env->l2_hdr_len = env->baf[baf_f::l3_offset];
    env->l2_frame_len = env->curr_pkt_len;
    env->network_start = env->pkt_start + env->l2_hdr_len;
    env->flags.l3_type = env->baf[baf_f::l3_type];
    const ether_hdr& eth = header_at<ether_hdr>(env->pkt_start);
    init_internal_qos_l2_ing(env, bridged ? is_vlan_tag(eth.type.value()) : env->l2_hdr_len != sizeof eth);
    if (bridged) note_cast_class(env);

    if (entry != circuit_entry::control) {
        if (env->ing_uidb[ing_l2_f::vpls] != bridged) [[unlikely]]
            return drop_packet(env, counter::uidb_structs_are_not_in_sync);
        count_pair(env, env->ing_uidb[uidb_ing_st::stats_p] + cast_class(eth.dst), env->l2_frame_len);
    }
    if (may_end_in_header(env->l2_frame_len, env->l2_hdr_len) && check_short_frame(env)) [[unlikely]]
        return RC_PKT_DISPOSED;
    if (entry == circuit_entry::racetrack) return RC_SUCCESS;

    if (env->baf[baf_f::port_bits_ext] && port_bits_lookup(env)) return RC_PKT_DISPOSED;
    if (!env->baf[baf_f::line_status_up]) return l2_ing_linestatus(env);
    if (entry != circuit_entry::control && env->baf[baf_f::ext_req])
        read_entry<ING_UIDB_EXT_STR>(uidb_index, env->ing_uidb_ext);
    if (env->ing_uidb[ing_l2_f::feature_codepoint] == L2_ING_NO_FEATURES) return RC_SUCCESS;
    return feature_callout_l2_ing(env, service) == FEATURE_RC_PKT_DISPOSED ? RC_PKT_DISPOSED : RC_SUCCESS;
}

// Of the frame's addresses, or of what it carries if the receiving port says so. A frame that a routing
// pass has just built says `is_ip`.
FWD_INLINE u32 l2_flow_hash(env_t env, bool is_ip = false) {
    if (!env->baf[baf_f::port_bits_l3_lb_hash]) return hash_lb_mac(header_at<ether_hdr>(env->pkt_start));
    return hash_lb_payload(env, bufhdr_l3_type_e(env->flags.l3_type), 0, false, is_ip);
}

// ---- Across the fabric

// Begins the header in `packet_rewrite`, with all that does not depend on the destination.
FWD_INLINE fabric_hdr_st& start_l2_header(env_t env, nph_type_e type, u32 hash) {
    return start_fabric_header(env, env->fabric_rewrite(), fab_f::l2::layout)
        .set(fab_f::nph_type, type)
        .set(fab_f::rbh, hash_get_fab_rbh_bits(hash))
        .set(fab_f::qos_info, env->internal_qos_info.info16)
        .set(fab_f::l2::l2_encaps_sz, env->l2_hdr_len);
}

FWD_INLINE packet_disposed send_l2_frame(env_t env) {
    return transmit(
        env, {fabric_bytes(env->fabric_rewrite(), fab_f::l2::layout), {}, env->pkt_start, env->l2_frame_len},
        DISP_TO_FAB);
}

}  // namespace fwd
