// The tail steps of mirroring: from a capture to the session's cross-connect.
#include "dplane/entries.h"
#include "dplane/monitor/aside.h"
#include "dplane/monitor/span.h"
#include "lookup/hash/search.h"
#include "npu/flow_hash.h"
#include "tables/memory.h"
#include "tables/monitor/physical.h"

namespace fwd {

namespace {

constexpr size_t max_tags = 4;

// The frame is `header`, which lies outside the packet, and then the packet from `rest` on.
struct mirrored_frame {
    stage direction;
    bytes_view header;
    // Points into the packet, at the first byte that `header` does not already supply.
    const u8* rest;
    bool hash_on_l3;
};

u32 hash_of(env_t env, const ipv4_hdr_st& ip, stage direction) {
    const u32 router_id = env->global_uidb_reg.router_id;
    // The two functions take the router ID and the 0 in opposite order.
    return direction == stage::ing ? hash_lb(env, ip, router_id, 0)
                                   : hash_lb_addresses(env, ip, 0, router_id);
}

// Forwarding pairs the destination's words otherwise.
u32 hash_of(env_t env, const ipv6_hdr_st& ip) {
    const global_uidb_reg_st& settings = env->global_uidb_reg;
    // `term` goes into both addresses' values, so the optional flow fields and the flow label
    // change the hash without needing a place of their own in it.
    u32 term = settings.ip_7tuple_lb_hash ? hash_get_7tuple_param(env, ip) : 0;
    if (settings.v6_flow_label_hash_en) term ^= ip.flow_label();
    const auto folded = [&](const ipv6_addr_t& address) {
        const auto w = [&](int word) { return load_be<u32>(&address[4 * word]); };
        // For 2001:db8::1 the words are 0x20010db8, 0, 0 and 1, which fold to 0x20010db9 before
        // `term` is added.
        return ((w(0) + w(1)) ^ (w(2) + w(3))) + term;
    };
    return hash_3_tuple(folded(ip.dst), folded(ip.src), settings.router_id);
}

u32 flow_hash(env_t env, const mirrored_frame& frame, bytes_view front, const vlan_walk& tags) {
    if (!frame.hash_on_l3) return hash_lb_mac(header_at<ether_hdr>(front.data()));

    // Where the frame would begin if its header lay in the packet. With a 14-byte untagged header,
    // `start` is 14 bytes before `rest`, and adding the link length leads back to the network
    // header.
    const u8* const start = frame.rest - frame.header.size();
    const bytes_view packet = env->bytes_from(start + tags.l2_length());
    // An IP hash needs both a matching type behind the tags and a header that fits in the packet.
    // Otherwise egress falls back to the MAC addresses and ingress to the hash for switched
    // frames.
    if (const auto* ip = header_in<ipv4_hdr_st>(packet); ip && tags.type == ETHERTYPE_IPV4)
        return hash_of(env, *ip, frame.direction);
    if (const auto* ip = header_in<ipv6_hdr_st>(packet); ip && tags.type == ETHERTYPE_IPV6)
        return hash_of(env, *ip);
    if (frame.direction == stage::egr) return hash_lb_mac(header_at<ether_hdr>(front.data()));
    return l2vpn_calc_hash_slow(env, header_at<ether_hdr>(start), l3_type_of(tags.type), 0,
                                env->global_uidb_reg.router_id, false, false);
}

packet_disposed send_copy(env_t env, const mirrored_frame& frame) {
    using key = span_fwd_key_st;
    const span_state_st& span = env->span;
    // The type is a part of the key, so a port and an interface with the same index have separate
    // sessions.
    const span_fwd_st* const session =
        hash_find<SPAN_FWD_STR>(key{}.set(key::src_index, span.src_index).set(key::src_type, span.src_type));
    if (!session) return drop_packet(env, counter::span_unexpected_drop);
    const span_pair_e pair = frame.direction == stage::egr ? SPAN_SENT : SPAN_RECEIVED;
    // Counts the full length before any cut, and also a copy that is then found too small to send.
    count_pair(env, (*session)[span_fwd_st::stats_ptr] + pair, span.frame_len);

    // A size of 0 means the whole frame. A limit of 128 cuts a frame of 1500 bytes to 128; with a
    // saved header of 36, the packet then supplies 92.
    const u32 limit = (*session)[span_fwd_st::partial_pkt_size];
    const u32 length = limit ? std::min(limit, span.frame_len) : span.frame_len;
    // The header is always sent whole, so a length that leaves nothing beyond it cannot be met;
    // this also keeps the subtraction below from wrapping.
    if (length <= frame.header.size())
        return drop_packet(env, counter::span_pkt_not_sent_because_size_is_too_small);

    // A switched egress frame has no separate header, so its addresses and tags are read from the
    // packet.
    const bytes_view front = frame.header.empty() ? bytes_view(env->bytes_from(frame.rest)) : frame.header;
    const vlan_walk tags = walk_vlan_tags(front, max_tags);
    const u32 hash = flow_hash(env, frame, front, tags);
    env->l2_hdr_len = tags.l2_length();
    env->l2_frame_len = span.frame_len;
    vpws_ing_part2__SPAN(env, {{}, frame.header, frame.rest, u32(length - frame.header.size())},
                         tags.l2_length(), hash, (*session)[span_fwd_st::span_dxid]);
    return {};
}

}  // namespace

void span_process_ing(env_t env) {
    const state_aside aside(env);
    aside.start_copy();
    const classify_state_st& saved = env->classify;
    // The saved bytes stand in for the start of the frame. The rest is found from
    // `orig_pkt_start`, because forwarding may have moved `pkt_start`.
    send_copy(env, {stage::ing,
                    {saved.packet_save_area.data(), saved.saved_pkt_hdr_len},
                    saved.orig_pkt_start + saved.saved_pkt_hdr_len,
                    env->baf[baf_f::port_bits_l3_lb_hash] != 0});
}

void span_process_egr(env_t env) {
    const state_aside aside(env);
    aside.start_copy();
    const span_state_st& span = env->span;
    // A copy shows what was sent, so a frame that did not leave gives none.
    if (span.egr_not_xmitted)
        return void(drop_packet(env, counter::span_pkt_not_sent_because_egress_pkt_not_sent));

    // The copy's fabric header is about to take the place of the frame's own.
    decltype(env->packet_rewrite) header;
    std::ranges::copy(span.egr_header, header.begin());
    ingress_port_st port;
    // The choice of hash is a setting of the port, kept in the ingress port table, so the egress
    // port's own entry is read from there.
    read_entry<ING_PORT_STR>(env->egr_port_id, port);
    send_copy(env, {stage::egr,
                    {header.data(), span.egr_header.size()},
                    span.egr_rest,
                    port[ingress_port_st::port_bf / port_bits_st::l3_lb_hash] != 0});
}

}  // namespace fwd
