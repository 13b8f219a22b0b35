/*
 * Checks a packet's routing header, moves the packet on to its next segment, and can put the
 * headers back as they came. find_srh_fault has to pass before srv6_cmn_end_update_dest, which
 * trusts the header's fields. The update saves what it overwrites in `l3_sid_encaps`, where the
 * two restoring functions find it when a punt or a flow record needs the packet as received.
 */
#include "dplane/srv6/endpoint.h"

#include "dplane/entries.h"
#include "dplane/ingress_drop.h"
#include "npu/tail.h"

namespace fwd {

namespace {

srh_st& srh_behind(ipv6_hdr_st& ip) { return header_at<srh_st>(start_of(ip) + sizeof ip); }

// Only the PSP flavours are put back.
void undo_end_update(env_t env) {
    l3_sid_encaps_st& state = env->l3_sid_encaps;
    const bool psp = state.srv6_function == SRV6_FUNC_END_PSP || state.srv6_function == SRV6_FUNC_END_X_PSP;
    if (!psp || !state.pkt_modified) return;

    ipv6_hdr_st& ip = ip_header<ipv6_family>(env);
    ip.dst = state.saved.dst;
    ip.payload_length = state.saved.payload_length;
    ip.protocol = state.saved.protocol;
    // Works because the update leaves the routing header's bytes in place behind `ip`, even when
    // it takes them out of the length.
    ++srh_behind(ip).segments_left;
    // Keeps a second call from raising segments_left again.
    state.pkt_modified = false;
}

}  // namespace

std::optional<counter> find_srh_fault(env_t env, ipv6_hdr_st& ip) {
    if (ip.protocol != IP_PROTO_ROUTING) return counter::srv6_srh_not_present;
    const bytes_span payload = env->bytes_from(start_of(ip) + sizeof ip);
    const srh_st* const srh = header_in<srh_st>(payload);
    if (!srh) return counter::srv6_malformed_srh;
    if (srh->routing_type != routing_type_srh) return counter::srv6_srh_not_present;
    if (srh->segments_left == 0) return counter::srv6_sl_0;

    // `length` counts units of 8 bytes and a segment takes two, so 2 entries need a length of at
    // least 4. segments_left may equal the number of entries, since it is lowered before it is
    // used as an index.
    const unsigned entries = srh->last_entry + 1;
    if (srh->length / 2U < entries || srh->segments_left > entries ||
        srh->size() > std::min<size_t>(ip.payload_length.value(), payload.size()))
        return counter::srv6_malformed_srh;
    return {};
}

u32 srv6_cmn_end_update_dest(env_t env, ipv6_hdr_st& ip) {
    env->l3_sid_encaps.saved = {ip.dst, ip.payload_length, ip.protocol};
    env->l3_sid_encaps.pkt_modified = true;

    srh_st& srh = srh_behind(ip);
    ip.dst = srh.segment(--srh.segments_left);
    // While segments remain, or one of the two flags is set, the routing header stays in the
    // packet.
    if (srh.segments_left || srh.flags & (srh.oam_flag | srh.alert_flag)) return 0;
    ip.payload_length.set(ip.payload_length.value() - srh.size());
    ip.protocol = srh.next_header;
    return srh.size();
}

void move_packet_front(env_t env, const u8* end, i32 distance) {
    // The ranges may overlap, hence memmove. A distance of 40 shortens the packet by 40 bytes, and
    // -40 lengthens it.
    std::memmove(env->pkt_start + distance, env->pkt_start, end - env->pkt_start);
    env->pkt_start += distance;
    env->curr_pkt_len -= distance;
}

feature_rc_e srv6_ing_srh_security_check(env_t env) {
    if (env->ipv6_eh_flags.srh) return l3_ing_drop(env, counter::srv6_srh_was_found_for_a_non_local_sid);
    return FEATURE_RC_SUCCESS;
}

// A decapsulation leaves the outer header where it is, and the punt itself restores the inner TTL.
void srv6_ing_restore_pkt_state_punt(env_t env) {
    if (!env->flags.srv6_thread) return;
    env->l3_sid_encaps.srv6_punt = true;
    undo_end_update(env);
}

void srv6_ing_restore_pkt_state_netflow(env_t env) {
    // A further pass has yet to forward the packet as it stands.
    if (env->flags.srv6_thread && !tail_pending(env, tail_proc_multipass)) undo_end_update(env);
}

}  // namespace fwd
