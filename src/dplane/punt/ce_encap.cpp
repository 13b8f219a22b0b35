#include "dplane/punt/ce_encap.h"

#include "tables/punt_streams.h"

namespace fwd {

namespace {

// By hvx_stream_priority. It is the priority of the tag and the precedence of the packet.
constexpr u8 class_of_service[] = {0, 6, 5, 3, 2};

struct udp_pseudo_header {
    ipv4_addr_t src, dst;
    be16 protocol, length;
};

}  // namespace

u16 ce_ones_checksum(std::initializer_list<bytes_view> buffers) {
    u64 sum = 0;
    size_t offset = 0;
    for (const bytes_view buffer : buffers) {
        const u16 own = ones_complement_sum(buffer);
        sum += offset % 2 ? byteswap(own) : own;
        offset += buffer.size();
    }
    return ~fold_sum(sum);
}

ce_punt_encap_st ce_build_punt_encap(const punt_reason_entry_st& entry, u32 dest_index,
                                     bytes_view punt_header, bytes_view feature_payload,
                                     bytes_view packet_payload) {
    using ce = punt_dest_info_st::ce;
    const punt_dest_info_st node = entry[punt_reason_entry_st::dest_nodes[dest_index]];
    const u8 rack = node[ce::rack], slot = node[ce::slot], instance = node[ce::instance];
    const u8 cos = class_of_service[stream_priorities[entry[punt_reason_entry_st::stream_id]]];
    const u16 udp_length =
        sizeof(udp_hdr_st) + punt_header.size() + feature_payload.size() + packet_payload.size();

    ce_punt_encap_st encap{
        .ether = {ce_rsi_to_mac(rack, slot, instance), ce_rsi_to_mac(0, 0, 0), be16(ETHERTYPE_VLAN)},
        .tci = be16(cos << 13 | node[ce::vlan_id]),
        .prot_type = be16(ETHERTYPE_IPV4),
        .ip = {.version_ihl = ipv4_hdr_st::no_options,
               .tos = u8(cos << 5),
               .total_length = be16(sizeof(ipv4_hdr_st) + udp_length),
               .ttl = 255,
               .protocol = IP_PROTO_UDP,
               .src = ce_rsi_to_ip(0, 0, 0),
               .dst = ce_rsi_to_ip(rack, slot, instance)},
        .udp = {.length = be16(udp_length)},
    };
    encap.ip.compute_checksum();

    const udp_pseudo_header pseudo{encap.ip.src, encap.ip.dst, be16(IP_PROTO_UDP), encap.udp.length};
    const u16 checksum = ce_ones_checksum(
        {bytes_of(pseudo), bytes_of(encap.udp), punt_header, feature_payload, packet_payload});
    encap.udp.checksum = be16(checksum ? checksum : 0xffff);
    return encap;
}

}  // namespace fwd
