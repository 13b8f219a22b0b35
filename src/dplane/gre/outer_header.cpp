#include "dplane/gre/outer_header.h"

#include <cstring>

#include "npu/drop.h"
#include "tables/memory.h"
#include "tables/tunnel/physical.h"
#include "wire/gre.h"

namespace fwd {

namespace {

struct payload_numbers {
    u16 gre_protocol;
    u8 ip_protocol;
};

constexpr payload_numbers numbers_of[] = {  // in the order of `gre_payload_e`
    {ETHERTYPE_IPV4, IP_PROTO_IPV4},
    {ETHERTYPE_IPV6, IP_PROTO_IPV6},
    {ETHERTYPE_MPLS, IP_PROTO_NO_NEXT},
    {GRE_PROTO_CLNS, IP_PROTO_IPV4}};

u8 outer_protocol(const gre_encap_egr_param_st& tunnel) {
    return tunnel.ipinip ? numbers_of[tunnel.payload_type].ip_protocol : u8{IP_PROTO_GRE};
}

ipv6_hdr_st outer_ip_header(env_t, const gre_encap_egr_param_st& tunnel,
                            const gre_endpoints<ipv6_family>& ends, const u8* payload, u16 length) {
    return {be32(6U << 28 | gre_outer_tos(tunnel, payload) << 20),
            be16(length - sizeof(ipv6_hdr_st)),
            outer_protocol(tunnel),
            tunnel.ttl,
            ends.src,
            ends.dst};
}

void write_gre_header(u8* place, const gre_encap_egr_param_st& tunnel) {
    header_at<gre_hdr_st>(place) = {.flags = tunnel.key_present ? gre_hdr_st::key_present : u8{0},
                                    .protocol = be16(numbers_of[tunnel.payload_type].gre_protocol)};
    if (tunnel.key_present) store_le<u32>(place + sizeof(gre_hdr_st), tunnel.gre_key);
}

}  // namespace

// Keys, addresses and checksums lie in both records as they do on the wire.
void read_gre_parameters(gre_encap_egr_param_st& tunnel, const txadj_fields_st& adjacency) {
    using f = txadj_f::gre;
    // The flags read first, so that they are written as one byte: a write to the record could otherwise be
    // one to the adjacency, read again for the next flag.
    const bool df_copy = adjacency[txadj_f::df_copy], df = adjacency[txadj_f::df],
               key_present = adjacency[f::gre_key_present], tos_reflect = adjacency[txadj_f::tos_reflect],
               ipinip = adjacency[txadj_f::ipinip_adj];
    tunnel = {};
    tunnel.df_copy = df_copy;
    tunnel.df = df;
    tunnel.key_present = key_present;
    tunnel.tos_reflect = tos_reflect;
    tunnel.ipinip = ipinip;
    tunnel.tos = adjacency[f::tos];
    tunnel.ttl = adjacency[f::ttl];
    tunnel.checksum = byteswap(adjacency[f::encap_checksum]);
    tunnel.vrf_id = adjacency[f::vrf_id];
    tunnel.gre_key = adjacency[f::gre_key];
    tunnel.ip_src = std::bit_cast<ipv4_addr_t>(adjacency[f::ip_src]);
    tunnel.ip_dst = std::bit_cast<ipv4_addr_t>(adjacency[f::ip_dst]);
    tunnel.gre_encap_index = adjacency[f::gre_encap_index];
}

gre_encap_egr_param_st gre_parameters(const txadj_fields_st& adjacency) {
    gre_encap_egr_param_st tunnel;
    read_gre_parameters(tunnel, adjacency);
    return tunnel;
}

gre_encap_egr_param_st gre_parameters(const hvx_pit_entry_st& entry) {
    using f = hvx_pit_entry_st::gre;
    return {.df_copy = bool(entry[f::df_copy]),
            .df = bool(entry[f::dont_fragment]),
            .key_present = bool(entry[f::gre_key_present]),
            .tos_reflect = bool(entry[f::tos_reflect]),
            .ipinip = bool(entry[f::ipinip_adj]),
            .tos = entry[f::tos],
            .ttl = entry[f::ttl],
            .checksum = byteswap(entry[f::checksum]),
            .vrf_id = entry[f::vrf_id],
            .gre_key = entry[f::gre_key],
            .ip_src = std::bit_cast<ipv4_addr_t>(entry[f::src_ip]),
            .ip_dst = std::bit_cast<ipv4_addr_t>(entry[f::dst_ip])};
}

std::optional<gre_endpoints<ipv6_family>> read_gre_encap_entry(env_t env, u32 gre_encap_index) {
    using f = gre_encap_entry_type;
    if (const f* const entry = table_entry<GRE_ENCAP_STR>(gre_encap_index))
        return {{(*entry)[f::ipv6_src_addr], (*entry)[f::ipv6_dst_addr]}};
    drop_packet(env, counter::drop_due_to_invalid_table_content);
    return {};
}

template <class Transport>
func_rc_e check_gre_payload(env_t env, const gre_encap_egr_param_st& tunnel) {
    if (outer_protocol(tunnel) != IP_PROTO_NO_NEXT) return RC_SUCCESS;
    return drop_packet(env, Transport::gre_transmit_adjacency);
}

#define INSTANCES(F) template func_rc_e check_gre_payload<F>(env_t, const gre_encap_egr_param_st&);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

template <class Transport>
typename Transport::header& gre_encap_build_headers(env_t env, const gre_encap_egr_param_st& tunnel,
                                                    const gre_endpoints<Transport>& ends) {
    if constexpr (!Transport::is_v6) {
        return gre_encap_build_headers_from(env, tunnel, gre_ipv4_outer_of(tunnel, ends));
    } else {
        u8* const payload = place_in_buffer(env, tunnel.l3_offset);
        const u32 encap_length = gre_encap_length<Transport>(tunnel);
        env->network_start = payload - encap_length;

        auto& ip = ip_header<Transport>(env);
        ip = outer_ip_header(env, tunnel, ends, payload, encap_length + tunnel.payload_length);
        if (!tunnel.ipinip) write_gre_header(start_of(ip) + sizeof ip, tunnel);
        return ip;
    }
}

// The tunnel's checksum already covers the TTL and the addresses and, for GRE, the protocol.
gre_ipv4_outer gre_ipv4_outer_of(const gre_encap_egr_param_st& tunnel,
                                 const gre_endpoints<ipv4_family>& ends) {
    const u8 protocol = outer_protocol(tunnel);
    gre_ipv4_outer outer{.bytes = {}, .length = gre_encap_length<ipv4_family>(tunnel), .checksum_base = 0};
    header_at<ipv4_hdr_st>(outer.bytes.data()) = {.version_ihl = ipv4_hdr_st::no_options,
                                                  .ttl = tunnel.ttl,
                                                  .protocol = protocol,
                                                  .src = ends.src,
                                                  .dst = ends.dst};
    if (!tunnel.ipinip) write_gre_header(outer.bytes.data() + sizeof(ipv4_hdr_st), tunnel);
    outer.checksum_base = gre_ipv4_checksum_base(tunnel.checksum, tunnel.ipinip ? protocol : 0U);
    return outer;
}

template ipv4_hdr_st& gre_encap_build_headers(env_t, const gre_encap_egr_param_st&,
                                              const gre_endpoints<ipv4_family>&);
template ipv6_hdr_st& gre_encap_build_headers(env_t, const gre_encap_egr_param_st&,
                                              const gre_endpoints<ipv6_family>&);

}  // namespace fwd
