// Out of a bridge domain and into a tunnel: to one endpoint, to the segment's IP group, or to each endpoint.
#include "dplane/entries.h"
#include "dplane/ip/ingress/unicast.h"
#include "dplane/l2/bvi/bvi.h"
#include "dplane/l2/circuit/inner_frame.h"
#include "dplane/l2/circuit/member.h"
#include "dplane/l2/circuit/xid.h"
#include "dplane/vxlan/vxlan.h"
#include "npu/tail.h"
#include "tables/feature_codes.h"

namespace fwd {

namespace {

using tunnel_ends = decltype(vni_encap_param_st::vni_info);

// Wraps the frame at `pkt_start`, and makes it a packet that a plain interface of the tunnel's VRF has
// received. Null if it has been dropped.
ipv4_hdr_st* encapsulate(env_t env, const tunnel_ends& tunnel, u8 flags, u32 stats_p) {
    // The frame gets an Ethernet header as well, since the ingress path it is about to take
    // expects a link header before the IP one.
    u8* const start = prepend(env, env->pkt_start, sizeof(ether_hdr) + sizeof(vxlan_encap_hdr_st));
    if (!start) return nullptr;
    // The length of the IP packet, without the new Ethernet header. It must be worked out before
    // `curr_pkt_len` changes: a frame of 100 bytes gives 136 here and 150 below.
    const u32 length = sizeof(vxlan_encap_hdr_st) + env->curr_pkt_len;
    header_at<ether_hdr>(start) = {.type = be16(ETHERTYPE_IPV4)};
    header_at<vxlan_encap_hdr_st>(start + sizeof(ether_hdr)) = {
        udp_tunnel_header({tunnel.tnnl_sip, tunnel.tnnl_dip, u16(env->l3_raw_hash), UDP_PORT_VXLAN,
                           u8(env->internal_qos_info.info16.qos_cos << 5)},
                          length),
        vxlan_hdr_st::make(flags, tunnel.vni_id)};
    env->pkt_start = start;
    env->curr_pkt_len = sizeof(ether_hdr) + length;
    take_inner_frame(env, sizeof(ether_hdr));

    env->baf.set(baf_f::mark_bits_high, 0).set(baf_f::mark_bits_low, 0);
    env->baf.set(baf_f::line_status_up, 1).set(baf_f::mark_l3::ipv4_en, 1);
    // Replaced as a whole, so that no setting of the interface the frame came in on applies to the
    // tunnel packet. Anything set in `ing_uidb` before this call is lost.
    env->ing_uidb = uidb_ing_st{}
                        .set(ing_l3_f::ipv4_feature_codepoint, IPV4_ING_NO_FEATURES)
                        .set(ing_l3_f::line_status_up, 1)
                        .set(ing_l3_f::uidb_ifhandle, tunnel.tnnl_ifh)
                        .set(ing_l3_f::table_id, tunnel.tnnl_vrf)
                        .set(uidb_ing_st::stats_p, stats_p);
    return &ip_header<ipv4_family>(env);
}

void send_to_endpoint(env_t env, const tunnel_ends& tunnel, u8 flags, u32 stats_p) {
    if (ipv4_hdr_st* const ip = encapsulate(env, tunnel, flags, stats_p)) ipv4_ing_from_vni(env, *ip);
    do_tail_processing(env, pipeline::ipv4_ing);
}

void send_to_group(env_t env, const vni_encap_param_st& pass) {
    if (!encapsulate(env, pass.vni_info, vxlan_hdr_st::i_bit, pass.uidb_stats_p)) return;
    env->baf.set(baf_f::uidb_index, 0);
    // Must follow encapsulate, which starts `ing_uidb` afresh.
    env->ing_uidb.set(ing_l3_f::ipv4::mcast_en, 1);
    env->flags2.xid_enabled = true;
    ipmc_ing_nonperf<ipv4_family>(env, ipmc_ing_type_e::vni_encap);
}

// Sends only copies, and leaves the frame as it was.
void flood_copies_of_frame(env_t env, const vni_encap_param_st& pass) {
    // Making copies may change both of these, while the frame itself still has a step to go, so
    // they are put back afterwards.
    const bool kept = env->flags.keep_gpm;
    const u32 flowlock_id = env->next_flowlock_id;
    // With `vxl_ir` there is one copy for each endpoint, made by vxlan_copies::forward; otherwise
    // a single copy goes to the group. The latter is built on this very `env`, so its state is
    // saved before encapsulate moves the packet's start and put back after.
    if (pass.vxl_ir) {
        const auto& from = pass.rep_info;
        multi_packet_replication(env,
                                 vxlan_copies{from.sxid, from.evpn_esi, env->l3_raw_hash, pass.uidb_stats_p,
                                              env->internal_qos_info, from.ing_shg, pass.chk_df},
                                 from.rep_root_vniole);
    } else {
        keep_packet_for_copies(env);
        const inline_replication_state_st as_it_came(env);
        send_to_group(env, pass);
        as_it_came.restore_inline_state();
    }
    env->flags.keep_gpm = kept;
    env->next_flowlock_id = flowlock_id;
}

void hand_to_bvi(env_t env, u16 uidb_index) {
    env->multipass_param.bvi_l2 = {.hash = env->l3_raw_hash,
                                   .uidb_index = uidb_index,
                                   .l2_frame_len = u16(env->curr_pkt_len),
                                   .l2_hdr_len = sizeof(ether_hdr)};
    bvi_l2_l3_tail_processing(env);
    env->flags.do_multipass = true;
}

// Why an endpoint gets no copy of the flood. This reads its port.
std::optional<counter> refusal(env_t env, const vxlan_copies& flood, u32 raw_xid) {
    // A reference to what read_bridge_xid fills in on the next line, so it holds nothing of use
    // until that has succeeded.
    const xid_result_st& port = env->dst_xid;
    if (!read_bridge_xid(raw_xid, env->dst_xid) || !port[xid_f::vni])
        return counter::l2_ingress_dest_xid_not_found_drop;
    if (port[xid_f::unbound]) return counter::l2_ingress_dest_xid_unbound_drop;
    if (port[xid_f::egr_stp_blocked]) return counter::l2_egress_vni_mstp_blocking_drop;
    // A port on the Ethernet segment that the frame came from must not get it back. Zero stands
    // for no segment and is left out, or two ports without one would match each other.
    if (flood.evpn_esi && flood.evpn_esi == port[xid_f::esi]) return counter::l2_egress_vni_esi_filter_drop;
    if (flood.chk_df && port[xid_f::evpn_flood_block]) return counter::l2_egress_vni_non_df_drop;
    return {};
}

}  // namespace

// The copy has no ingress header.
bool vxlan_copies::resume(env_t env) const {
    // encapsulate sets only a few fields of `baf`, so the rest have to start from zero.
    env->baf = {};
    return true;
}

void vxlan_copies::forward(env_t env, u32 bd_id, u16 copy) const {
    using member_f = bridge_domain_member_st;
    using port_f = struct xid_f::info::vni;
    const member_f* const member = find_flood_member(env, BRIDGE_LIST_VNI, bd_id, copy, sxid);
    // No member for this copy means there is nothing to send, and that is not counted as a drop.
    if (!member) return;
    if (const std::optional<counter> why = refusal(env, *this, (*member)[member_f::xid]))
        return void(drop_packet(env, *why));

    const xid_result_st& port = env->dst_xid;
    count(env, counter::ingress_replication_vni_encap_flood);
    // Counted before encapsulation, so the bytes are those of the bridged frame and not of the
    // tunnel packet.
    count_pair(env, port[port_f::base_stats_ptr] + vni_sent_pair, env->curr_pkt_len);
    // encapsulate reads both of these from `env`. They travel with the flood so that each copy
    // gets the source port and class of the original frame.
    env->l3_raw_hash = hash;
    env->internal_qos_info = internal_qos_info;
    send_to_endpoint(env,
                     {.vni_id = port[port_f::vni_id],
                      .tnnl_sip = be32(port[port_f::tnnl_sip]),
                      .tnnl_dip = be32((*member)[member_f::olist_vni::vni_dip]),
                      .tnnl_vrf = (*member)[member_f::olist_vni::vni_vrf]},
                     vxlan_hdr_st::i_bit | vxlan_hdr_st::bum_bit, uidb_stats_p);
}

// Prepares the second pass: `curr_pkt_len` becomes the length of the frame alone, which is what
// encapsulate adds its headers to.
void vxlan_encap_tail_processing(env_t env) {
    env->multipass_param.entry_code = VNI_V4_ENCAP_ING;
    env->curr_pkt_len = env->l2_frame_len;
}

void vxlan_encap_second_pass_processing(env_t env) {
    // A copy and not a reference, since `pass` is still read after the flood, and the sends work
    // on the same `env`.
    const vni_encap_param_st pass = env->multipass_param.vni_encap;
    env->internal_qos_info = env->multipass_param.internal_qos_info;
    if (!pass.flood) return send_to_endpoint(env, pass.vni_info, vxlan_hdr_st::i_bit, pass.uidb_stats_p);
    // With neither endpoints nor a BVI to serve, the group is the only receiver, so the frame
    // itself is sent and no copy is needed.
    if (!pass.vxl_ir && !pass.bvi_fld) return send_to_group(env, pass);

    flood_copies_of_frame(env, pass);
    if (pass.bvi_fld)
        hand_to_bvi(env, pass.bvi_uidb_index);
    else
        drop_packet_no_counter(env);
}

}  // namespace fwd
