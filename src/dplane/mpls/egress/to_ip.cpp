// The penultimate hop: the packet loses its last label, and leaves as IP by the adjacency of that label.
#include "dplane/family.h"
#include "dplane/ip/egress/second_half.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/mpls/egress/stack.h"
#include "dplane/punt/ip.h"
#include "npu/flow_hash.h"
#include "npu/tail.h"
#include "wire/udp_ports.h"

namespace fwd {

namespace {

// Its receiver insists on the TTL that it was sent with.
template <class Header>
bool is_single_hop_bfd(env_t env, const Header& ip) {
    if (ip.protocol != IP_PROTO_UDP) return false;
    const auto* const udp = header_in<udp_hdr_st>(env->bytes_from(start_of(ip) + ip.header_length()));
    return udp && udp->dst_port == be16(UDP_PORT_BFD);
}

template <class Header>
func_rc_e pay_for_hop(env_t env, Header& ip, u8 label_ttl) {
    if (env->global_uidb_reg.mpls_ttl_propagate) {
        if (label_ttl < ip.ttl) ip.set_ttl(label_ttl);
    } else if (!is_single_hop_bfd(env, ip)) {
        if (ip.ttl < 2) return punt_process_ip_egr(env, ip, egr_punt::ttl_one);
        ip.decrement_ttl();
    }
    return RC_SUCCESS;
}

template <class Family>
void send_unlabelled(const egr_stack& stack, bool pays_for_hop) {
    const env_t env = stack.env;
    auto* const ip = header_in<typename Family::header>(env->bytes_from(env->network_start));
    if (!ip || ip->packet_length() < sizeof *ip)
        return void(drop_packet(env, counter::mpls_egress_invalid_payload));

    save_arrival_ttl(env, *ip);
    if (pays_for_hop && pay_for_hop(env, *ip, stack.top->ttl())) return;
    if constexpr (Family::is_v6)
        if (ipv6_ext_hdr_parse(env, *ip)) return void(drop_packet(env, counter::ipv6_egress_length_error));

    if (!env->flags.skip_xmit)
        return ip_egr_part2(env, dplane_family<Family>::unicast_pass, *ip,
                            std::min(ip->packet_length(), stack.length - label_length));
    env->multipass_param.nph_bkup.pkt_type = Family::l3_type;
    enable_tail_processing(env, tail_proc_multipass);
    env->flags.skip_xmit = false;
}

}  // namespace

void mpls_to_ip_egr(const egr_stack& stack, bool pays_for_hop) {
    const env_t env = stack.env;
    env->flags.mpls_to_ip = true;
    env->network_start = behind(*stack.top);
    switch (ip_version_below(env, *stack.top)) {
    case 4: return send_unlabelled<ipv4_family>(stack, pays_for_hop);
    case 6: return send_unlabelled<ipv6_family>(stack, pays_for_hop);
    default: drop_packet(env, counter::mpls_egress_invalid_payload);
    }
}

}  // namespace fwd
