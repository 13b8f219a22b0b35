// Out of a tunnel and into the bridge domain of its VNI.
#include "dplane/entries.h"
#include "dplane/l2/circuit/ingress.h"
#include "dplane/l2/circuit/inner_frame.h"
#include "dplane/l2/circuit/xid.h"
#include "dplane/lpts/for_us.h"
#include "dplane/vxlan/vxlan.h"
#include "lookup/hash/search.h"
#include "npu/tail.h"
#include "tables/tunnel/physical.h"

namespace fwd {

namespace {

using vni_f = vni_info_results_st;

// The control plane may yet want a packet that was sent to the router's own address.
void refuse_unknown_vni(env_t env, ipv4_hdr_st& ip, const vni_decap_param_st& tunnel) {
    // A group address is not the router's own, so such a packet is dropped here and never offered
    // to the control plane.
    if (is_multicast(tunnel.ul_dst_ip))
        return void(drop_packet(env, counter::l2_vni_info_no_hash_entry_drop));
    // The miss is counted although the packet goes on to be punted. The fields set below come from
    // what check_vxlan_ipv4_ing saved, so that the punt describes the tunnel packet and the
    // interface it arrived on.
    count_drop(env, counter::l2_vni_info_no_hash_entry_drop);
    env->l2_hdr_len = tunnel.l2_hdr_len;
    env->network_start = start_of(ip);
    env->flags.mpls_to_ip = env->baf[baf_f::l3_type] == bufhdr_l3_type_mpls_e;
    env->ing_uidb.set(ing_l3_f::uidb_ifhandle, tunnel.ing_ifh)
        .set(ing_l3_f::table_id, tunnel.tnnl_vrf)
        .set(ing_l3_f::bundle_int, tunnel.bundle_int);
    punt_process_ip_ing_forus(env, ip);
}

// Why the frame at `pkt_start` may not enter its bridge domain. This reads its port.
std::optional<counter> refusal(env_t env, const vni_info_results_st& vni, const vni_decap_param_st& tunnel,
                               const vlan_walk& header) {
    // Has to come first: the spanning tree check below reads the `src_xid` that this call looks
    // up.
    if (!read_source_xid(env, vni[vni_f::sxid])) return counter::l2_source_xid_not_found_drop;
    // The walk sees only the bytes at hand. If the type it ended on is still a VLAN tag, though
    // fewer than `max_circuit_tags` were taken, the header was cut short.
    if (env->bytes_from(env->pkt_start).size() < header.l2_length() ||
        (is_vlan_tag(header.type) && header.tags.size() < max_circuit_tags))
        return counter::l2_vxlan_invalid_packet_length_drop;
    if (env->src_xid[xid_f::ing_stp_blocked]) return counter::l2_ingress_vni_mstp_blocking_drop;
    // Either sign will do: the sender's flag, which covers floods sent to a unicast address, or an
    // outer destination equal to the group of this VNI.
    const bool flooded = tunnel.bum || vni[vni_f::tnnl_mcast_dip] == tunnel.ul_dst_ip.value();
    if (flooded && vni[vni_f::ing_df_block]) return counter::l2_ingress_vni_non_df_drop;
    return {};
}

}  // namespace

// First pass: recognises a VXLAN packet and saves what the second pass needs, without moving the
// packet. A packet that is no whole VXLAN datagram, or has no valid VNI bit, returns success and
// carries on as ordinary IPv4.
feature_rc_e check_vxlan_ipv4_ing(env_t env, const ipv4_hdr_st& ip, u16 vrf) {
    const auto* const vxlan = header_in<vxlan_hdr_st>(udp_tunnel_payload(env, ip, UDP_PORT_VXLAN));
    if (!vxlan || !(vxlan->flags & vxlan->i_bit)) return FEATURE_RC_SUCCESS;

    multipass_param_t& next = env->multipass_param;
    next.entry_code = VNI_V4_DECAP_ING;
    next.internal_qos_info = env->internal_qos_info;
    next.vni_decap = {.vni_id = vxlan->vni(),
                      .ul_src_ip = ip.src,
                      .ul_dst_ip = ip.dst,
                      .ing_ifh = env->ing_uidb[ing_l3_f::uidb_ifhandle],
                      .tnnl_vrf = vrf,
                      .l2_hdr_len = u16(start_of(ip) - env->pkt_start),
                      .orig_ipv4_checksum = env->orig_ipv4_checksum,
                      .orig_ttl_or_hlim = env->orig_ttl_or_hlim,
                      .bundle_int = bool(env->ing_uidb[ing_l3_f::bundle_int]),
                      .bum = bool(vxlan->flags & vxlan->bum_bit)};
    env->flags.skip_xmit = true;
    enable_tail_processing(env, tail_proc_multipass);
    return FEATURE_RC_PKT_DISPOSED;
}

// Second pass: restores the saved arrival values, looks up the VNI, strips the outer headers and
// bridges the inner frame. The lookup comes before `pkt_start` moves, since an unknown VNI is
// punted with its outer header.
void vxlan_decap_processing_ipv4(env_t env) {
    const vni_decap_param_st& tunnel = env->multipass_param.vni_decap;
    env->orig_ttl_or_hlim = tunnel.orig_ttl_or_hlim;
    env->orig_ipv4_checksum = tunnel.orig_ipv4_checksum;
    env->internal_qos_info = env->multipass_param.internal_qos_info;

    auto& ip = header_at<ipv4_hdr_st>(env->pkt_start + tunnel.l2_hdr_len);
    const vni_info_results_st* const vni =
        hash_find<VNI_INFO_STR>(vni_info_key_st{}.set(vni_info_key_st::vni_id, tunnel.vni_id));
    if (!vni) return refuse_unknown_vni(env, ip, tunnel);

    env->pkt_start = start_of(ip) + sizeof(vxlan_encap_hdr_st);
    // Taken from the outer IP length, so padding behind the IP packet does not count as part of
    // the frame. `ip` still refers to the outer header, which stays in place in front of the new
    // start.
    env->curr_pkt_len = ip.packet_length() - sizeof(vxlan_encap_hdr_st);
    const vlan_walk header = walk_vlan_tags(env->bytes_from(env->pkt_start), max_circuit_tags);
    if (const std::optional<counter> why = refusal(env, *vni, tunnel, header))
        return void(drop_packet(env, *why));

    env->l2_ing_origin = l2_origin::vxlan;
    take_inner_frame(env, header.l2_length());
    note_cast_class(env);
    count_pair(env, (*vni)[vni_f::base_stats_ptr], env->l2_frame_len);
    vpls_ing_part2(env, l2_flow_hash(env), env->src_xid[xid_f::bd_id], (*vni)[vni_f::sxid]);
    do_tail_processing(env, pipeline::vpls_ing);
}

}  // namespace fwd
