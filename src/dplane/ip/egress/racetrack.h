// The racetrack: the egress stage of a packet that needs nothing but a new Ethernet header.
//
// No feature, punt or tail step will ask about such a packet, so it reads its entries where they lie, and of
// the packet state sets only what the way to the line (dplane/line.h) takes. At the first sign of anything
// more it answers false, having changed nothing, and the packet takes the whole way (unicast.h). It is for
// packets that the node has only just taken up.
#pragma once

#include "dplane/callouts/ip_egress.h"
#include "dplane/ip/egress/rewrite.h"
#include "dplane/ip/egress/second_half.h"
#include "npu/fabric.h"
#include "npu/hash_bits.h"
#include "npu/route.h"

namespace fwd {

namespace racetrack {

// The packet behind a plain unicast header, if it lies whole in one buffer and needs no parse to be sound.
template <class Family>
FWD_INLINE typename Family::header* plain_packet(env_t env) {
    using header = typename Family::header;
    const i32 room = env->vlib_buffer->current_length - fab_f::uni::layout.length;
    if (env->flags.critical_priority || room < i32(sizeof(header))) [[unlikely]]
        return nullptr;

    header& ip = header_at<header>(env->pkt_start + fab_f::uni::layout.length);
    u32 least = sizeof ip;
    if constexpr (Family::is_v6) {
        if (!has_ports(ip.protocol)) [[unlikely]]
            return nullptr;
        least += ip.protocol == IP_PROTO_UDP ? sizeof(udp_hdr_st) : sizeof(tcp_hdr_st);
    }
    if (ip.packet_length() < least || i32(ip.packet_length()) > room) [[unlikely]]
        return nullptr;
    return &ip;
}

template <str_numbers_en Table>
FWD_INLINE const entry_of<Table>* member_of(u32 group, u8 size, u8 chosen) {
    const u8 member = carried_member(chosen, size);
    if (member >= size) [[unlikely]]
        return nullptr;
    return table_entry<Table>(group + member);
}

// Where a leaf leads over at most one recursive level and no tunnel. Labels are not for an IP packet.
FWD_INLINE const txadj_fields_st* plain_adjacency(const ip_ufib_leaf_st& leaf, const fabric_hdr_st& fab) {
    if (leaf.has_exception()) [[unlikely]]
        return nullptr;
    u32 group = leaf[leaf_f::nr_fwd::nrldi_ptr];
    u8 size = leaf[leaf_f::ecmp_size];
    if (leaf[leaf_f::recursive]) {
        const auto* const path =
            member_of<R_LDI_STR>(leaf[leaf_f::r_fwd::rldi_ptr], size, fab[fab_f::uni::rldim]);
        if (!path || !(*path)[rldi_f::nrldi]) [[unlikely]]
            return nullptr;
        group = (*path)[rldi_f::ldi_ptr];
        size = (*path)[rldi_f::ldi_num_paths];
    } else if (leaf[leaf_f::fast_switch]) {
        return table_entry<TX_ADJ_STR>(leaf[leaf_f::fast_switch::tx_adj_ptr]);
    }
    const nrldi_st* const hop = member_of<NR_LDI_STR>(group, size, fab[fab_f::uni::nrldim]);
    if (!hop || any_set(*hop, nrldi_f::pbts, nrldi_f::bvi, nrldi_f::te_ip_frr_adj)) [[unlikely]]
        return nullptr;
    return table_entry<TX_ADJ_STR>((*hop)[nrldi_f::non_te::tx_adj_ptr]);
}

FWD_INLINE bool is_plain(const uidb_egr_st& interface, auto feature_codepoint) {
    static_assert(u8{IPV4_EGR_NO_FEATURES} == u8{MPLS_EGR_NO_FEATURES});
    return interface[uidb_egr_st::line_status_up] && interface[feature_codepoint] == IPV4_EGR_NO_FEATURES &&
           !any_set(interface, egr_l3_f::bundle_int, egr_l3_f::ext_req);
}

FWD_INLINE bool is_plain(const egress_port_st& port) {
    return !any_set(port, egress_port_st::satellite_port_flag, egress_port_st::egr_mac_acc);
}

struct l3_packet {
    u8* start;
    u32 length;
    ether_type_e type;
};

// `feature_codepoint` is the field of the interface, and `stats_ptr` the adjacency's pair, for its protocol.
FWD_INLINE bool send(env_t env, const txadj_fields_st& adjacency, auto feature_codepoint, l3_packet packet,
                     u32 stats_ptr) {
    const u32 length = packet.length;
    if (has_exception(adjacency) || length > adjacency[txadj_f::l3_mtu]) [[unlikely]]
        return false;
    const uidb_egr_st* const interface = table_entry<EGR_UIDB_STR>(adjacency[txadj_f::uidb_index]);
    if (!interface || !is_plain(*interface, feature_codepoint)) [[unlikely]]
        return false;
    const u32 port_id = (*interface)[uidb_egr_st::port_id];
    const egress_port_st* const port = table_entry<EGR_PORT_STR>(port_id);
    if (!port || !is_plain(*port)) [[unlikely]]
        return false;
    const u32 header_length = sizeof(ether_hdr) + vlan_tags_length(*interface);
    env->egr_port_id = port_id;
    env->queue_id = (*port)[egress_port_st::egr_def_qid];
    env->tm_stats_ptr = (*port)[egress_port_st::dflt_q_stats_ptr];
    env->l2_frame_len = header_length + length;
    if (admit_to_queue(env)) [[unlikely]]
        return true;
    count_pair(env, stats_ptr, length);
    count_pair(env, (*interface)[uidb_egr_st::stats_p], env->l2_frame_len);

    // The header takes the place of the fabric's, which is longer.
    const internal_qos_info_st qos{.info16 = received_fabric_header(env)[fab_f::qos_info]};
    u8* const frame = packet.start - header_length;
    header_at<ether_hdr>(frame).dst = adjacency[txadj_f::dest_mac];
    header_at<ether_hdr>(frame).src = (*port)[egress_port_st::if_mac];
    store_be<u16>(write_vlan_tags(frame + ether_type_offset, *interface, qos), packet.type);
    transmit_to_line(env, {{}, {}, frame, env->l2_frame_len});
    return true;
}

template <class Family>
FWD_INLINE bool send(env_t env, const txadj_fields_st& adjacency, typename Family::header& ip) {
    return send(env, adjacency, Family::egr::feature_codepoint,
                {start_of(ip), ip.packet_length(), Family::ether_type},
                adjacency_stats_ptr<Family>(adjacency));
}

}  // namespace racetrack

// Where the racetrack would send a buffer of a unicast header, by the route that the ingress stage has
// left in its memo; null if it leads anywhere else. The node finds it ahead of the packet's turn.
FWD_INLINE const txadj_fields_st* ip_egr_racetrack_adjacency(const vlib_buffer_t& buffer) {
    if (vek_buffer(buffer).dst_format != DST_FORMAT_FABRIC) return nullptr;
    const fabric_hdr_st& fab = fabric_hdr_st::at(buffer.current());
    if (fab[fab_f::nph_type] != NPH_IPV4_UNICAST && fab[fab_f::nph_type] != NPH_IPV6_UNICAST) return nullptr;
    const ip_ufib_leaf_st* const leaf = memo_leaf(vek_buffer(buffer));
    return leaf ? racetrack::plain_adjacency(*leaf, fab) : nullptr;
}

// For a header of the family's unicast type, with what ip_egr_racetrack_adjacency found for its buffer.
template <class Family>
FWD_INLINE bool ip_egr_racetrack(env_t env, const txadj_fields_st* adjacency) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    auto* const ip = racetrack::plain_packet<Family>(env);
    if (!adjacency || !ip ||
        !lookup_memo<Family, memo_slot::forward>::holds(env->metadata(), fab[fab_f::uni::vrf], ip->dst))
        [[unlikely]]
        return false;
    return racetrack::send<Family>(env, *adjacency, *ip);
}

// For a header that names the next hop.
template <class Family>
FWD_INLINE bool ip_nhindex_egr_racetrack(env_t env) {
    auto* const ip = racetrack::plain_packet<Family>(env);
    const u32 nhindex = received_fabric_header(env)[fab_f::nhindex::index];
    return ip && racetrack::send<Family>(env, nhindex_adjacency(nhindex), *ip);
}

}  // namespace fwd
