/*
 * Carries the packets of a pseudowire head-end through their later passes.
 * `pwhe_decap_ing_tail_processing` strips the outer bytes and sets the entry code;
 * `pwhe_decap_second_pass` then rebuilds `env` from `multipass_param` and the port map, and goes
 * by `baf` to either `l2_ing_pwhe_decap` or `route`. Both branches read `baf` and add the virtual
 * port to it, so it must be filled before them. `pwhe_encap_second_pass` stands apart and hands a
 * labelled packet to MPLS egress.
 */
#include "dplane/pwhe/pwhe.h"

#include "dplane/entries.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/ip/ingress/send.h"
#include "dplane/ip_sanity.h"
#include "dplane/l2/circuit/ingress.h"
#include "dplane/l2/circuit/inner_frame.h"
#include "dplane/l2/circuit/xid.h"
#include "dplane/lpts/for_us.h"
#include "dplane/mpls/egress/second_half.h"
#include "dplane/punt/ip.h"
#include "dplane/punt/mpls.h"
#include "npu/tail.h"

namespace fwd {

namespace {

// To the features that go by port, the pseudowire is one of a satellite.
void set_virtual_port(env_t env) {
    // The ingress QoS key takes `baf_port` as its satellite port only while `port_bits_sat` is
    // set, so the two go together. The key is cut to 8 bits: 0x105 would become 5.
    env->baf.set(baf_f::port_bits_sat, 1).set(baf_f::baf_port, u8(env->multipass_param.pwhe_decap.vport_key));
}

// ---- A routed interface

packet_disposed deliver(env_t env, ipv4_hdr_st& ip) { return punt_process_pwhe_decap_ing_forus(env, ip); }

packet_disposed deliver(env_t env, ipv6_hdr_st& ip) {
    if (ipv6_ext_hdr_parse(env, ip))
        return l3_ing_drop(env, counter::ipv6_ingress_length_error, NF_DROP_REASON_BAD_TOTAL_LENGTH);
    return punt_process_ip_ing_forus(env, ip);
}

template <class Family>
void pwhe_decap_ip_inner_second_pass(env_t env, typename Family::header& ip) {
    read_entry<ING_UIDB_STR>(env->baf[baf_f::uidb_index], env->ing_uidb);
    save_arrival_ttl(env, ip);
    if (ip_sanity(env, ip)) return;
    // The TTL test further down uses the arrival value, so a packet that came with 1 goes to 0
    // here and is still punted as expired. One that came with 0 is left alone, as a decrement
    // would wrap it to 255.
    if (ip.ttl != 0) ip.decrement_ttl();

    const u32 ifhandle = env->ing_uidb[ing_l3_f::uidb_ifhandle];
    l3_ing_lookup_extra_uidb(env);
    env->l3_raw_hash = hash_lb(env, ip, env->global_uidb_reg.router_id, ifhandle);
    if (ip_ing_route_again(env, ip,
                           {env->ing_uidb[ing_l3_f::table_id], ifhandle, ing_thread::pwhe_decap<Family>}))
        return;
    // Delivery is tested before the TTL, so a packet for the router is accepted even with a TTL of
    // 1.
    if (env->flags.for_us)
        deliver(env, ip);
    else if (env->orig_ttl_or_hlim < 2)
        punt_process_ip_ing(env, ip, ing_punt::ttl_one);
    else
        ip_ing_send(env, ip);
}

template <class Family>
void route(env_t env) {
    auto& ip = ip_header<Family>(env);
    env->baf.set(baf_f::l3_type, Family::l3_type).set(Family::is_mcast, is_multicast(ip.dst));
    if (is_multicast(ip.dst) && !is_link_local_group(ip.dst))
        return ipmc_ing_nonperf<Family>(env, ipmc_ing_type_e::pwhe_decap);
    pwhe_decap_ip_inner_second_pass<Family>(env, ip);
    do_tail_processing(env, Family::ingress_pipeline);
}

// ---- A Layer 2 interface

void l2_ing_pwhe_decap(env_t env, bool bridged) {
    const u16 uidb_index = env->baf[baf_f::uidb_index];
    // A reference, so it shows the new entry once `read_entry` has filled it.
    const uidb_ing_st& circuit = env->ing_uidb;
    read_entry<ING_UIDB_STR>(uidb_index, env->ing_uidb);
    // `bridged` came from the port map's copy of the interface and the entry from its own table; a
    // frame goes on only if the two agree on its kind.
    if (!circuit[uidb_ing_st::l2_uidb] || circuit[ing_l2_f::vpls] != bridged)
        return void(drop_packet(env, counter::uidb_structs_are_not_in_sync));

    env->l2_ing_origin = l2_origin::circuit;
    const u32 raw_xid = circuit[ing_l2_f::xid];
    if (!read_source_xid(env, raw_xid))
        return void(ing_l2_if_drop_with_stats(env, bridged ? counter::l2_source_xid_not_found_drop
                                                           : counter::l2_egress_dest_xid_not_found_drop));
    if (!is_l2_header_length(env->l2_hdr_len))  // the pseudowire carries bare IP
        return void(ing_l2_if_drop_with_stats(env, counter::l2_ingress_invalid_header_length_drop));

    take_inner_frame(env, env->l2_hdr_len);
    set_virtual_port(env);
    // Replaces the QoS state that the second pass restored. A header of 14 bytes has no tag; one
    // of 18 has, and the tag's priority becomes the class.
    init_internal_qos_l2_ing(env, env->l2_hdr_len != sizeof(ether_hdr));
    if (bridged) note_cast_class(env);
    count(env, bridged ? counter::vpls_ingress_from_pwhe_decap : counter::vpws_ingress_from_pwhe_decap);
    count_pair(env, circuit[uidb_ing_st::stats_p] + cast_class(header_at<ether_hdr>(env->pkt_start).dst),
               env->l2_frame_len);

    if (env->baf[baf_f::ext_req]) read_entry<ING_UIDB_EXT_STR>(uidb_index, env->ing_uidb_ext);
    if (feature_callout_l2_ing(env, bridged ? l2_service::bridge : l2_service::cross_connect) ==
        FEATURE_RC_PKT_DISPOSED)
        return;
    if (bridged)
        vpls_ing_part2(env, l2_flow_hash(env), circuit[ing_l2_f::bd_id], raw_xid);
    else
        vpws_ing_part2(env, env->pkt_start, l2_flow_hash(env), raw_xid);
}

}  // namespace

void pwhe_decap_ing_tail_processing(env_t env) {
    env->multipass_param.entry_code = PWHE_DECAP_ING;
    // Start and length move together, so the packet's end stays where it is.
    env->pkt_start += env->l2_hdr_len;
    env->curr_pkt_len -= env->l2_hdr_len;
}

void pwhe_decap_second_pass(env_t env) {
    const pwhe_decap_param_st& head_end = env->multipass_param.pwhe_decap;
    env->internal_qos_info = env->multipass_param.internal_qos_info;
    env->l2_hdr_len = head_end.l3_offset;
    env->baf.copy(port_maps.precreate_uidb_config[head_end.pwhe_uidb_index].baf_hdr, baf_f::mark_bits_high,
                  baf_f::mark_bits_low);
    env->baf.set(baf_f::uidb_index, head_end.pwhe_uidb_index).set(baf_f::l3_offset, head_end.l3_offset);

    if (env->baf[baf_f::l2_uidb]) {
        const bool bridged = env->baf[baf_f::mark_l2::vpls];
        l2_ing_pwhe_decap(env, bridged);
        // Drops return to this point too, so the tail step runs whatever became of the frame.
        return do_tail_processing(env, bridged ? pipeline::vpls_ing : pipeline::vpws_ing);
    }
    set_virtual_port(env);
    // The version is read from this address, so it is set first. Every version but 6 goes the IPv4
    // way.
    env->network_start = env->pkt_start + head_end.l3_offset;
    (ip_version_of(env->bytes_from(env->network_start)) == 6 ? route<ipv6_family> : route<ipv4_family>)(env);
}

void pwhe_encap_second_pass(env_t env) {
    u8* const top = env->pkt_start + fab_f::uni::layout.length;
    mpls_egr_part2(env, egr_pass::pwhe_encap, header_at<mpls_hdr_st>(top), env->length_from(top));
}

}  // namespace fwd
