/*
 * Finds the destination of a frame from a cross-connect and sends it there: into a pseudowire, or
 * across the fabric to a circuit or a bundle member. The circuit entries differ only in the
 * `circuit_entry` they hand to `run`, which takes the frame in, sends it and always does the tail
 * steps. Interworking, mirroring and other callers join at `send_to_destination`, with their own
 * frame, hash and destination id. The destination record is shared through `env->dst_xid`, which
 * must be filled before the pseudowire step reads it.
 */
#include "dplane/l2/circuit/ingress.h"

#include "dplane/entries.h"
#include "dplane/l2/circuit/xid.h"
#include "dplane/l2/xconnect/xconnect.h"
#include "dplane/mpls/pseudowire/imposition.h"
#include "dplane/punt/l2.h"
#include "npu/tail.h"

namespace fwd {

namespace {

struct xconnect_frame {
    transmit_st frame;
    u32 l2_hdr_len;
    l2_nph_info_st info = {};
    bool mirror = false;
};

void send_into_pseudowire(env_t env, transmit_st frame, u32 flow_hash, bool mirror) {
    const xid_result_st& pw = env->dst_xid;
    const u32 hash = prepare_pseudowire(env, pw, flow_hash);
    const pw_sender sender = mirror ? pw_sender::mirror : pw_sender::cross_connect;
    // A mirrored frame goes by the plain pseudowire path even if the destination is multihomed.
    // Only success leaves the frame to be sent here; after any other result it must not be
    // transmitted.
    const func_rc_e rc =
        pw[xid_f::vpws_evpn_mh] && !mirror
            ? mpls_ing_evpn_mh(env, pw, pw[xid_f::info::pw::int_label_key], frame, hash, flow_hash)
            : mpls_ing_pw(env, sender, pw, pw_route::of(pw), frame, hash, flow_hash);
    if (rc == RC_SUCCESS) transmit(env, frame, DISP_TO_FAB);
}

// A mirrored frame raises the drop counter only; any other is charged to its interface as well.
FWD_COLD void drop_for_no_destination(env_t env, bool mirror) {
    if (mirror)
        drop_packet(env, counter::vpws_ingress_dxid_no_match_drop);
    else
        ing_l2_if_drop_with_stats(env, counter::vpws_ingress_dxid_no_match_drop);
}

FWD_INLINE void send_to_destination(env_t env, xconnect_frame what, u32 hash, u32 raw_dxid) {
    auto& [frame, l2_hdr_len, info, mirror] = what;
    const xid_result_st& destination = env->dst_xid;
    // An id of 0 means that no destination is configured, and is caught before any lookup.
    if (raw_dxid == 0 || !read_xid(raw_dxid, env->dst_xid)) [[unlikely]]
        return drop_for_no_destination(env, mirror);

    const bool global = xid_t::of(raw_dxid)[xid_t::global];
    if (global && destination[xid_f::pw]) return send_into_pseudowire(env, frame, hash, mirror);
    // The 0 is a member number, not an absent value: a destination that is no global bundle always
    // has member 0. Only `choose_bundle_member` can leave `member` empty, and then nothing is
    // sent.
    const std::optional<u8> member =
        global && destination[xid_f::link_bundle] ? choose_bundle_member(env, destination, hash) : 0;
    if (!member) return;

    fabric_hdr_st& fab = start_l2_header(env, NPH_VPWS, hash);
    fab.set(fab_f::l2::l2_encaps_sz, l2_hdr_len).set(fab_f::l2::lagm, *member).set(fab_f::l2::dxid, raw_dxid);
    // Replaces the `NPH_VPWS` set above, so that the far side knows the packet comes without an
    // Ethernet header.
    if (info.is_ipiw) {
        count(env, counter::ingress_vpws_ipiw_frame_detected);
        fab.set(fab_f::nph_type, NPH_XC_AC_IP).set(fab_f::l2::control_word, info.control_word);
    }
    frame.encap1 = fabric_bytes(fab, fab_f::l2::layout);
    transmit(env, frame, DISP_TO_FAB);
}

FWD_INLINE void run(env_t env, circuit_entry entry) {
    // The arguments are read only after `take_in_frame` has succeeded, so they see the start,
    // lengths and tags as it left them.
    if (take_in_frame(env, l2_service::cross_connect, entry) == RC_SUCCESS) [[likely]]
        send_to_destination(env, {{{}, {}, env->pkt_start, env->l2_frame_len}, env->l2_hdr_len},
                            l2_flow_hash(env), env->ing_uidb[ing_l2_f::xid]);
    do_tail_processing(env, pipeline::vpws_ing);
}

}  // namespace

void vpws_ing_racetrack(env_t env) { run(env, circuit_entry::racetrack); }
void vpws_ing(env_t env) { run(env, circuit_entry::normal); }
void l2_ctrl_fwd_vpws(env_t env) { run(env, circuit_entry::control); }

void vpws_ing_part2(env_t env, const u8* frame, u32 hash, u32 raw_dxid, l2_nph_info_st info) {
    send_to_destination(env, {{{}, {}, frame, env->l2_frame_len}, env->l2_hdr_len, info}, hash, raw_dxid);
}

void vpws_ing_part2__SPAN(env_t env, const transmit_st& frame, u32 l2_hdr_len, u32 hash, u32 raw_dxid) {
    send_to_destination(env, {frame, l2_hdr_len, {}, true}, hash, raw_dxid);
}

packet_disposed l2_ing_ipiw(env_t env) {
    const u32 raw_dxid = env->ing_uidb[ing_l2_f::xid];
    // The type is the two bytes just before the network header, so it is found behind any number
    // of tags.
    const u16 type = load_be<u16>(env->network_start - sizeof(be16));
    if (type != ETHERTYPE_ARP && type != ETHERTYPE_IPV4)
        return ing_l2_if_drop_with_stats(env, counter::ip_interwork_non_ipv4_packet);
    if (type == ETHERTYPE_ARP || env->ing_uidb[ing_l2_f::ipiw_punt]) return punt_ipiw_ip_arp(env, raw_dxid);

    // `vpws_ing_part2` reads both lengths from `env`, so they change before the call, but after
    // the punt above, which gets them untouched. A 1514-byte frame with a 14-byte header becomes
    // 1500 and 0.
    env->l2_frame_len -= env->l2_hdr_len;
    env->l2_hdr_len = 0;
    vpws_ing_part2(env, env->network_start, hash_lb_payload(env, bufhdr_l3_type_e(env->flags.l3_type)),
                   raw_dxid, {.is_ipiw = true});
    return {};
}

}  // namespace fwd
