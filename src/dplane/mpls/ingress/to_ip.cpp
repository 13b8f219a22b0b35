// The last label is an explicit null, or stands for a VRF: the IP packet below it is routed as if it had
// come alone.
#include "dplane/ingress_drop.h"
#include "dplane/ip/ingress/send.h"
#include "dplane/ip/ingress/unicast.h"
#include "dplane/mpls/ingress/packet.h"

namespace fwd {

namespace {

// Null unless all of the packet is there.
template <class Header>
Header* whole_packet(env_t env, const transmit_st& frame) {
    auto* const ip = header_in<Header>(env->bytes_from(frame.payload));
    return ip && ip->packet_length() >= sizeof *ip && ip->packet_length() <= frame.payload_len ? ip : nullptr;
}

}  // namespace

func_rc_e mpls_to_ip_ing(mpls_packet& packet) {
    auto& [env, top, frame] = packet;
    env->flags.mpls_to_ip = true;
    const u8 version = ip_version_below(env, *top);
    if (version != 4 && version != 6)
        return l3_ing_drop(env, counter::mpls_invalid_payload_when_disposing_all_labels,
                           NF_DROP_REASON_UNSUPPORTED);

    frame = unicast_frame(env, behind(*top), env->protocol_frame_len - label_length);
    env->flags.mpls_label_exist = false;
    if (env->flags.mpls_expnull_eos) {
        env->vrf_id = env->ing_uidb[ing_l3_f::table_id];
    } else {
        env->vrf_id = env->label_leaf[label_leaf_f::vpn_key];
        count_pair(env, env->label_leaf[label_leaf_f::stats_ptr], frame.payload_len);
    }

    // The IP packet pays for the hop, so a punt finds the label with the TTL that it had.
    const u8 ttl_left = top->ttl();
    if (ttl_left < mpls_max_ttl) top->set_ttl(ttl_left + 1);

    const u32 ifhandle = env->ing_uidb[ing_l3_f::uidb_ifhandle];
    if (version == 6) {
        auto* const ip = whole_packet<ipv6_hdr_st>(env, frame);
        if (!ip) return drop_packet_return_to_main(env, counter::ipv6_ingress_length_error);
        return ipv6_mpls_to_ip_ing(env, *ip, top->ttl(), ifhandle, frame);
    }
    auto* const ip = whole_packet<ipv4_hdr_st>(env, frame);
    if (!ip) return drop_packet_return_to_main(env, counter::ipv4_invalid_length_in_ingress);
    return ipv4_mpls_to_ip_ing(env, *ip, ttl_left, ifhandle, frame);
}

}  // namespace fwd
