// The protocols of a Layer 3 interface that are not routed. To a circuit they are data.
#include "dplane/entries.h"
#include "dplane/l2/control/frame.h"
#include "dplane/lpts/bfd_check.h"
#include "dplane/lpts/for_us.h"
#include "dplane/lpts/other_protocols.h"
#include "dplane/punt/l2.h"

namespace fwd {

namespace {

// Nothing here tests what the frame is, so the caller must have matched the protocol already. On a
// circuit the answer is "not this protocol" rather than "data", and the decision stays with the
// caller.
hvx_l2_ctrl_opcode punt_if_routed(const control_frame& frame, packet_disposed (&punt)(env_t)) {
    return frame.on_circuit() ? L2_CTRL_ING_NONE : consumed(punt(frame.env));
}

// BFD decides whether a member is up, so it is taken even from an interface that is not.
template <class Family>
bool bfd_over_bundle(env_t env) {
    // Needs `network_start` to be set. A false answer leaves the frame to the caller, even where a
    // counter has been raised.
    auto* const ip = header_in<typename Family::header>(env->bytes_from(env->network_start));
    if (!ip || ip->protocol != IP_PROTO_UDP) {
        count(env, Family::bfd_without_udp_header);
        return false;
    }
    const auto kind = check_bfd_pkt(env, *ip);
    if (!kind) return false;
    // A packet that fails the sanity check is still reported as dealt with, so the caller must not
    // handle it further.
    if (!check_ip_bfd_sanity(env, *ip, *kind)) return true;

    const bool enabled = env->baf[Family::enabled];
    if (enabled && env->baf[baf_f::line_status_up]) {
        ip_ing_bfd_over_bundle<Family>(env);
        return true;
    }
    // Reached when the family is disabled or the line is down; the packet is counted and still
    // punted. With the family enabled and the line down the interface counter is raised, and with
    // the family disabled its own counter, whatever the line's state.
    count(env, enabled ? counter::bfd_packet_rx_with_ingress_interface_down : Family::bfd_rx_family_disabled);
    env->orig_ttl_or_hlim = ip->ttl;
    env->l3_raw_hash = 0;
    punt_process_ip_ing_forus(env, *ip, for_us_path::bfd_over_bundle);
    return true;
}

}  // namespace

hvx_l2_ctrl_opcode check_arp_packet(const control_frame& frame) {
    return punt_if_routed(frame, punt_arp_ing);
}
hvx_l2_ctrl_opcode check_pppoe_packet(const control_frame& frame) {
    return punt_if_routed(frame, punt_pppoe_ing);
}
hvx_l2_ctrl_opcode check_ppp_packet(const control_frame& frame) {
    return punt_if_routed(frame, punt_ppp_ing);
}

hvx_l2_ctrl_opcode check_clns_isis_packet(const control_frame& frame) {
    if (!is_llc_type(frame.type_or_len) || !frame.starts_with(llc_osi)) return L2_CTRL_ING_NONE;
    if (frame.on_circuit()) return L2_CTRL_ING_FORWARD;
    // A payload that ends with the LLC header reads as 0 here, which is neither protocol, so it is
    // punted as unknown OSI.
    const u8 protocol = frame.byte(llc_header_length);
    return consumed(protocol == NLPID_IS_IS || protocol == NLPID_ES_IS ? punt_clns_ing(frame.env)
                                                                       : punt_unknown_osi_ing(frame.env));
}

// It may have a tag for its priority, but belongs to no VLAN.
bool check_bfd_over_bundle(const control_frame& frame) {
    // A single tag with VLAN 0 passes, but one with VLAN 10 does not, nor do two tags of VLAN 0.
    // `discovery_mac` is accepted only without a tag.
    const bool addressed =
        frame.tagged()
            ? frame.destination == micro_bfd_mac && frame.tags.size() == 1 && frame.tags[0].id() == 0
            : frame.destination == micro_bfd_mac || frame.destination == discovery_mac;
    if (!addressed) return false;
    if (frame.type_or_len == ETHERTYPE_IPV4) return bfd_over_bundle<ipv4_family>(frame.env);
    return frame.type_or_len == ETHERTYPE_IPV6 && bfd_over_bundle<ipv6_family>(frame.env);
}

}  // namespace fwd
