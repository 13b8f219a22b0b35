// The value and the mask of a TCAM line. Addresses are always shown; any other field only if the line
// matches on it. A line's result is printed by the family of its table.
#include "tables/print/print.h"

#include "tables/print/lines.h"
#include "tables/print/printers.h"
#include "tables/tcam/compressed_keys.h"
#include "tables/tcam/keys.h"
#include "tables/tcam_ids.h"

namespace fwd {

namespace {

template <class Key>
struct match_lines {
    entry_text& text;
    Key value, mask;
    std::string prefix{};

    void operator()(auto... fields) const { (put(fields.name, value[fields], mask[fields]), ...); }

    void addresses(auto... fields) const {
        const text_lines out(text, "");
        ((out.line(fields.name, address_text(value[fields])),
          out.line(std::string(fields.name) + "_mask", address_text(mask[fields]))),
         ...);
    }

    match_lines under(std::string_view name) const {
        return {text, value, mask, prefix + std::string(name) + '.'};
    }
    template <class Field>
    match_lines<typename Field::type> of(Field field) const {
        return {text, value[field], mask[field], prefix};
    }
    auto path(auto field) const { return of(field).under(field.name); }

private:
    static std::string address_text(u32 address) { return ipv4_text(address); }
    static std::string address_text(const ipv6_addr_t& address) { return ipv6_text(address); }

    void put(std::string_view name, u32 bits, u32 mask_bits) const {
        if (mask_bits) text.print("{:35}= {:x} / {:x}\n", prefix + std::string(name), bits, mask_bits);
    }
};

struct tcam_line {
    entry_text& text;
    bytes_view value, mask;

