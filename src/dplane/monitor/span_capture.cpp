/*
 * Decides which packets are mirrored and keeps what the tail step needs to rebuild the frame. At
 * ingress the start of the frame is copied to the save area in `env->classify` before forwarding
 * rewrites it, and `env->span` notes the source and full length. At egress nothing is copied:
 * `env->span` just points at the header and at the rest of the frame. Where an access list has the
 * say, an ingress capture is made early but stays idle until `span_acl_ing` arms the tail step,
 * while an egress capture is made only when `span_acl_egr` is called.
 */
#include "dplane/classify/saved_header.h"
#include "dplane/entries.h"
#include "dplane/monitor/netflow.h"
#include "dplane/monitor/span.h"
#include "npu/tail.h"

namespace fwd {

namespace {

struct span_bits {
    bool span_en, acl_span_en;

    // Ingress asks `any`, because the bytes must be saved before an access list has decided.
    // Egress asks `takes_all`, because `span_acl_egr` can still capture the frame after the
    // decision.
    bool any() const { return span_en || acl_span_en; }
    bool takes_all() const { return span_en && !acl_span_en; }
};

template <class View>
span_bits bits_of(const auto& interface) {
    return {interface[View::span_en] != 0, interface[View::acl_span_en] != 0};
}

span_bits ingress_bits(env_t env) {
    const uidb_ing_st& interface = env->ing_uidb;
    // The two kinds of interface keep these bits in different views of the same entry, so the kind
    // has to be read first.
    return interface[uidb_ing_st::l2_uidb] ? bits_of<ing_l2_f>(interface) : bits_of<ing_l3_f>(interface);
}

// ---- Ingress

// Forwarding rewrites an IP header no further in than this.
constexpr u32 rewritten_ipv4 = offsetof(ipv4_hdr_st, src), rewritten_ipv6 = offsetof(ipv6_hdr_st, src);

// Saves the first `length` bytes. False if the packet is captured already, or there is no room for them.
bool capture(env_t env, u32 length, const mpls_hdr_st* top_label = nullptr) {
    if (env->flags.span_capturing) return false;
    span_state_st& span = env->span;
    const bool by_port = env->flags.port_span_capture;
    // The mark from `port_takes_frame` is used up here, so that a later capture for the interface
    // is not credited to the port.
    env->flags.port_span_capture = false;
    // Set before the test for room: a packet that does not fit is not tried again by a later
    // capture point.
    env->flags.span_capturing = true;

    // Rounded up to whole words of 4 bytes: 26 becomes 28, and 28 stays.
    length = (length + 3) & ~3U;
    // Kept in the state because `span_acl_ing` runs later and must not arm the tail step for a
    // header that was not saved.
    span.header_saved = length <= env->classify.packet_save_area.size();
    if (!span.header_saved) {
        count(env, counter::span_insufficient_ingress_frame_data_captured);
        return false;
    }
    pkt_ing_save_hdr(env, length, top_label);
    span.src_index = by_port ? env->baf[baf_f::baf_port] : env->baf[baf_f::uidb_index];
    span.src_type = by_port ? SPAN_SOURCE_PORT : SPAN_SOURCE_INTERFACE;
    // The length of the whole frame, not of the saved part: the tail step sends the rest from the
    // packet.
    span.frame_len = env->curr_pkt_len;
    // With `acl_span_en` the capture waits for `span_acl_ing`. This holds for a capture by port as
    // well.
    if (!ingress_bits(env).acl_span_en) enable_tail_processing(env, tail_proc_span);
    return true;
}

void capture_packet(env_t env, bufhdr_l3_type_e l3_type) {
    // Counted from the start of the packet, so the link header is saved too.
    const u32 offset = env->network_start - env->pkt_start;
    if (l3_type == bufhdr_l3_type_mpls_e) {
        // With 14 bytes of link header and two labels this asks for 14 + 8 + 12 = 34 bytes, which
        // `capture` rounds to 36.
        capture(env, offset + received_stack_length(env) + rewritten_ipv4, &label_in_hand(env));
        return;
    }
    const bool v4 = l3_type == bufhdr_l3_type_ipv4_e;
    // If an earlier capture holds the save area, its bytes must not be patched.
    if (!capture(env, offset + (v4 ? rewritten_ipv4 : rewritten_ipv6))) return;
    u8* const saved = &env->classify.packet_save_area[offset];
    // The values noted on arrival replace those in the saved header, which may have been changed
    // before this capture. The TTL and checksum go back together, as the one covers the other;
    // IPv6 has no header checksum.
    saved[v4 ? offsetof(ipv4_hdr_st, ttl) : offsetof(ipv6_hdr_st, ttl)] = env->orig_ttl_or_hlim;
    if (v4) header_at<be16>(saved + offsetof(ipv4_hdr_st, checksum)).set(env->orig_ipv4_checksum);
}

void capture_frame(env_t env, bufhdr_l3_type_e l3_type) {
    // Behind 12 bytes of addresses this leaves 16, enough for four tags of 4 bytes.
    constexpr u32 addresses_and_tags = 28;
    capture(env, l3_type == bufhdr_l3_type_other_e  ? addresses_and_tags
                 : l3_type == bufhdr_l3_type_ipv4_e ? env->l2_hdr_len + rewritten_ipv4
                                                    : env->l2_hdr_len + rewritten_ipv6);
}

// One frame in 2 to the power of 8 + rate; at the two ends of the scale, every frame.
bool port_takes_frame(env_t env) {
    if (!env->baf[baf_f::port_bits_ext] || !env->ing_port[ingress_port_st::port_sample_span]) return false;
    const u32 rate = env->ing_port[ingress_port_st::port_sample_span_rate];
    // Rate 1 gives the mask 0x1FF and so one frame in 512; rate 6 gives 0x3FFF, one in 16384.
    if (rate != 0 && rate != 7 && get_random(env) & ((0x100U << rate) - 1)) return false;
    // Tells the `capture` that follows to note the port as the source instead of the interface.
    env->flags.port_span_capture = true;
    return true;
}

// ---- Egress

void capture_egress(env_t env, u16 uidb_index, bytes_view header, const u8* rest, u32 frame_len) {
    // Replaces the whole state, including that of an ingress capture. `header` and `rest` are only
    // referred to, so their bytes have to stay in place until the tail step.
    env->span = {.src_index = uidb_index,
                 .src_type = SPAN_SOURCE_INTERFACE,
                 .frame_len = frame_len,
                 .egr_header = header,
                 .egr_rest = rest};
    enable_tail_processing(env, tail_proc_span);
}

void capture_routed(env_t env) {
    // The link header stands apart from the packet in `packet_rewrite`, so the frame is described
    // in two pieces; a switched frame below is in one.
    capture_egress(env, env->egr_uidb_index, {env->packet_rewrite.data(), env->l2_hdr_len},
                   env->network_start, env->l2_frame_len);
}

void capture_switched(env_t env) {
    capture_egress(env, env->egr_uidb_index, {}, env->l2_start, env->l2_frame_len);
}

}  // namespace

void l3_ing_span(env_t env, bufhdr_l3_type_e l3_type) {
    if (ingress_bits(env).any()) capture_packet(env, l3_type);
}

void l2_ing_span(env_t env, bufhdr_l3_type_e l3_type) {
    if (ingress_bits(env).any()) capture_frame(env, l3_type);
}

void l3_ing_pspan(env_t env, bufhdr_l3_type_e l3_type) {
    if (port_takes_frame(env)) capture_packet(env, l3_type);
}

bool l2_ing_pspan(env_t env, bufhdr_l3_type_e l3_type) {
    if (!port_takes_frame(env)) return false;
    capture_frame(env, l3_type);
    // True says that the port chose the frame, even if its header found no room.
    return true;
}

void span_acl_ing(env_t env) {
    // Only turns on the tail step for a capture made earlier; without one there is nothing to
    // send.
    if (ingress_bits(env).acl_span_en && env->flags.span_capturing && env->span.header_saved)
        enable_tail_processing(env, tail_proc_span);
}

void l3_egr_span_part_1(env_t env) {
    if (bits_of<egr_l3_f>(env->egr_uidb).takes_all()) capture_routed(env);
}

void l2_egr_span(env_t env) {
    if (bits_of<egr_l2_f>(env->egr_uidb).takes_all()) capture_switched(env);
}

void span_acl_egr(env_t env, bool is_l3) {
    if (is_l3 && env->egr_uidb[egr_l3_f::acl_span_en]) capture_routed(env);
    if (!is_l3 && env->egr_uidb[egr_l2_f::acl_span_en]) capture_switched(env);
}

void span_capture_inject_egr(env_t env, u16 uidb_index, const transmit_st& frame) {
    const uidb_egr_st& interface = env->egr_uidb;
    // The bits come from `env->egr_uidb`, while `uidb_index` only names the source, so both must
    // mean the same interface. `acl_span_en` is not consulted here.
    if (interface[uidb_egr_st::mode] ? interface[egr_l2_f::span_en] : interface[egr_l3_f::span_en])
        capture_egress(env, uidb_index, frame.encap1, frame.payload, frame.encap1.size() + frame.payload_len);
}

}  // namespace fwd
