/*
 * Takes an inject from its raw header to the handler for its direction. process_inject finds the
 * header, deals with the cases that do not use its lengths (messages, invalid directions, inward
 * routing) and has checked_packet build an injected_packet for the rest, which dispatch hands on.
 * The stage says where the header lies, and whether a fabric inject has still to cross or has just
 * done so.
 */
#include "dplane/inject/inject.h"

#include <optional>

#include "dplane/entries.h"
#include "dplane/inject/from_fabric.h"
#include "dplane/inject/inward.h"
#include "dplane/inject/layer2.h"
#include "dplane/inject/to_line.h"
#include "dplane/punt/injected.h"
#include "npu/tail.h"
#include "npu/transmit.h"

namespace fwd {

namespace {

// Picks the kinds whose network_start_offset checked_packet holds against the packet length.
// Fabric multicast is left out because it is sent on from its feature header and never uses the
// offset.
bool needs_network_start(const punt_hdr_st& header) {
    switch (header[punt_hdr_f::pkt_dir]) {
    case PKT_DIR_INJECT_L2_EGRESS:
    case PKT_DIR_INJECT_L2_BRIDGE:
    case PKT_DIR_INJECT_L2_PREROUTE: return true;
    case PKT_DIR_INJECT_FABRIC: break;
    default: return false;
    }
    switch (header[punt_hdr_f::pkt_type]) {
    case HVX_PKT_IPV4:
    case HVX_PKT_IPV6:
    case HVX_PKT_MPLS: return !header[punt_hdr_f::is_multicast];
    case HVX_PKT_IPV4_PREROUTE:
    case HVX_PKT_IPV6_PREROUTE: return true;
    default: return false;
    }
}

// Holds the header's lengths against the packet, and cuts off whatever they do not cover.
std::optional<injected_packet> checked_packet(env_t env, punt_hdr_st& header) {
    u8* const payload = start_of(header) + sizeof header;
    const u32 feature_length = header[punt_hdr_f::feature_hdr_len], length = header[punt_hdr_f::pkt_len];
    // Signed, because a header can claim more than arrived. With 100 bytes behind the header and a
    // feature length of 16, a packet length of 60 leaves 24 to cut off, while one of 90 gives -6
    // and is refused.
    const i32 excess = env->length_from(payload) - i32(feature_length + length);
    if (excess < 0 || (needs_network_start(header) && header[punt_hdr_f::network_start_offset] > length))
        return std::nullopt;
    // process_inject_to_fabric transmits `curr_pkt_len` bytes, so the excess must be gone before
    // dispatch.
    env->curr_pkt_len -= excess;
    return injected_packet{header, {payload, feature_length}, payload + feature_length, length};
}

// The header goes along as it is, so the egress stage sees an inject again.
void process_inject_to_fabric(env_t env) {
    // Space for the fabric's own bytes, sent as zeros; process_inject steps over as many when the
    // packet arrives at egress.
    static constexpr u8 buffhdr[fab_f::buffhdr_length] = {};
    count(env, counter::inject_to_fabric);
    transmit(env, {buffhdr, {}, env->pkt_start, env->curr_pkt_len}, DISP_TO_FAB);
}

void dispatch(env_t env, stage at, const injected_packet& packet) {
    switch (packet.header[punt_hdr_f::pkt_dir]) {
    case PKT_DIR_INJECT_FABRIC:
        return at == stage::ing ? process_inject_to_fabric(env) : process_inject_from_fabric(env, packet);

    case PKT_DIR_INJECT_NP_PORT:
        count(env, counter::inject_to_port);
        process_inject_np_port(env, packet);
        // The tail work is run here for a port, whereas the Layer 2 handlers below run their own.
        return do_tail_processing(env, pipeline::inject_egr);

    case PKT_DIR_INJECT_DIAG_LOOPBACK:
        punt_injected_packet(env, at, packet.header, hvx_punt_reason(packet.header[punt_hdr_f::punt_reason]));
        return;

    case PKT_DIR_INJECT_L2_EGRESS: return process_inject_l2_egress(env, packet);
    case PKT_DIR_INJECT_L2_BRIDGE:
    case PKT_DIR_INJECT_L2_PREROUTE: return process_inject_l2(env, packet);

    default: drop_packet(env, counter::inject_invalid_type);
    }
}

}  // namespace

void process_inject(env_t env, stage at) {
    u8* const place = env->pkt_start + (at == stage::egr ? fab_f::buffhdr_length : 0);
    punt_hdr_st* const header = header_in<punt_hdr_st>(env->bytes_from(place));
    if (!header) return void(drop_malformed_inject(env));
    // Set ahead of the branches, so that each path below, drops included, runs with both flags.
    env->flags.critical_priority = env->inject_flags.critical_inject = (*header)[punt_hdr_f::critical_inject];

    if ((*header)[punt_hdr_f::nph_type] == NPH_NPU_MESSAGE) {
        count(env, counter::npu_message);
        return process_npu_message(env, start_of(*header) + sizeof *header);
    }
    const pkt_dir_e direction = (*header)[punt_hdr_f::pkt_dir];
    // Valid directions form one contiguous range. A new one outside these bounds would be dropped
    // here and never reach dispatch.
    if ((*header)[punt_hdr_f::nph_type] != NPH_PUNT_INJECT || direction < PKT_DIR_INJECT_FABRIC ||
        direction > PKT_DIR_INJECT_IPV4_INWARD)
        drop_packet(env, counter::inject_invalid_type);
    else if (direction == PKT_DIR_INJECT_IPV4_INWARD)  // the packet's own header gives its length
        process_inject_ipv4_inward(env, *header);
    else if (const auto packet = checked_packet(env, *header))
        dispatch(env, at, *packet);
    else
        drop_malformed_inject(env);
}

}  // namespace fwd