    template <class Key>
    match_lines<Key> key() const {
        return {text, Key::from_bytes(value), Key::from_bytes(mask)};
    }
};

void show(const match_lines<l4_ports_st>& out) { out(l4_ports_st::src, l4_ports_st::dest); }
void show(const match_lines<acl_info_st>& out) { out(acl_info_st::acl_common, acl_info_st::acl_id); }
void show(const match_lines<qos_info_st>& out) { out(qos_info_st::app_id, qos_info_st::qos_id); }
void show(const match_lines<pbr_info_st>& out) { out(pbr_info_st::app_id, pbr_info_st::pbr_id); }

void show(const match_lines<prot_tcp_flags_st>& out) {
    using f = prot_tcp_flags_st;
    out(f::protocol);
    out.under("tcp_flags")(f::tcp_urg, f::tcp_ack, f::tcp_psh, f::tcp_rst, f::tcp_syn, f::tcp_fin);
}

void show(const match_lines<vlan_tags_st>& out) {
    out.path(vlan_tags_st::outer)(vlan_st::cos, vlan_st::dei, vlan_st::vid);
    out.path(vlan_tags_st::inner)(vlan_st::cos, vlan_st::dei, vlan_st::vid);
}

void show(const match_lines<qos_lookup_key_bf_st>& out) {
    using f = qos_lookup_key_bf_st;
    out(f::outer_vlan_valid, f::inner_vlan_valid, f::discard_class, f::qos_group);
}

void print_compressed_acl(const match_lines<compressed_ipv4_acl_key_st>& out) {
    using f = compressed_ipv4_acl_key_st;
    out.addresses(f::src_ip, f::dst_ip);
    out(f::src_port, f::dst_port, f::ip_protocol, f::non_first_fragment);
}

void print_ipv4_acl(const match_lines<acl_ipv4_lookup_key_st>& out) {
    using f = acl_ipv4_lookup_key_st;
    out.addresses(f::src_addr, f::dest_addr);
    show(out.path(f::l4_ports));
    out.under("bf")(f::tcp, f::frag, f::dscp);
    show(out.path(f::prot_tcp_flags));
    out(f::src_port_rng_id, f::dest_port_rng_id, f::pkt_len_rng_id, f::ttl_rng_id);
    show(out.path(f::acl_info));
}

// What the IPv4 keys of QoS and of policy routing add to an access list's.
void print_ipv4_classes(const match_lines<qos_ipv4_lookup_key_st>& out) {
    using f = qos_ipv4_lookup_key_st;
    out(f::ttl, f::pkt_len);
    show(out.path(f::vlan_tags));
    show(out.path(as("bf", f::qos_bf)));
}

void print_ipv6_packet(const match_lines<ipv6_acl_qos_lookup_key_st>& out) {
    using f = ipv6_acl_qos_lookup_key_st;
    using eh = f::eh_flags;
    out.addresses(as("ipv6_src_addr", f::src_addr), as("ipv6_dest_addr", f::dest_addr));
    show(out.path(f::l4_ports));
    out.under("tc")(f::dscp);
    out(f::ttl);
    out.under("bf")(f::tcp, f::frag, f::src_gt_1023, f::dst_gt_1023);
    show(out.path(f::prot_tcp_flags));
    out.under("eh_flags")(eh::frag, eh::dest, eh::routing, eh::ah, eh::hop, eh::spare);
    out(f::pkt_len, f::src_port_rng_id, f::dest_port_rng_id, f::pkt_len_rng_id, f::ttl_rng_id);
}

void print_ipv6_acl(const match_lines<ipv6_acl_qos_lookup_key_st>& out) {
    print_ipv6_packet(out);
    show(out.path(ipv6_acl_qos_lookup_key_st::acl_info));
}

void print_ipv6_classes(const match_lines<ipv6_acl_qos_lookup_key_st>& out) {
    show(out.path(ipv6_acl_qos_lookup_key_st::qos_bf));
    show(out.path(ipv6_acl_qos_lookup_key_st::vlan_tags));
}

void print_qos(const tcam_line& line, u32 protocol) {
    if (protocol == TCAM_PROTO_IPV4) {
        using f = qos_ipv4_lookup_key_st;
        const auto out = line.key<f>();
        print_ipv4_acl(out.of(f::part1));
        print_ipv4_classes(out);
        show(out.path(f::qos_info));
    } else if (protocol == TCAM_PROTO_IPV6) {
        const auto out = line.key<qos_ipv6_lookup_key_st>();
        print_ipv6_acl(out);
        print_ipv6_classes(out);
        show(out.path(qos_ipv6_lookup_key_st::qos_info));
    }
}

void print_pbr(const tcam_line& line, u32 protocol) {
    if (protocol == TCAM_PROTO_IPV4) {
        using f = pbr_ipv4_lookup_key_st;
        const auto out = line.key<qos_ipv4_lookup_key_st>();
        print_ipv4_acl(out.of(f::part1));
        out(f::src_mac_hi, f::src_mac_lo);
        print_ipv4_classes(out);
        show(out.path(f::pbr_info));
    } else if (protocol == TCAM_PROTO_IPV6) {
        using f = pbr_ipv6_lookup_key_st;
        const auto out = line.key<ipv6_acl_qos_lookup_key_st>();
        out(f::uidb_index);
        print_ipv6_packet(out);
        print_ipv6_classes(out);
        show(out.path(f::pbr_info));
    } else if (protocol == TCAM_PROTO_MPLS) {
        using f = pbr_mpls_lookup_key_st;
        const auto out = line.key<f>();
        out(f::uidb_index, f::ttl_rng_id, f::mpls_hdr);
        show(out.path(f::pbr_info));
    }
}

}  // namespace

int snprintf_tcam_value_mask(u32 tcam_id, u32 protocol, std::span<char> buffer, bytes_view value,
                             bytes_view mask, u32 width) {
    entry_text text(buffer);
    const tcam_line line{text, value, mask};
    switch (tcam_id) {
    case TCAM_ID_IPV4_ACL:
        if (width == compressed_ipv4_acl_key_st::size)
            print_compressed_acl(line.key<compressed_ipv4_acl_key_st>());
        else
            print_ipv4_acl(line.key<acl_ipv4_lookup_key_st>());
        break;
    case TCAM_ID_IPV6_ACL: print_ipv6_acl(line.key<acl_ipv6_lookup_key_st>()); break;
    case TCAM_ID_QOS: print_qos(line, protocol); break;
    case TCAM_ID_PBR: print_pbr(line, protocol); break;
    default: break;
    }
    return text.length();
}

int snprintf_tcam_result(u32 tcam_id, u32 /* protocol */, std::span<char> buffer, bytes_view data) {
    entry_text text(buffer);
    switch (tcam_id) {
    case TCAM_ID_IPV4_ACL:
    case TCAM_ID_IPV6_ACL: print_acl_tcam_result(text, data); break;
    case TCAM_ID_QOS: print_qos_tcam_result(text, data); break;
    case TCAM_ID_PBR: print_pbr_tcam_result(text, data); break;
    default: break;
    }
    return text.length();
}

}  // namespace fwd
