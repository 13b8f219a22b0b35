#include "dplane/lpts/packet_key.h"

#include "wire/ipv6_chain.h"
#include "wire/ptp.h"
#include "wire/udp_ports.h"

namespace fwd {

namespace {

using key_f = lpts_hash_key_params_t;

// The protocol numbers under which BFD flows are filed.
enum bfd_flow_e : u8 { BFD_FLOW_SINGLE_HOP = 247, BFD_FLOW_MULTIHOP = 248, BFD_FLOW_BUNDLE = 250 };

// Where a kind of BFD packet names the session that it is for.
struct bfd_layout {
    size_t length, discriminator_at;
};
constexpr bfd_layout bfd_control{24, 8}, bfd_echo{12, 4};

constexpr size_t icmp_header_length = 8;  // and IGMP's
constexpr size_t esp_spi_at = 0, ah_spi_at = 4;

// Each step takes its header into the key, and answers whether the packet holds all of it.
class key_reader {
public:
    key_reader(lpts_hash_key_params_t& key, punt_fields_st& fields) : key_(key), fields_(fields) {}

    bool ipv4(bytes_view packet) {
        const auto* const ip = header_in<ipv4_hdr_st>(packet);
        if (!ip) return false;
        key_.set(key_f::local_word, u32{ip->dst.raw})
            .set(key_f::remote_word, u32{ip->src.raw});  // copies: unaligned
        key_.set(key_f::is_frag, ip->is_fragment());
        return upper_layer(ip->protocol, skip(packet, ip->header_length()));
    }

    bool ipv6(bytes_view packet) {
        const auto* const ip = header_in<ipv6_hdr_st>(packet);
        if (!ip) return false;
        key_.set(key_f::local_addr, ip->dst).set(key_f::remote_addr, ip->src);
        u8 next = ip->protocol;
        bytes_view rest = skip(packet, sizeof *ip);
        while (next == IP_PROTO_HOP_BY_HOP || next == IP_PROTO_ROUTING || next == IP_PROTO_DEST_OPTIONS) {
            if (rest.size() < ipv6_ext_hdr_st::size) return false;
            const auto& header = ipv6_ext_hdr_st::at(rest.data());
            next = header[ipv6_ext_hdr_st::next_header];
            rest = skip(rest, ipv6_ext_header_bytes(header[ipv6_ext_hdr_st::length]));
        }
        return upper_layer(next, rest);
    }

private:
    bool upper_layer(u8 protocol, bytes_view header) {
        key_.set(key_f::l4protocol, protocol);
        if (key_[key_f::is_frag]) return true;
        switch (protocol) {
        case IP_PROTO_FRAGMENT: key_.set(key_f::is_frag, true); return true;
        case IP_PROTO_ICMP:
        case IP_PROTO_ICMPV6: return message_type(key_f::icmp_type, header);
        case IP_PROTO_IGMP: return message_type(key_f::igmp_type, header);
        case IP_PROTO_ESP: return spi(skip(header, esp_spi_at));
        case IP_PROTO_AH: return spi(skip(header, ah_spi_at));
        case IP_PROTO_TCP: return tcp(header);
        case IP_PROTO_UDP: return udp(header);
        default: return true;
        }
    }

    bool message_type(auto field, bytes_view header) {
        if (header.size() < icmp_header_length) return false;
        key_.set(field, header[0]);
        return true;
    }

    bool spi(bytes_view word) {
        if (word.size() < sizeof(be32)) return false;
        key_.set(key_f::spi, load_be<u32>(word.data()));
        return true;
    }

    template <class Header>
    const Header* ports(bytes_view bytes) {
        const auto* const header = header_in<Header>(bytes);
        if (header)
            key_.set(key_f::local_port, header->dst_port.value())
                .set(key_f::remote_port, header->src_port.value());
        return header;
    }

    bool tcp(bytes_view segment) {
        const auto* const header = ports<tcp_hdr_st>(segment);
        if (header) key_.set(key_f::is_syn, bool(header->flags & header->syn));
        return header;
    }

    bool udp(bytes_view datagram) {
        if (!ports<udp_hdr_st>(datagram)) return false;
        const bytes_view payload = skip(datagram, sizeof(udp_hdr_st));
        switch (key_[key_f::local_port]) {
        case UDP_PORT_BFD:
        case UDP_PORT_SBFD: return bfd(payload, bfd_control, single_hop_flow());
        case UDP_PORT_BFD_MULTIHOP: return bfd(payload, bfd_control, BFD_FLOW_MULTIHOP);
        case UDP_PORT_BFD_ECHO: return bfd(payload, bfd_echo, BFD_FLOW_SINGLE_HOP);
        case UDP_PORT_PTP_EVENT: fields_.timestamp = true; [[fallthrough]];
        case UDP_PORT_PTP_GENERAL: ptp(payload); return true;
        default: return true;
        }
    }

    bfd_flow_e single_hop_flow() const {
        if (fields_.punt_reason == PUNT_IPV4_BLB || fields_.punt_reason == PUNT_IPV6_BLB)
            return BFD_FLOW_BUNDLE;
        return fields_.remote_punt ? BFD_FLOW_MULTIHOP : BFD_FLOW_SINGLE_HOP;
    }

    // The first half of a discriminator tells the card that owns the session.
    bool bfd(bytes_view payload, bfd_layout layout, bfd_flow_e flow) {
        if (payload.size() < layout.length) return false;
        key_.set(key_f::hash_afi, LPTS_HASH_TABLE_TYPE_BFD)
            .set(key_f::l4protocol, flow)
            .set(key_f::remote_word, load_le<u16>(&payload[layout.discriminator_at]));
        return true;
    }

    void ptp(bytes_view message) {
        fields_.punt_reason = fields_.lpts_l3proto == LPTS_L3PROTO_IPV6 ? PUNT_PTP_IPV6 : PUNT_PTP_IPV4;
        if (message.empty()) return;
        const ptp_message_e type = ptp_message_type(message[0]);
        if (type == PTP_ANNOUNCE || type == PTP_SIGNALING) fields_.punt_subreason = PTP_SUBREASON_FOR_RP;
    }

    lpts_hash_key_params_t& key_;
    punt_fields_st& fields_;
};

}  // namespace

std::optional<lpts_hash_key_params_t> lpts_form_hash_key_from_packet(bytes_view packet,
                                                                     punt_fields_st& fields,
                                                                     lpts_lookup_flags flags) {
    lpts_hash_key_params_t key{};
    key.set(key_f::l3protocol, fields.lpts_l3proto)
        .set(key_f::vrf_id, fields.vrf_or_xconnect_id)
        .set(key_f::input_ifs, fields.input_ifh)
        .set(key_f::u_type, LPTS_U_PORT)
        .set(key_f::is_virtual, 1 + flags.virtual_int_flag)
        .set(key_f::is_bundle, 1 + flags.bundle_int_flag);

    bool whole = false;
    switch (fields.lpts_l3proto) {
    case LPTS_L3PROTO_IPV4:
        whole = key_reader(key.set(key_f::hash_afi, LPTS_HASH_TABLE_TYPE_IPV4), fields).ipv4(packet);
        break;
    case LPTS_L3PROTO_IPV6:
        whole = key_reader(key.set(key_f::hash_afi, LPTS_HASH_TABLE_TYPE_IPV6), fields).ipv6(packet);
        break;
    case LPTS_L3PROTO_CLNS: return key.set(key_f::hash_afi, LPTS_HASH_TABLE_TYPE_ISIS);
    }
    return whole ? std::optional(key) : std::nullopt;
}

}  // namespace fwd
