// What every routed packet, IP or labelled, unicast or a copy, does between its transmit adjacency and the
// line: the adjacency's exceptions, the records of the interface, and the Layer 2 header.
#pragma once

#include "dplane/line.h"

namespace fwd {

// ---- The adjacency

// A next-hop index entry is the first half of an adjacency. Beyond the table, it is an invalid one.
FWD_INLINE txadj_fields_st nhindex_adjacency(u32 nhindex) {
    const txadj_part1_st* const entry = table_entry<NHINDEX_STR>(nhindex);
    return entry ? txadj_fields_st{}.set(txadj_f::part1, *entry) : txadj_fields_st{}.set(txadj_f::invalid, 1);
}

// Of those that stand in the way of a plain rewrite.
FWD_INLINE bool has_exception(const txadj_fields_st& adjacency) {
    using f = txadj_f;
    return any_set(adjacency, f::gre_adj, f::pwhe, f::tx_drop, f::tx_punt, f::tx_adj_null0, f::pppoe_adj,
                   f::invalid, f::ipinip_adj);
}

inline bool is_tunnel(const txadj_fields_st& adjacency) {
    return adjacency[txadj_f::iptunl_adj] && any_set(adjacency, txadj_f::gre_adj, txadj_f::ipinip_adj);
}

struct tx_adj_counters {
    counter invalid, null_route, drop;
};

// Ends the packet if `tx_adj` leads nowhere. `punt` is the pass's own handler.
func_rc_e check_tx_adj(env_t env, const tx_adj_counters& counters, auto punt) {
    const txadj_fields_st& adjacency = env->tx_adj;
    if (adjacency[txadj_f::invalid]) return drop_packet(env, counters.invalid);
    if (adjacency[txadj_f::tx_adj_null0]) return drop_packet(env, counters.null_route);
    if (adjacency[txadj_f::tx_punt]) {
        punt();
        return RC_PKT_DISPOSED;
    }
    if (adjacency[txadj_f::tx_drop]) return drop_packet(env, counters.drop);
    return RC_SUCCESS;
}

// ---- The interface

// Fills `egr_uidb`. Until a member is chosen, `egr_port_id` of a bundle is the bundle's own number.
FWD_INLINE void take_egr_interface(env_t env, u16 uidb_index) {
    env->flags2.queue_en = false;
    env->egr_uidb_index = uidb_index;
    read_entry<EGR_UIDB_STR>(uidb_index, env->egr_uidb);
    env->egr_port_id = env->egr_uidb[uidb_egr_st::port_id];
}

FWD_INLINE bool is_line_up(const uidb_egr_st& interface) { return interface[uidb_egr_st::line_status_up]; }

// The largest packet, from its network header on, that leaves by the adjacency whole.
FWD_INLINE u32 l3_mtu_of(const txadj_fields_st& adjacency) { return adjacency[txadj_f::l3_mtu]; }
// A packet of `length` from its network header on leaves whole by an adjacency of `mtu` (l3_mtu_of).
FWD_INLINE bool within_mtu(u32 mtu, u32 length) { return length <= mtu; }
// A packet of `length` from its network header on leaves by the adjacency whole.
FWD_INLINE bool within_mtu(const txadj_fields_st& adjacency, u32 length) {
    return within_mtu(l3_mtu_of(adjacency), length);
}

// Those of its extensions that it calls for.
FWD_INLINE void take_egr_extensions(env_t env, u16 uidb_index) {
    if (env->egr_uidb[egr_l3_f::fast_ext_req])
        read_entry<FAST_EGR_UIDB_EXT_STR>(uidb_index, env->egr_uidb_fast_ext);
    env->flags.l3_uidb_ext_read_completed = env->egr_uidb[egr_l3_f::ext_req];
    if (env->egr_uidb[egr_l3_f::ext_req]) read_entry<EGR_UIDB_EXT_STR>(uidb_index, env->egr_uidb_ext);
}

// ---- The header

FWD_INLINE u32 vlan_tags_length(const uidb_egr_st& interface) {
    if (!interface[egr_l3_f::vlan_tag1_en]) return 0;
    return (interface[egr_l3_f::vlan_tag2_en] ? 2 : 1) * sizeof(vlan_tag_st);
}

// That of a frame from the interface, with its tags.
FWD_INLINE u32 ethernet_header_length(const uidb_egr_st& interface) {
    return sizeof(ether_hdr) + vlan_tags_length(interface);
}

// A frame of `l2_frame_len` bytes that leaves by the interface; or `frames` frames of `l2_frame_len` in all.
FWD_INLINE void count_egress_interface(env_t env, const uidb_egr_st& interface, u32 l2_frame_len) {
    count_pair(env, interface[uidb_egr_st::stats_p], l2_frame_len);
}
FWD_INLINE void count_egress_interface(env_t env, const uidb_egr_st& interface, u32 frames,
                                       u64 l2_frame_len) {
    count_pairs(env, interface[uidb_egr_st::stats_p], frames, l2_frame_len);
}

// Writes the interface's tags, with the packet's priority added to what they have. Answers where they end.
FWD_INLINE u8* write_vlan_tags(u8* at, const uidb_egr_st& interface, const internal_qos_info_st& qos) {
    const auto write = [&](vlan_info tag, u8 cos, bool de) __attribute__((always_inline)) {
        vlan_info::at(at) = tag.set(vlan_info::tag, tag[vlan_info::tag] | cos << 13 | de << 12);
        at += sizeof tag;
    };
    if (!interface[egr_l3_f::vlan_tag1_en]) return at;
    const vlan_info outer = interface[egr_l3_f::tag1];
    write(outer, qos.info16.qos_cos, outer[vlan_info::tpid] == ETHERTYPE_DOT1AD && qos.info16.qos_de);
    if (interface[egr_l3_f::vlan_tag2_en])
        write(interface[egr_l3_f::tag2], qos.cos_inner ? qos.icos_value : qos.info16.qos_cos, false);
    return at;
}

// Builds, at `start`, the Ethernet header of a frame from `source` that leaves by `interface`, and, if it
// goes to the line, by `port`, with the priority `qos` in its tags.
FWD_INLINE bytes_span write_line_header_at(u8* start, const uidb_egr_st& interface,
                                           const egress_port_st& port, const internal_qos_info_st& qos,
                                           const mac_addr_t& destination, const mac_addr_t& source,
                                           ether_type_e type, bool to_port) {
    ether_hdr& eth = header_at<ether_hdr>(start);
    eth.dst = destination;
    eth.src = source;

    u8* at = start + ether_type_offset;
    const auto add_satellite_tag = [&]() __attribute__((always_inline)) {
        if (!to_port || !port[egress_port_st::satellite_port_flag]) return;
        header_at<vlan_tag_st>(at) = satellite_tag(port);
        at += sizeof(vlan_tag_st);
    };
    // The satellite's tag stands outside the interface's in a labelled frame, and inside them in any other.
    if (type == ETHERTYPE_MPLS) add_satellite_tag();
    at = write_vlan_tags(at, interface, qos);
    if (type != ETHERTYPE_MPLS) add_satellite_tag();
    store_be<u16>(at, type);
    return {start, at + sizeof(be16)};
}

// The same, by `egr_uidb` and `egr_port`.
FWD_INLINE bytes_span write_line_header_at(u8* start, env_t env, const mac_addr_t& destination,
                                           const mac_addr_t& source, ether_type_e type, bool to_port) {
    return write_line_header_at(start, env->egr_uidb, env->egr_port, env->internal_qos_info, destination,
                                source, type, to_port);
}

// The same, at the start of `packet_rewrite`.
FWD_INLINE bytes_span write_line_header(env_t env, const mac_addr_t& destination, const mac_addr_t& source,
                                        ether_type_e type, bool to_port) {
    return write_line_header_at(env->packet_rewrite.data(), env, destination, source, type, to_port);
}

// The header of a frame that leaves by `egr_uidb` and `egr_port`, built at `start`.
FWD_INLINE bytes_span line_hdr_write_at(u8* start, env_t env, const mac_addr_t& destination,
                                        ether_type_e type) {
    return write_line_header_at(start, env, destination, env->egr_port[egress_port_st::if_mac], type, true);
}

// The same, at the start of `packet_rewrite`.
FWD_INLINE bytes_span line_hdr_write(env_t env, const mac_addr_t& destination, ether_type_e type) {
    return line_hdr_write_at(env->packet_rewrite.data(), env, destination, type);
}

// With `skip_xmit` it is the header with which a bridge domain gets the frame: from the interface's own
// address, and with no port in it.
FWD_INLINE bytes_span plat_line_hdr_write(env_t env, const mac_addr_t& destination, ether_type_e type) {
    if (!env->flags.skip_xmit) return line_hdr_write(env, destination, type);
    const mac_addr_t source =
        env->flags.l3_uidb_ext_read_completed ? env->egr_uidb_ext[egr_ext_l3_f::bvi::smac] : mac_addr_t{};
    return write_line_header(env, destination, source, type, false);
}

}  // namespace fwd
