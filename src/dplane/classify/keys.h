// The pieces of a packet from which TCAM keys are built. Every key starts from zero, and what lies past the
// packet's end reads as zero.
#pragma once

#include "lookup/tcam/formats.h"
#include "npu/env_view.h"
#include "npu/family.h"
#include "npu/flow_hash.h"
#include "protocol/message.h"
#include "tables/tcam/keys.h"

namespace fwd {

// ---- IP

// The ports are the first word behind the header, even in a later fragment.
FWD_INLINE ip_l4_info_st upper_layer(env_view env, const ipv4_hdr_st& ip, const u8* at) {
    struct tcp_front {
        be16 src_port, dst_port;
        u8 skipped[offsetof(tcp_hdr_st, flags) - offsetof(tcp_hdr_st, sequence)];
        u8 flags;
    };
    const bytes_view rest = env->bytes_from(at + ip.header_length());
    const u16 fragment = ip.fragment_offset() << 3;
    if (rest.size() >= sizeof(tcp_front)) [[likely]]  // read in place: no copy through the stack
        return {load_le<be16>(&rest[offsetof(tcp_front, src_port)]),
                load_le<be16>(&rest[offsetof(tcp_front, dst_port)]), fragment, ip.protocol,
                rest[offsetof(tcp_front, flags)]};
    const auto l4 = zero_extended<tcp_front>(rest);
    return {l4.src_port, l4.dst_port, fragment, ip.protocol, l4.flags};
}

FWD_INLINE ip_l4_info_st upper_layer(env_view env, const ipv4_hdr_st& ip) {
    return upper_layer(env, ip, start_of(ip));
}

FWD_INLINE ip_l4_info_st upper_layer(env_t env, const ipv6_hdr_st& ip) {
    if (!env->flags.ipv6_ext_hdr_parsed) ipv6_ext_hdr_parse(env, ip);
    return env->ip_l4_info;
}

// The IP packet at `network_start` of a bridged frame, which nobody has checked.
template <class Family>
struct carried_packet {
    explicit carried_packet(env_t env)
        : ip(zero_extended<typename Family::header>(env->bytes_from(env->network_start))) {
        if constexpr (Family::is_v6) {
            ipv6_ext_hdr_parse(env, ip_header<Family>(env));
            l4 = env->ip_l4_info;
        } else {
            l4 = upper_layer(env, ip, env->network_start);
        }
    }

    typename Family::header ip;
    ip_l4_info_st l4;
};

// Above 1023 is a first byte of 4 or more: a test of the bytes as they lie, with no swap.
constexpr bool is_above_1023(be16 port) { return std::bit_cast<std::array<u8, 2>>(port.raw)[0] > 3; }
static_assert(!is_above_1023(be16(1023)) && is_above_1023(be16(1024)) && is_above_1023(be16(0xffff)));

// The flags of a TCP segment take the place of the protocol, so that rules on them need no wider key.
template <class Key>
FWD_INLINE void put_upper_layer(Key& key, const ip_l4_info_st& l4, auto src_above, auto dst_above) {
    const bool tcp = l4.protocol == IP_PROTO_TCP, later = l4.is_later_fragment();
    const be16 src = later ? be16{} : l4.src_port, dst = later ? be16{} : l4.dst_port;
    key.set(Key::l4_ports, std::bit_cast<l4_ports_st>(std::array{src, dst}))
        .set(src_above, is_above_1023(src))
        .set(dst_above, is_above_1023(dst))
        .set(Key::prot_tcp_flags / prot_tcp_flags_st::protocol, tcp && !later ? l4.tcp_flags : l4.protocol)
        .set(Key::frag, later)
        .set(Key::tcp, tcp);
}

// An access list's key, but for the list. At ingress `ttl` is the one that the packet came with.
FWD_INLINE acl_ipv4_lookup_key_st ip_key(env_view, const ipv4_hdr_st& ip, const ip_l4_info_st& l4, u8 ttl) {
    using f = acl_ipv4_lookup_key_st;
    f key{};
    key.set(f::src_addr, ip.src.value()).set(f::dest_addr, ip.dst.value());
    key.set(f::dscp, ip.tos >> 2).set(f::ttl_rng_id, ttl);
    put_upper_layer(key, l4, f::src_port_rng_id, f::dest_port_rng_id);
    return key;
}

// The same in the packed form of the access lists that compare only addresses, ports, the protocol's kind and
// the fragment flag: what ip_key and pack_ipv4_acl_key give together, with none of the fields that the form
// leaves out.
FWD_INLINE __m128i packed_ip_key(const ipv4_hdr_st& ip, const ip_l4_info_st& l4) {
    const bool later = l4.is_later_fragment();
    const u32 ports = later ? 0 : std::bit_cast<u32>(std::array{l4.src_port, l4.dst_port});
    return packed_ipv4_acl_key(load_le<u64>(&ip.src), ports, l4.protocol == IP_PROTO_TCP, l4.protocol, later,
                               false);
}

FWD_INLINE acl_ipv6_lookup_key_st ip_key(env_view env, const ipv6_hdr_st& ip, const ip_l4_info_st& l4,
                                         u8 ttl) {
    using f = acl_ipv6_lookup_key_st;
    f key{};
    key.set(f::src_addr, ip.src).set(f::dest_addr, ip.dst);
    key.set(f::tc, ip.traffic_class()).set(f::ttl, ttl);
    key.set(f::eh_flags::value, std::bit_cast<u8>(env->ipv6_eh_flags));
    put_upper_layer(key, l4, f::src_gt_1023, f::dst_gt_1023);
    return key;
}

// ---- Tags and internal marks, on which QoS and policy routing also match

struct key_marks {
    vlan_tags_st tags{};
    qos_lookup_key_bf_st bf{};

