/*
 * Takes a routed packet through a BVI into its bridge domain by sending the same packet through
 * several passes. Routing notes the adjacency and the packet's place in `multipass_param`; between
 * passes the tail functions prepare the packet and set the next `entry_code`. The egress pass
 * makes an Ethernet header, and the last pass bridges the result as a frame that came from the
 * BVI. At ingress `nph_bkup.pkt_type` starts as a fabric header type and is turned into a
 * `bufhdr_l3_type_e` by the first tail function. A simplified BVI skips the bridging, and an
 * injected frame, which has its header already, the egress pass.
 */
#include "dplane/entries.h"
#include "dplane/family.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ip/egress/second_half.h"
#include "dplane/l2/bvi/bvi.h"
#include "dplane/l2/circuit/egress.h"
#include "dplane/mpls/egress/second_half.h"
#include "npu/tail.h"

namespace fwd {

namespace {

using bvi_f = egr_ext_l3_f::bvi;

// Between the passes `nph_bkup.pkt_type` says this of the packet at `network_start`.
bufhdr_l3_type_e routed_type(env_t env) { return bufhdr_l3_type_e(env->multipass_param.nph_bkup.pkt_type); }

// An IP header states its own length, so padding behind the packet is left out. Labels carry no
// length, so a labelled packet takes the size saved between the passes.
u32 routed_length(env_t env) {
    switch (routed_type(env)) {
    case bufhdr_l3_type_ipv4_e: return ip_header<ipv4_family>(env).packet_length();
    case bufhdr_l3_type_ipv6_e: return ip_header<ipv6_family>(env).packet_length();
    default: return env->multipass_param.nph_bkup.l3_size;
    }
}

// The three-bit priority for a frame without a tag: an IP traffic class of 0xB8 gives precedence
// 5, and a labelled packet gives the EXP bits of its top label.
u8 routed_priority(env_t env) {
    switch (routed_type(env)) {
    case bufhdr_l3_type_ipv4_e: return ip_precedence(ip_header<ipv4_family>(env).traffic_class());
    case bufhdr_l3_type_ipv6_e: return ip_precedence(ip_header<ipv6_family>(env).traffic_class());
    default: return header_at<mpls_hdr_st>(env->network_start).exp();
    }
}

// Makes the packet the frame of `l2_frame_len` bytes that starts with this header.
func_rc_e put_header_in_front(env_t env, bytes_view header) {
    // The caller must have set `l2_frame_len`, which becomes the packet's length here. Without
    // room in front of `network_start` the packet is gone, and the nonzero answer tells the caller
    // to stop.
    u8* const start = prepend(env, env->network_start, header.size());
    if (!start) return RC_PKT_DISPOSED;
    std::copy(header.begin(), header.end(), start);
    env->pkt_start = start;
    env->curr_pkt_len = env->l2_frame_len;
    env->l2_hdr_len = header.size();
    return RC_SUCCESS;
}

// The frame is to enter the bridge domain of the BVI whose extension is `egr_uidb_ext`.
void name_bridge_port(env_t env) {
    // The whole of `bvi_l2` is assigned, which resets its other members. What else the next pass
    // needs there, such as `remote_vni` or the frame's lengths, has to be written after this call.
    env->multipass_param.bvi_l2 = {.bd_id = env->egr_uidb_ext[bvi_f::bd_id],
                                   .sxid = env->egr_uidb_ext[bvi_f::xid]};
}

// A BVI without features, whose bridge domain has nothing else but one pseudowire, needs no bridging.
void send_to_only_pseudowire(env_t env, u32 length) {
    // Indexed by `bufhdr_l3_type_e`, so the entries must keep the order of its values; the empty
    // first entry just fills index 0.
    constexpr ether_type_e ether_types[] = {{}, ETHERTYPE_IPV4, ETHERTYPE_IPV6, ETHERTYPE_MPLS};
    const txadj_fields_st& adjacency = env->tx_adj;
    const ether_hdr eth{adjacency[txadj_f::dest_mac], env->egr_uidb_ext[bvi_f::smac],
                        be16(ether_types[routed_type(env)])};
    // A packet of 1500 bytes makes a frame of 1514. Below, the adjacency counts the 1500 and the
    // interface the 1514.
    env->l2_frame_len = sizeof eth + length;
    if (put_header_in_front(env, bytes_of(eth))) return;

    read_entry<EGR_UIDB_STR>(adjacency[txadj_f::uidb_index], env->egr_uidb);
    count_pair(env, adjacency[txadj_f::adj_stats_index], length);
    count_pair(env, env->egr_uidb[uidb_egr_st::stats_p], env->l2_frame_len);

    // The bridge domain is read for the xid of its pseudowire. The frame then goes on into the
    // cross-connect code within this same pass.
    read_entry<BD_STR>(env->egr_uidb_ext[bvi_f::bd_id], env->bd);
    env->l2_ing_origin = l2_origin::bvi;
    env->flags.l3_type = routed_type(env);
    vpws_ing_part2(env, env->pkt_start, l2_flow_hash(env, true),
                   env->bd[bridge_domain_results_st::bvi_pw_xid]);
    do_tail_processing(env, pipeline::vpws_ing);
}

template <class Family>
void leave_by_bvi(env_t env, u32 length) {
    auto& ip = ip_header<Family>(env);
    if constexpr (Family::is_v6)
        if (ipv6_ext_hdr_parse(env, ip)) return void(drop_packet(env, counter::ipv6_egress_length_error));
    env->flags.mpls_to_ip = env->multipass_param.bf.from_mpls;
    if (env->tx_adj[txadj_f::pexa_bvi])
        env->multipass_param.bvi_l2.remote_vni = env->tx_adj[txadj_f::eth::remote_vni];
    ip_egr_part2(env, dplane_family<Family>::unicast_pass, ip, length);
    do_tail_processing(env, Family::egress_pipeline);
}

}  // namespace

// ---- Routing finds a BVI

// The pass is armed only when the ingress stage is through: until then a filter may drop the packet, or
// its TTL have it punted.
func_rc_e l3_ing_bvi(env_t env) {
    const ing_fwd_thread_st thread = env->ing_fwd_thread_bits;
    if (!thread.may_enter_bvi) return drop_packet_no_counter(env);
    // A handle of zero takes no part in the comparison. A packet that would leave by the interface
    // it came in by is dropped, unless it is labelled or injected.
    const u32 came_by = env->ing_uidb[ing_l3_f::uidb_ifhandle];
    if (!thread.mpls && !env->inject_flags.injected_pkt && came_by &&
        came_by == env->nrldi[nrldi_f::egress_ifhandle])
        return drop_packet(env, counter::l3_unicast_from_bvi_to_bvi_filter_drop);

    multipass_param_t& next = env->multipass_param;
    next.entry_code = BVI_FROM_L3_ING;
    // The type, VRF and load-balancing fields that `bvi_l3_l2_ing_tail_processing` reads from
    // `nph_bkup` are not filled in here; these bits ask for them to be stored.
    next.bf.store_nph = next.bf.store_l3_info = true;
    next.bvi_l3_egr.tx_adj_ptr = env->nrldi[nrldi_f::non_te::tx_adj_ptr];
    // Kept as an offset from the start of the buffer's headroom, from which the tail function
    // works out `network_start` again.
    next.nph_bkup.l3_offset = env->ing_l3_hdr - env->vlib_buffer->pre_data();
    next.nph_bkup.l3_size = thread.mpls ? env->protocol_frame_len : env->length_from(env->ing_l3_hdr);
    env->flags.skip_xmit = true;
    return RC_SUCCESS;
}

func_rc_e l3_egr_bvi(env_t env, bufhdr_l3_type_e l3_type) {
    multipass_param_t& next = env->multipass_param;
    next.entry_code = BVI_FROM_L3_EGR;
    next.nph_bkup.pkt_type = l3_type;
    next.bf.from_mpls = l3_type == bufhdr_l3_type_mpls_e;
    next.bvi_l3_egr.tx_adj_ptr = env->nrldi[nrldi_f::non_te::tx_adj_ptr];
    if (next.bf.from_mpls) {  // its labels are yet to be changed
        env->flags.skip_xmit = true;
        return RC_SUCCESS;
    }
    // An IP packet needs nothing more from this pass, so the answer tells the caller that it is
    // done with, where a labelled one gets success and goes on.
    enable_tail_processing(env, tail_proc_multipass);
    return RC_PKT_FWD_DONE;
}

// The packet gets the header with which it would have crossed the fabric. One that would have had another
// kind keeps its deferred code, and is dropped for that.
void bvi_l3_l2_ing_tail_processing(env_t env) {
    multipass_param_t& next = env->multipass_param;
    l3_ucst_nph_bkup_st& saved = next.nph_bkup;
    // Taken out first, because `pkt_type` is overwritten at the end with the matching L3 type.
    const auto type = nph_type_e(saved.pkt_type);
    const bool labelled = type == NPH_MPLS;
    // Assigning the whole set also clears `store_nph` and `store_l3_info`, which have done their
    // work by now.
    next.bf = {.from_mpls = labelled};
    if (!labelled && type != NPH_IPV4_UNICAST && type != NPH_IPV6_UNICAST) return;

    using f = fab_f::uni;
    env->network_start = env->vlib_buffer->pre_data() + saved.l3_offset;
    u8* const start = prepend(env, env->network_start, f::layout.length);
    if (!start) return;
    start_fabric_header(env, fabric_hdr_st::at(start), f::layout)
        .set(fab_f::nph_type, type)
        .set(fab_f::qos_info, env->internal_qos_info.info16)
        .set(f::flags, saved.flags)
        .set(f::vrf, saved.vrf)
        .set(f::nrldim, saved.nrldim)
        .set(f::rldim, saved.rldim)
        .set(f::input_if_handle, saved.input_ifhandle)
        .set(f::raw_hash, env->l3_raw_hash);
    env->pkt_start = start;
    env->curr_pkt_len = f::layout.length + saved.l3_size;
    // The packet has not crossed the fabric, so the port it came in by stands as its egress port.
    env->egr_port_id = env->baf[baf_f::baf_port];
    env->vrf_id = saved.vrf;
    next.entry_code = labelled ? BVI_L3_EGR_MPLS : BVI_L3_EGR;
    saved.pkt_type = labelled                   ? bufhdr_l3_type_mpls_e
                     : type == NPH_IPV6_UNICAST ? bufhdr_l3_type_ipv6_e
                                                : bufhdr_l3_type_ipv4_e;
}

// `l3_egr_bvi` has already stored the type and the adjacency. The length is taken as late as this
// because the labels may have changed since.
void bvi_l3_l2_egr_tail_processing(env_t env) {
    env->multipass_param.entry_code = BVI_L3_EGR;
    env->multipass_param.nph_bkup.l3_size = env->protocol_frame_len;
}

// ---- The packet leaves by the BVI

void bvi_l3_l2_egr_bvi_pass_processing(env_t env) {
    if (!read_entry<TX_ADJ_STR>(env->multipass_param.bvi_l3_egr.tx_adj_ptr, env->tx_adj))
        return void(drop_packet(env, counter::drop_due_to_invalid_table_content));
    read_entry<EGR_UIDB_EXT_STR>(env->tx_adj[txadj_f::uidb_index], env->egr_uidb_ext);
    // The smaller of what the packet claims and what is there: a header that claims 1500 bytes
    // with 1000 present counts as 1000.
    const u32 length = std::min<u32>(routed_length(env), env->length_from(env->network_start));
    // An adjacency with an exception takes the full path even on a simplified BVI.
    if (env->egr_uidb_ext[egr_ext_l3_f::bvi_simplified_en] && !has_exception(env->tx_adj))
        return send_to_only_pseudowire(env, length);

    name_bridge_port(env);
    env->multipass_param.entry_code = BVI_FROM_L3_L2_EGR;
    // The egress code below must not send the packet: its frame is still to be put together by
    // tail processing and bridged in the next pass.
    env->flags.skip_xmit = true;
    if (routed_type(env) == bufhdr_l3_type_ipv4_e) return leave_by_bvi<ipv4_family>(env, length);
    if (routed_type(env) == bufhdr_l3_type_ipv6_e) return leave_by_bvi<ipv6_family>(env, length);
    mpls_egr_part2(env, egr_pass::mpls, header_at<mpls_hdr_st>(env->network_start), length);
    do_tail_processing(env, pipeline::mpls_egr);
}

// The frame takes its class from its tag, or without one from the packet.
void bvi_l3_l2_frame_tail_processing(env_t env) {
    if (put_header_in_front(env, {env->packet_rewrite.data(), env->l2_hdr_len})) return;
    // A header of 14 bytes has no tag, one of 18 has. A tag of priority 5 sets both `qos_exp` and
    // `qos_cos` to 5. The reference `tag` is formed in either case but read only when `tagged`.
    const bool tagged = env->l2_hdr_len != sizeof(ether_hdr);
    const auto& tag = header_at<vlan_tag_st>(env->pkt_start + ether_type_offset);
    qos_info16_st& qos = env->internal_qos_info.info16;
    qos.qos_exp = qos.qos_cos = tagged ? tag.priority() : routed_priority(env);
    qos.qos_de = tagged && tag.drop_eligible();
    env->multipass_param.entry_code = BVI_L2_ING;
}

// The frame is complete already. Its lengths and class are kept in `multipass_param` until
// `tail_proc_bvi_inject_to_line` puts them back. `egr_uidb_ext` must hold the BVI's extension
// before the call.
void bvi_process_inject_to_line(env_t env, qos_info16_st qos) {
    name_bridge_port(env);
    env->multipass_param.entry_code = BVI_FROM_L3_EGR;
    env->multipass_param.bvi_l2.l2_hdr_len = env->l2_hdr_len;
    env->multipass_param.bvi_l2.l2_frame_len = env->l2_frame_len;
    env->multipass_param.internal_qos_info = {.info16 = qos};
    enable_tail_processing(env, tail_proc_multipass);
}

void tail_proc_bvi_inject_to_line(env_t env) {
    multipass_param_t& next = env->multipass_param;
    next.entry_code = BVI_L2_ING;
    // The packet is made to start at the frame itself, leaving out whatever stood before it.
    env->pkt_start = env->l2_start;
    env->curr_pkt_len = next.bvi_l2.l2_frame_len;
    env->l2_hdr_len = next.bvi_l2.l2_hdr_len;
    env->internal_qos_info = next.internal_qos_info;
}

// ---- The frame enters the bridge domain

void bvi_l3_l2_ing_l2_pass_processing(env_t env) {
    const bvi_l2_param_st& port = env->multipass_param.bvi_l2;
    if (!read_xid(port.sxid, env->src_xid))
        return void(drop_packet(env, counter::l2_source_xid_not_found_drop));

    env->l2_ing_origin = l2_origin::bvi;
    // Both tail functions that set `BVI_L2_ING` have made `curr_pkt_len` the length of the bare
    // frame.
    env->l2_frame_len = env->curr_pkt_len;
    // Has to come before `l2_payload_type`, which reads the two bytes in front of `network_start`:
    // bytes 12 and 13 of an untagged frame.
    env->network_start = env->pkt_start + env->l2_hdr_len;
    env->flags.l3_type = l2_payload_type(env);
    note_cast_class(env);
    vpls_ing_part2(env, l2_flow_hash(env, true), port.bd_id, port.sxid);
    do_tail_processing(env, pipeline::vpls_ing);
}

}  // namespace fwd
