// Snooping: the control plane gets to see DHCP, IGMP, MLD and PIM hellos as they pass through a bridge
// domain. A message that is cut short is not recognised.
#include "dplane/l2/bridge/bridge.h"
#include "dplane/punt/l2.h"
#include "npu/tail.h"
#include "wire/ipv6_chain.h"
#include "wire/udp_ports.h"

namespace fwd {

namespace {

constexpr u8 bootp_request = 1, bootp_reply = 2;
constexpr u8 pim_v2_hello = 0x20;

// `data` is a recognised control protocol whose message is of no interest here, which differs from
// no verdict at all. `guarded` and `cut` both end in a drop, each with its own counter.
enum class verdict : u8 { data, punt, punt_and_forward, guarded, cut };

bool from_pw(env_t env) { return env->src_xid[xid_f::pw]; }

template <class Header>
const Header* ip_header(env_t env) {
    return header_in<Header>(env->bytes_from(env->network_start));
}

bytes_view payload_of(env_t env, const ipv4_hdr_st& ip) {
    // The header length is taken from the packet, so IPv4 options are stepped over.
    return env->bytes_from(env->network_start + ip.header_length());
}

void note_punt(env_t env, const bridged_frame& frame, hvx_punt_reason reason) {
    env->l2_punt.l2snoop_rawSXID = frame.raw_sxid;
    env->l2_punt.l2snoop_punt_reason = reason;
    env->l2_punt.l2snoop_read_l2_uidb_ext = !from_pw(env) && !env->baf[baf_f::ext_req];
}

// ---- DHCP

// A request to a server or a reply from one; else 0.
u8 bootp_operation(env_t env) {
    const auto* const ip =
        l2_payload_type(env) == bufhdr_l3_type_ipv4_e ? ip_header<ipv4_hdr_st>(env) : nullptr;
    if (!ip || ip->protocol != IP_PROTO_UDP) return 0;
    const bytes_view datagram = payload_of(env, *ip);
    // The operation is the first byte behind the UDP header, so a datagram of just that header is
    // too short.
    if (datagram.size() <= sizeof(udp_hdr_st)) return 0;
    const auto& udp = header_at<udp_hdr_st>(datagram.data());
    const u8 operation = datagram[sizeof udp];
    if (operation != bootp_request && operation != bootp_reply) return 0;
    // A request is known by its destination port and a reply by its source port, as the server is
    // at opposite ends of the two. A reply sent to the server port from elsewhere gives 0.
    return (operation == bootp_request ? udp.dst_port : udp.src_port).value() == UDP_PORT_DHCP_SERVER
               ? operation
               : 0;
}

func_rc_e vpls_ing_perform_dhcp_snooping(env_t env, const bridged_frame& frame) {
    const u8 operation = bootp_operation(env);
    if (!operation) return RC_SUCCESS;
    const bool request = operation == bootp_request;
    // Requests are taken from anywhere. A reply is dropped unless the pseudowire or circuit it
    // came by has its trust bit set.
    if (!request && !(from_pw(env) ? env->src_xid[xid_f::pw_dhcp_snoop_trusted_bit]
                                   : env->ing_uidb[ing_l2_f::dhcp_snoop_trusted]))
        return ing_l2_if_drop_with_stats(env, counter::untrusted_l2_ingress_packet);
    note_punt(env, frame, request ? PUNT_DHCP_SNOOP_REQ : PUNT_DHCP_SNOOP_REPLY);
    return punt_l2snoop_ing(env, request ? snooped::dhcp_req : snooped::dhcp_reply);
}

// ---- Group membership. Each judge answers nothing for what is no control message. A port under router guard
// has no router behind it.

verdict judge_pim(bytes_view message, bool guard) {
    // Under guard each PIM message is refused, not just hellos. The first byte is read unchecked,
    // so callers must rule out an empty message.
    return guard ? verdict::guarded : message[0] == pim_v2_hello ? verdict::punt_and_forward : verdict::data;
}

// Everybody is to hear a general query, which names no group.
verdict judge_query(bytes_view group, bool guard) {
    if (guard) return verdict::guarded;
    return std::ranges::all_of(group, [](u8 byte) { return byte == 0; }) ? verdict::punt_and_forward
                                                                         : verdict::punt;
}

std::optional<verdict> judge(env_t env, const ipv4_hdr_st& ip, bool& to_group) {
    constexpr size_t igmp_length = 8, group_at = 4;
    // Router guard is a setting of the circuit, so it does not apply to what arrives by a
    // pseudowire.
    const bool guard = !from_pw(env) && env->ing_uidb[ing_l2_f::router_guard_en];
    const bytes_view message = payload_of(env, ip);
    if (ip.protocol == IP_PROTO_PIM && !message.empty()) return judge_pim(message, guard);
    if (ip.protocol != IP_PROTO_IGMP || message.size() < igmp_length) {
        // `to_group` is written only when nothing was recognised; on the other paths the caller's
        // value stands. Link-local groups are not narrowed to their members.
        to_group = !is_link_local_group(ip.dst);
        return std::nullopt;
    }
    // clang-format off
    switch (message[0]) {
    case 0x12: case 0x16: case 0x17: case 0x22: return verdict::punt;  // reports and leaves
    case 0x15: case 0x1f: case 0xfc: case 0xfd: return verdict::data;  // tracing, and hosts' other business
    case 0x11: return judge_query(message.subspan(group_at, sizeof ip.dst), guard);
    // Reports, leaves and the `data` types above pass under guard too, as hosts may send them.
    // Other types are refused there and are plain data elsewhere.
    default:   return guard ? verdict::guarded : verdict::data;
    }
    // clang-format on
}

std::optional<verdict> judge(env_t env, const ipv6_hdr_st& ip, bool& to_group) {
    constexpr size_t mld_length = 24, group_at = 8;
    constexpr u8 transient = 0x10, query = 130, report = 131, done = 132, v2_report = 143;
    const bool guard = !from_pw(env) && env->ing_uidb[ing_l2_f::mld_snoop_rg_en];
    const bytes_view payload = env->bytes_from(env->network_start + sizeof ip);
    // Unlike the IPv4 judge, this sets `to_group` on each path. ff15::1 has the transient bit
    // (0x15 & 0x10) and goes to its group, while ff02::1 has not and is flooded.
    to_group = !is_multicast(ip.dst) || ip.dst[1] & transient;  // the well-known groups are flooded

    if (ip.protocol == IP_PROTO_PIM && !payload.empty()) return judge_pim(payload, guard);
    // MLD is looked for directly behind a hop-by-hop header. ICMPv6 without one gets no verdict
    // and is bridged as usual.
    if (ip.protocol != IP_PROTO_HOP_BY_HOP || payload.size() < ipv6_ext_hdr_st::size) return std::nullopt;
    const auto& hop_by_hop = ipv6_ext_hdr_st::at(payload.data());
    if (hop_by_hop[ipv6_ext_hdr_st::next_header] != IP_PROTO_ICMPV6) return std::nullopt;
    const bytes_view message = skip(payload, ipv6_ext_header_bytes(hop_by_hop[ipv6_ext_hdr_st::length]));
    // The length is tested before the type, so any ICMPv6 message this short behind a hop-by-hop
    // header is `cut`.
    if (message.size() < mld_length) return verdict::cut;
    if (message[0] == query) return judge_query(message.subspan(group_at, sizeof ip.dst), guard);
    return message[0] == report || message[0] == done || message[0] == v2_report
               ? std::optional(verdict::punt)
               : std::nullopt;
}

template <class Family>
func_rc_e snoop_membership(env_t env, bridged_frame& frame, bool& to_group) {
    const auto* const ip = ip_header<typename Family::header>(env);
    const std::optional<verdict> outcome = ip ? judge(env, *ip, to_group) : std::nullopt;
    // Without a verdict the frame's marks stay as they were. With one, even `data`, it is marked
    // as control traffic.
    if (!outcome) return RC_SUCCESS;
    frame.info.vpls_lsm = false;
    frame.info.snoop_control_pkt = true;
    if (outcome == verdict::data) return RC_SUCCESS;
    if (outcome == verdict::guarded)
        return ing_l2_if_drop_with_stats(env, counter::igmp_snooping_router_guard_drop);
    if (outcome == verdict::cut)
        return ing_l2_if_drop_with_stats(env, counter::igmp_snooping_router_guard_invalid_header_drop);

    note_punt(env, frame, Family::snooping_punt);
    // From a pseudowire, even `punt_and_forward` is punted at once. For a circuit the punt waits
    // for the tail step, so that RC_SUCCESS lets the frame be bridged first.
    if (outcome == verdict::punt || from_pw(env)) return punt_l2snoop_ing(env, snooped::membership);
    enable_tail_processing(env, tail_proc_l2snoop_punt);
    return RC_SUCCESS;
}

}  // namespace

l2_nph_info_st dhcp_marks(env_t env) {
    // An operation of 0 leaves both marks false. Whether snooping is enabled plays no part here.
    const u8 operation = bootp_operation(env);
    return {.dhcp_req = operation == bootp_request, .dhcp_reply = operation == bootp_reply};
}

func_rc_e vpls_ing_snoop(env_t env, bridged_frame& frame, bool& to_group) {
    const bool pw = from_pw(env);
    // Anything but RC_SUCCESS from the DHCP step means that the packet is dealt with. That step
    // comes before the multicast test, because DHCP may also be unicast.
    if ((pw ? env->src_xid[xid_f::pw_dhcp_snoop_en] : env->ing_uidb[ing_l2_f::dhcp_snoop_en]) &&
        vpls_ing_perform_dhcp_snooping(env, frame))
        return RC_PKT_DISPOSED;
    if (!env->flags.l2mcast) return RC_SUCCESS;
    // For a pseudowire the bridge domain decides whether membership is snooped, for a circuit its
    // own settings do.
    if (env->flags.l3_type == bufhdr_l3_type_ipv4_e &&
        (pw ? env->bd[bd_f::igmp_snoop_en] : env->ing_uidb[ing_l2_f::igmp_snoop_en]))
        return snoop_membership<ipv4_family>(env, frame, to_group);
    if (env->flags.l3_type == bufhdr_l3_type_ipv6_e &&
        (pw ? env->bd[bd_f::mld_snoop_en] : env->ing_uidb[ing_l2_f::mld_snoop_en]))
        return snoop_membership<ipv6_family>(env, frame, to_group);
    return RC_SUCCESS;
}

}  // namespace fwd
