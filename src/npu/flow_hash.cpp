/*
 * Reduces a packet to the 32-bit hash by which its path is chosen. hash_lb_payload gives IPv4 and
 * IPv6 to hash_lb and the rest to l2vpn_calc_hash_slow, which seeks an IP packet behind labels or
 * PPPoE and otherwise hashes the MAC addresses. When seven-tuple balancing is on, hash_lb calls
 * back into the hash_get_7tuple_param overloads for the upper layer's share. The IPv6 overload
 * that takes env_t may note its parse in the environment, where later calls reuse it.
 */
#include "npu/flow_hash.h"

namespace fwd {

namespace {

constexpr u16 gtp_user_port = 2152;
// Behind the 8-byte UDP header this is 12, so a datagram needs 16 bytes before its tunnel id can
// be read.
constexpr size_t gtp_tunnel_id_offset = sizeof(udp_hdr_st) + 4;

// All traffic of a GTP tunnel shares one pair of ports, so its tunnel id stands in for them.
u32 upper_layer_term(u8 protocol, bytes_view l4) {
    if (!has_ports(protocol) || l4.size() < 4) return protocol;
    // The source port lands in the high half and the destination in the low, so only the
    // destination is tested for GTP: ports 5000 and 2152 load as 0x13880868, whose low half is
    // 2152.
    const u32 ports = load_be<u32>(l4.data());
    const bool gtp =
        protocol == IP_PROTO_UDP && u16(ports) == gtp_user_port && l4.size() >= gtp_tunnel_id_offset + 4;
    return protocol ^ (gtp ? load_be<u32>(&l4[gtp_tunnel_id_offset]) : ports);
}

// Of an upper layer that a parse found, `l4`, at `header`: a fragment after the first has no ports.
u32 upper_layer_term(const ip_l4_info_st& l4, bytes_view header) {
    return l4.frag_off_mf ? l4.protocol : upper_layer_term(l4.protocol, header);
}

u32 hash_get_7tuple_param_ipv6_slow(env_t env, const ipv6_hdr_st& ip) {
    if (!env->flags.ipv6_ext_hdr_parsed && ipv6_ext_hdr_parse(env, ip) != RC_SUCCESS) {
        // ipv6_ext_hdr_note sets the flag even when the parse fails. Left set, it would make the
        // next call take the unsound result as valid.
        env->flags.ipv6_ext_hdr_parsed = false;
        return 0;
    }
    return upper_layer_term(env->ip_l4_info, env->bytes_from(env->l4_hdr_ptr));
}

// The IP packet that a frame carries out of sight, if its version is known.
struct inner_packet {
    u8 version = 0;
    bytes_view bytes;
};

inner_packet behind_labels(env_t env, bool is_pw_dispo, bool is_ip) {
    const bytes_view stack = env->bytes_from(env->network_start);
    size_t labels = is_ip ? 0 : env->baf[baf_f::mpls::mpls_num_labels];
    if (is_pw_dispo) {
        const auto found = label_stack(stack, 4);
        if (found.empty() || !found.back().eos()) return {};
        labels = found.size();
    } else if (!env->baf[baf_f::mpls::mpls_lt_5_labels]) {
        return {};
    }
    const bytes_view payload = skip(stack, labels * sizeof(mpls_hdr_st));
    if (payload.empty()) return {};
    // An IPv4 header with options differs from no_options and yields 0, which leaves the frame to
    // the MAC hash; a first byte of 0x60 yields 6.
    return {u8(payload[0] == ipv4_hdr_st::no_options ? 4 : payload[0] >> 4 == 6 ? 6 : 0), payload};
}

inner_packet behind_pppoe(env_t env, const ether_hdr& eth) {
    const u8 l2_length = env->l2_hdr_len;
    if (l2_length > 0 && l2_length < sizeof eth) {
        count(env, counter::l2_invalid_header_length);
        return {};
    }
    const bytes_view frame = env->bytes_from(start_of(eth));
    // With no length recorded the tags are walked. Otherwise they are computed: 22 bytes less 14
    // of Ethernet header leave 8, which is two tags of 4.
    const size_t tags =
        l2_length ? (l2_length - sizeof eth) / sizeof(vlan_tag_st) : walk_vlan_tags(frame, 3).tags.size();
    const auto* const type = header_in<be16>(skip(frame, ether_type_offset + tags * sizeof(vlan_tag_st)));
    const bytes_view session = env->bytes_from(env->network_start);
    const auto* const pppoe = header_in<pppoe_hdr_st>(session);
    if (!type || type->value() != ETHERTYPE_PPPOE_SESSION || !pppoe) return {};
    const u16 protocol = pppoe->protocol.value();
    return {u8(protocol == PPP_IPV4 ? 4 : protocol == PPP_IPV6 ? 6 : 0), skip(session, sizeof *pppoe)};
}

}  // namespace

func_rc_e ipv6_ext_hdr_walk(env_t env, const ipv6_hdr_st& ip) {
    return ipv6_ext_hdr_parse_by(env, ip, walk_ipv6_chain);
}

u32 hash_get_7tuple_param(env_view env, const ipv4_hdr_st& ip) {
    if (ip.is_fragment()) return ip.protocol;
    return upper_layer_term(ip.protocol, env->bytes_from(start_of(ip) + ip.header_length()));
}

// Ports right behind the fixed header need no parse, and env stays untouched.
u32 hash_get_7tuple_param(env_t env, const ipv6_hdr_st& ip) {
    if (!has_ports(ip.protocol)) return hash_get_7tuple_param_ipv6_slow(env, ip);
    return upper_layer_term(ip.protocol, env->bytes_from(start_of(ip) + sizeof ip));
}

u32 hash_get_7tuple_param(env_view env, const ipv6_hdr_st& ip, const ipv6_chain& chain) {
    const u8* const payload = start_of(ip) + sizeof ip;
    // The offset counts from the end of the fixed header, as in ipv6_ext_hdr_note, so a sound
    // chain gives the same term as the env_t overload.
    if (!has_ports(ip.protocol))
        return upper_layer_term(chain.l4, env->bytes_from(payload + chain.l4_offset));
    return upper_layer_term(ip.protocol, env->bytes_from(payload));
}

u32 l2vpn_calc_hash_slow(env_t env, const ether_hdr& eth, bufhdr_l3_type_e l3_type, u32 ifhandle,
                         u32 router_id, bool is_pw_dispo, bool is_ip) {
    const inner_packet inner =
        l3_type == bufhdr_l3_type_mpls_e ? behind_labels(env, is_pw_dispo, is_ip) : behind_pppoe(env, eth);
    if (const auto* ip = header_in<ipv4_hdr_st>(inner.bytes); ip && inner.version == 4)
        return hash_lb(env, *ip, router_id, ifhandle);
    if (const auto* ip = header_in<ipv6_hdr_st>(inner.bytes); ip && inner.version == 6)
        return hash_lb(env, *ip, router_id, ifhandle);
    return hash_lb_mac(eth);
}

u32 hash_lb_payload(env_t env, bufhdr_l3_type_e l3_type, u32 ifhandle, bool is_pw_dispo, bool is_ip) {
    const u32 router_id = env->global_uidb_reg.router_id;
    const bytes_view packet = env->bytes_from(env->network_start);
    // The header and l3_type must both agree. An IP type without a readable header falls through
    // to behind_pppoe, and from there to the MAC hash.
    if (const auto* ip = header_in<ipv4_hdr_st>(packet); ip && l3_type == bufhdr_l3_type_ipv4_e)
        return hash_lb(env, *ip, router_id, ifhandle);
    if (const auto* ip = header_in<ipv6_hdr_st>(packet); ip && l3_type == bufhdr_l3_type_ipv6_e)
        return hash_lb(env, *ip, router_id, ifhandle);
    return l2vpn_calc_hash_slow(env, header_at<ether_hdr>(env->pkt_start), l3_type, ifhandle, router_id,
                                is_pw_dispo, is_ip);
}

}  // namespace fwd
