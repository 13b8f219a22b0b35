// From the subscriber to the network server. The PPP protocol stands just in front of `network_start`.
#include "dplane/ip/ingress/route.h"
#include "dplane/ip/ingress/send.h"
#include "dplane/l2tp/l2tp.h"
#include "dplane/udp_tunnel.h"
#include "npu/flow_hash.h"
#include "wire/l2tp.h"

namespace fwd {

namespace {

// Everything that goes in front of the PPP protocol, written as one object: IPv4 and UDP (28
// bytes), L2TP (6) and the PPP address and control bytes (2).
struct [[gnu::may_alias]] l2tp_encap_hdr_st {
    udp_tunnel_hdr_st outer;
    l2tpv2_hdr_st l2tp;
    be16 address_control;
};
// The size is both the room taken in front of the frame and a part of the outer length, so padding
// would shift the headers and spoil that length.
static_assert(sizeof(l2tp_encap_hdr_st) == 36);

constexpr u16 l2tp_ip_id = 0x1234;

u8* ppp_frame(env_t env) { return env->network_start - sizeof(be16); }

// Null unless the frame carries a header of that family.
template <class Family>
const typename Family::header* carried(env_t env) {
    if (load_be<u16>(ppp_frame(env)) != Family::ppp_protocol) return nullptr;
    return header_in<typename Family::header>(env->bytes_from(env->network_start));
}

// A fixed value wins over the inner packet's, and that over the tag's priority. A frame that is
// neither IPv4 nor IPv6, such as LCP, has nothing to reflect and falls through to the tag, where
// priority 5 becomes 5 << 5 = 0xa0.
u8 ing_l2tp_get_ip_tos(env_t env, const l2tp_sid_leaf_type& session) {
    if (session[l2tp_f::set_tos]) return session[l2tp_f::tos];
    if (session[l2tp_f::reflect_tos]) {
        if (const auto* const ip = carried<ipv4_family>(env)) return ip->traffic_class();
        if (const auto* const ip = carried<ipv6_family>(env)) return ip->traffic_class();
    }
    // Without a tag these are the top bits of the PPPoE version, which are 0.
    return header_at<vlan_tag_st>(env->pkt_start + ether_type_offset).priority() << 5;
}

// Only IPv4 has the flag to reflect; for IPv6 or a control frame the answer is that of `set_df`.
bool ing_l2tp_get_ipv4_df_flag(env_t env, const l2tp_sid_leaf_type& session) {
    const ipv4_hdr_st* const ip = carried<ipv4_family>(env);
    return session[l2tp_f::set_df] ||
           (session[l2tp_f::reflect_df] && ip && ip->fragment.value() & ip->dont_fragment);
}

// `ppp_length` counts from the PPP protocol field, so 1494 bytes give an outer length of 36 + 1494
// = 1530.
l2tp_encap_hdr_st ing_l2tp_encap_hdrs(env_t env, const l2tp_sid_leaf_type& session, u8 tos, u32 ppp_length) {
    const bool urgent = is_ppp_control_protocol(load_be<u16>(ppp_frame(env)));
    return {udp_tunnel_header({.src = be32(session[l2tp_f::lac_ip]),
                               .dst = be32(session[l2tp_f::lns_ip]),
                               .src_port = UDP_PORT_L2TP,
                               .dst_port = session[l2tp_f::src_port],
                               .tos = tos,
                               .ttl = session[l2tp_f::ttl],
                               .id = l2tp_ip_id,
                               .dont_fragment = ing_l2tp_get_ipv4_df_flag(env, session)},
                              sizeof(l2tp_encap_hdr_st) + ppp_length),
            {urgent ? l2tpv2_hdr_st::priority : u8{0}, l2tpv2_hdr_st::version_2,
             be16(session[l2tp_f::lns_tunnel_id]), be16(session[l2tp_f::lns_session_id])},
            be16(ppp_address_control)};
}

}  // namespace

// The type of service is read here because part 2 writes over the bytes in front of the PPP
// protocol, where the tag lies. Part 2 dereferences `session` without a test, so it must not be
// called with a null one.
l2tp_upstream l2tp_ing_bng_lac_part_1(env_t env) {
    const l2tp_sid_leaf_type* const session =
        find_l2tp_session(env, env->ing_uidb[ing_l2_f::l2tp_session_id]);
    return {session, session ? ing_l2tp_get_ip_tos(env, *session) : u8{0}};
}

// The egress stage finds the route to the server.
packet_disposed l2tp_ing_bng_lac_part_2(env_t env, l2tp_upstream frame) {
    u8* const start = prepend(env, ppp_frame(env), sizeof(l2tp_encap_hdr_st));
    if (!start) return {};
    auto& headers = header_at<l2tp_encap_hdr_st>(start);
    const l2tp_encap_hdr_st overwritten = headers;
    headers = ing_l2tp_encap_hdrs(env, *frame.session, frame.tos, env->length_from(ppp_frame(env)));

    read_entry<ING_UIDB_EXT_STR>(env->baf[baf_f::uidb_index], env->ing_uidb_ext);
    const u32 ifhandle = env->ing_uidb_ext[ing_ext_l2_f::uidb_ifhandle];
    const ipv4_hdr_st& ip = headers.outer.ip;
    // The hash is taken from the new outer header, which must therefore be complete by now.
    env->l3_raw_hash = hash_lb(env, ip, env->global_uidb_reg.router_id, ifhandle);
    plat_fab_hdr_write_ip_uni_part_1(env, (*frame.session)[l2tp_f::table_id], ifhandle);
    write_unicast_header(start_ing_chain(env, ing_thread::ipv4_pass2, start, env->l3_raw_hash), 0);
    transmit(env, unicast_frame(env, start, ip.packet_length()), DISP_TO_FAB);

    // Putting the old bytes back before `transmit` would send them in place of the tunnel headers.
    if (env->flags.keep_gpm) headers = overwritten;  // a mirror or an intercept wants the subscriber's frame
    return {};
}

}  // namespace fwd
