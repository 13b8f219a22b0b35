// One step along a service path.
#include "dplane/ip/ingress/route.h"
#include "dplane/ip/ingress/unicast.h"
#include "dplane/lpts/for_us.h"
#include "dplane/nsh/nsh.h"
#include "dplane/punt/ip.h"
#include "dplane/qos/initial.h"
#include "lookup/hash/search.h"
#include "npu/flow_hash.h"
#include "tables/nsh/physical.h"

namespace fwd {

namespace {

using step_f = nsh_sc_rslt_st;
using function_f = nsh_sf_st;
using end_f = nsh_terminate_st;

// Offsets count from the start of the buffer's headroom, not from the packet, so they stay valid
// when headers are prepended.
u8* at_offset(env_t env, u16 offset) { return env->vlib_buffer->pre_data() + offset; }

const nsh_sc_rslt_st* find_step(const nsh_state_st& path) {
    using f = nsh_sc_hash_key_st;
    // The path id is three bytes, highest first: 0x00, 0x01, 0x02 make 258. Together with the
    // index it names one step.
    return hash_find<NSH_SC_STR>(
        f{}.set(f::si, path.si).set(f::spi, path.spi[0] << 16 | path.spi[1] << 8 | path.spi[2]));
}

// The way that the first pass found for the packet is not taken.
void forget_first_route(common_flags_st& flags) {
    // These flags still describe the route to the outer address of the first pass. Left set, they
    // would steer the second pass that route() starts.
    flags.skip_xmit = flags.for_us = flags.abf = flags.mpls_label_exist = flags.srv6_thread = false;
    flags.fast_switch = flags.nrldi_invalid = flags.rldi_valid = false;
}

// The shared exit of both kinds of step. The chain's hash replaces the packet's, and the QoS state
// is set up anew from the header that will be routed, which may be the outer or the inner one.
void route(env_t env, ipv4_hdr_st& ip, ipv4_addr_t towards, u16 vrf) {
    env->network_start = start_of(ip);
    env->l3_raw_hash = env->nsh.hash;
    init_internal_qos_ing(env, ip.tos);
    ipv4_pass2_ing(env, ip, towards, vrf, env->nsh.ifhandle);
}

// ---- On to a service function

// Null if the packet has been dropped.
const nsh_sf_st* choose_function(env_t env, const nsh_sc_rslt_st& step, u32 length) {
    // An entry without members must not reach the modulo below; it ends as an invalid entry, just
    // like a missing table row.
    const u32 members = step[step_f::trans::num_entries];
    // Bits 4 to 11 of the hash pick the member. A hash of 0x1234 gives 0x23, or 35, and with four
    // members 35 % 4 = 3, the last of them.
    const auto* const member =
        members ? table_entry<NSH_SF_LB_STR>(step[step_f::trans::lbl_ptr] + u8(env->nsh.hash >> 4) % members)
                : nullptr;
    const nsh_sf_st* const function =
        member ? table_entry<NSH_SF_STR>((*member)[nsh_sf_lbl_entry_st::sf_encap_ptr]) : nullptr;
    if (!function) return drop_invalid_entry(env), nullptr;

    count_pair(env, step[step_f::sc_stats_ptr], length);
    // The drop bit is obeyed for a packet already in the chain, not for one that is just being
    // classified. The step has been counted by now in either case.
    if ((*function)[function_f::drop] && !env->nsh.classify)
        drop_packet(env, counter::nsh_service_function_has_drop_bit_set);
    else if ((*function)[function_f::encap_type] != NSH_ENCAP_VXLAN_GPE_HDR)
        drop_packet(env, counter::unsupported_l3_type_for_nsh_encapsulation);
    else
        return function;
    return nullptr;
}

// For a packet that already has its tunnel: the NSH header stays as received, and just the outer
// addresses and the VNI change. The IP checksum is computed after both addresses are in. The UDP
// checksum covers them too, and is set to zero, which in IPv4 means that there is none.
ipv4_hdr_st* readdress(ipv4_hdr_st& ip, const nsh_sf_st& function) {
    auto& headers = header_at<vxlan_gpe_nsh_md1_hdr_st>(start_of(ip));
    ip.src = be32(function[function_f::src_ip]);
    ip.dst = be32(function[function_f::dest_ip]);
    ip.compute_checksum();
    headers.outer.udp.checksum = be16(0);
    headers.gpe.set_vni(function[function_f::vni]);
    return &ip;
}

// The whole frame goes into the chain. Null if the packet has been dropped.
ipv4_hdr_st* impose(env_t env, const ipv4_hdr_st& ip, const nsh_sf_st& function) {
    using headers = vxlan_gpe_nsh_md1_hdr_st;
    const nsh_state_st& path = env->nsh;
    u8* const start = prepend(env, env->pkt_start, sizeof(headers));
    if (!start) return nullptr;
    // The tunnel's length runs from the new start to the end of the IP packet. With 14 bytes of
    // Ethernet and 100 of IP it is the size of the headers plus 114; any padding behind the IP
    // packet is left out. The low half of the hash becomes the UDP source port, which lets the
    // network spread flows.
    header_at<headers>(start) = {
        udp_tunnel_header({be32(function[function_f::src_ip]), be32(function[function_f::dest_ip]),
                           byteswap(u16(path.hash)), UDP_PORT_VXLAN_GPE},
                          start_of(ip) - start + ip.packet_length()),
        vxlan_hdr_st::make(vxlan_hdr_st::i_bit | vxlan_hdr_st::p_bit, function[function_f::vni],
                           vxlan_hdr_st::gpe_nsh),
        {{0, nsh_hdr_md_type_one_st::words, NSH_MD_FIXED, NSH_NEXT_PROT_ETH}, path.spi, path.si, path.mdata}};
    return &header_at<ipv4_hdr_st>(start);
}

void send_to_function(env_t env, ipv4_hdr_st& ip, const nsh_sc_rslt_st& step) {
    // Comes before the function is chosen, so an expired packet is on no counter of the step or
    // the function. A packet being classified is exempt.
    if (!env->nsh.classify && env->orig_ttl_or_hlim < 2)
        return void(punt_process_ip_ing(env, ip, ing_punt::ttl_one));
    const nsh_sf_st* const function = choose_function(env, step, ip.packet_length());
    if (!function) return;
    ipv4_hdr_st* const outer = env->nsh.classify ? impose(env, ip, *function) : readdress(ip, *function);
    if (!outer) return;
    // Uses the length with the tunnel on, whereas choose_function counted the step with the length
    // as received.
    count_pair(env, (*function)[function_f::sf_stats_ptr], outer->packet_length());
    route(env, *outer, outer->dst, env->nsh.vrf_id);
}

// ---- The end of the chain

// Only IPv4 can be routed from here. Null if the packet has been dropped.
ipv4_hdr_st* uncover(env_t env, const ipv4_hdr_st& outer) {
    const u8 protocol = header_at<vxlan_gpe_nsh_md1_hdr_st>(start_of(outer)).nsh.base.next_protocol;
    u8* const start = at_offset(env, env->nsh.inner_l3_offset);
    // What is left of the outer packet from the inner header on. If the outer is 160 bytes long
    // and the inner starts 74 bytes into it, the room is 86. It is signed because a bad outer
    // length can put the end before the start.
    const i32 room = start_of(outer) + outer.packet_length() - start;
    auto* const ip = header_in<ipv4_hdr_st>(env->bytes_from(start));

    // The EtherType is the two bytes right before the inner IP header. It is read only if the
    // header's place lies within the outer packet.
    const bool other_type =
        protocol == NSH_NEXT_PROT_ETH && room >= 0 && load_be<u16>(start - sizeof(be16)) != ETHERTYPE_IPV4;
    if (protocol == NSH_NEXT_PROT_IPV6 || other_type)
        drop_packet(env, counter::unsupported_l3_type_for_nsh_encapsulation);
    else if (!ip || i32(ip->packet_length()) > room ||
             ip->packet_length() < std::max<u32>(sizeof *ip, ip->header_length()))
        drop_packet(env, counter::nsh_packet_length_is_not_valid);
    else
        return ip;
    return nullptr;
}

const nsh_terminate_st* choose_ending(env_t env, const nsh_sc_rslt_st& step) {
    if (step[step_f::mdata_lookup]) {
        using f = nsh_mdata_term_hash_key_st;
        // A location of 2 reads bytes 8 to 11 of the metadata. The word is loaded little-endian
        // and not swapped, so the mask and the values in the table must be in that same order.
        const u32 word = load_le<u32>(&env->nsh.mdata[sizeof(u32) * step[step_f::mdata_loc]]);
        if (const nsh_terminate_st* const ending = hash_find<NSH_MDATA_TERM_STR>(
                f{}.set(f::mdata_location, step[step_f::mdata_loc])
                    .set(f::disposition_id, step[step_f::term::disposition_id])
                    .set(f::mdata_value, word & step[step_f::term::mdata_mask])))
            return ending;
        // A miss is counted but is no error: the step's default ending applies.
        count(env, counter::nsh_metadata_hash_lookup_missed);
    }
    return table_entry<NSH_DEF_TERM_STR>(step[step_f::term::def_action_ptr]);
}

void terminate(env_t env, ipv4_hdr_st& received, const nsh_sc_rslt_st& step) {
    count_pair(env, step[step_f::sc_stats_ptr], received.packet_length());
    if (env->nsh.classify && step[step_f::mdata_lookup])
        return void(drop_packet(env, counter::direct_termination_using_metadata_is_unsupported));
    // A packet that goes from classification straight to the end never got a tunnel, so there is
    // nothing to take off.
    ipv4_hdr_st* const ip = env->nsh.classify ? &received : uncover(env, received);
    if (!ip) return;
    const nsh_terminate_st* const ending = choose_ending(env, step);
    if (!ending) return void(drop_invalid_entry(env));

    const bool use_vrf = (*ending)[end_f::use_vrf];
    // With use_nexthop the packet is routed towards the entry's next hop, otherwise towards its
    // own destination. Without use_vrf the lookup is in VRF 0.
    env->flags.abf = (*ending)[end_f::use_nexthop];
    env->abf = {.vrf_id = u16(use_vrf ? (*ending)[end_f::vrf_id] : 0),
                .vrf_valid = use_vrf,
                .ipv4_nh = be32((*ending)[end_f::nexthop])};
    route(env, *ip, env->flags.abf ? env->abf.ipv4_nh : ip->dst, env->abf.vrf_id);
}

}  // namespace

void nsh_tail_processing(env_t env) {
    nsh_state_st& path = env->nsh;
    auto& ip = header_at<ipv4_hdr_st>(at_offset(env, path.outer_l3_offset));
    forget_first_route(env->flags);

    // A flow keeps to one instance of each function, whatever its outer header.
    const auto* const inner = header_in<ipv4_hdr_st>(env->bytes_from(at_offset(env, path.inner_l3_offset)));
    // Without a readable inner header, or during classification, the hash already in the path
    // state is kept.
    if (!path.classify && inner)
        path.hash = hash_lb(env, *inner, env->global_uidb_reg.router_id, path.ifhandle);

    // The step's type decides between the end of the chain and a service function. When no step is
    // found, a packet being classified is dropped, while one that arrived with an NSH header is
    // handled as meant for this router.
    if (const nsh_sc_rslt_st* const step = find_step(path))
        ((*step)[step_f::sn_type] ? terminate : send_to_function)(env, ip, *step);
    else if (path.classify)
        drop_packet(env, counter::nsh_service_chain_hash_lookup_missed);
    else
        punt_process_nsh_ipv4_ing_forus(env, ip);
}

}  // namespace fwd