    FWD_INLINE void set_outer(u16 tci) {
        tags.set(vlan_tags_st::outer / vlan_st::tci, tci);
        bf.set(qos_lookup_key_bf_st::outer_vlan_valid, 1);
    }
    FWD_INLINE void set_inner(u16 tci) {
        tags.set(vlan_tags_st::inner / vlan_st::tci, tci);
        bf.set(qos_lookup_key_bf_st::inner_vlan_valid, 1);
    }
    template <class Key>
    FWD_INLINE Key& put_in(Key& key) const {
        key.set(Key::vlan_tags, tags).set(Key::qos_bf, bf);
        return key;
    }
};

// The tags of a frame whose header has `length` bytes. Of more than two, the last stands for all.
FWD_INLINE key_marks frame_tags(env_view env, const u8* frame, size_t length) {
    key_marks marks;
    if (length <= sizeof(ether_hdr) || length > env->bytes_from(frame).size()) return marks;

    const auto tci_from_end = [&](size_t n) {
        return load_be<u16>(frame + length - n * sizeof(vlan_tag_st));
    };
    const bool two = length == sizeof(ether_hdr) + 2 * sizeof(vlan_tag_st);
    marks.set_outer(tci_from_end(two ? 2 : 1));
    if (two) marks.set_inner(tci_from_end(1));
    return marks;
}

// Of one whose header has `l2_hdr_len` bytes.
FWD_INLINE key_marks frame_tags(env_t env, const u8* frame) {
    return frame_tags(env, frame, env->l2_hdr_len);
}

// The key of a QoS or routing policy, but for the policy.
template <class Header>
FWD_INLINE auto policy_key(env_view env, const Header& ip, const ip_l4_info_st& l4, u8 ttl, key_marks marks) {
    if constexpr (family_of<Header>::is_v6) {
        qos_ipv6_lookup_key_st key = ip_key(env, ip, l4, ttl);
        return marks.put_in(key);
    } else {
        using f = qos_ipv4_lookup_key_st;
        return marks.put_in(f{}.set(f::part1, ip_key(env, ip, l4, ttl)).set(f::ttl, ttl));
    }
}

// ---- Labels

// The top label of a packet at ingress, before a popped one passed its TTL on.
FWD_INLINE mpls_hdr_st received_label(env_t env, mpls_hdr_st top) {
    return env->flags.orig_mpls_hdr_valid ? env->mpls.orig_mpls_hdr : top;
}

// ---- Ethernet

// Both tag words are there whether the frame has tags or not; the valid bits tell.
inline ES_acl_lookup_key_st ethernet_key(env_t env, const u8* frame) {
    using f = ES_acl_lookup_key_st;
    struct header {
        mac_addr_t dst, src;
        vlan_tag_st outer, inner;
        be16 type;
    };
    const auto eth = zero_extended<header>(env->bytes_from(frame));
    const bool outer = is_vlan_tag(eth.outer.tpid.value());
    const bool inner = outer && eth.inner.tpid == be16(ETHERTYPE_VLAN);
    return f{}
        .set(f::daddr, eth.dst)
        .set(f::saddr, eth.src)
        .set(f::outer_tci, eth.outer.tci.value())
        .set(f::inner_tci, eth.inner.tci.value())
        .set(f::outer_vlan_valid, outer)
        .set(f::inner_vlan_valid, inner)
        .set(f::ether_type, (inner   ? eth.type
                             : outer ? eth.inner.tpid
                                     : eth.outer.tpid)
                                .value());
}

}  // namespace fwd
