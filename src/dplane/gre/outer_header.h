// The headers that a GRE or IP-in-IP tunnel puts in front of its payload, and the parameters from which
// they are written. A tunnel is described by a transmit adjacency or by a pre-route entry.
#pragma once

#include <array>
#include <concepts>
#include <cstring>
#include <optional>

#include "dplane/family.h"
#include "npu/env.h"
#include "npu/env_view.h"
#include "npu/family.h"
#include "tables/inject/physical.h"
#include "wire/checksum.h"
#include "wire/mpls.h"

namespace fwd {

// A payload outlasts the pass that found it as an offset into its buffer.
inline u16 offset_in_buffer(env_view env, const u8* place) { return place - env->vlib_buffer->pre_data(); }
inline u8* place_in_buffer(env_t env, u16 offset) { return env->vlib_buffer->pre_data() + offset; }

// What each says of its tunnel. The payload and the hash are the caller's to add.
gre_encap_egr_param_st gre_parameters(const txadj_fields_st& adjacency);
// The same, field by field where the caller keeps them: a record put together on the stack and copied there
// is read back whole before its small stores have reached the cache.
void read_gre_parameters(gre_encap_egr_param_st& tunnel, const txadj_fields_st& adjacency);
gre_encap_egr_param_st gre_parameters(const hvx_pit_entry_st& entry);

inline void set_payload(env_view env, gre_encap_egr_param_st& tunnel, gre_payload_e type, const u8* payload,
                        u32 length) {
    tunnel.payload_type = type;
    tunnel.l3_offset = offset_in_buffer(env, payload);
    tunnel.payload_length = length;
}

template <class Transport>
struct gre_endpoints {
    typename Transport::address src, dst;
};

// Without an answer, the packet has been dropped.
std::optional<gre_endpoints<ipv6_family>> read_gre_encap_entry(env_t env, u32 gre_encap_index);

// Over IPv4 they are the tunnel's own, and reading them writes nothing: `env` may be a view.
template <class Transport, class Env>
std::optional<gre_endpoints<Transport>> endpoints_of(Env env, const gre_encap_egr_param_st& tunnel) {
    if constexpr (Transport::is_v6)
        return read_gre_encap_entry(env, tunnel.gre_encap_index);
    else
        return {{tunnel.ip_src, tunnel.ip_dst}};
}

// The tunnel's checksum once the words that it left at 0 are written, as updating it for one after the other
// gives it, with a single fold. Each update leaves the value between 1 and 0xffff that is the checksum less
// the word's two halves modulo 0xffff, so all of them at once do too; the multiples of 0xffff added keep the
// sum above 0 and change nothing modulo 0xffff.
template <std::same_as<u32>... Words>
constexpr u16 ipv4_checksum_with(u16 checksum, Words... new_words) {
    constexpr u32 above_zero = 0xffff * (2 * sizeof...(Words) + 1);
    return fold_sum(u32{checksum} + above_zero - (0 + ... + ((new_words >> 16) + u16(new_words))));
}

// The same for the outer header over IPv4 in two steps: first the tunnel's checksum less the words that are
// alike in all its packets (the header's first byte and, for IP in IP, the protocol in `protocol_word`), and
// then, for each packet, less its own and folded once. The two give what ipv4_checksum_with gives for the
// three words, since the sum that is folded is the same.
constexpr u32 gre_ipv4_checksum_base(u16 checksum, u32 protocol_word) {
    constexpr u32 words = 3, above_zero = 0xffff * (2 * words + 1);
    return u32{checksum} + above_zero - (u32{ipv4_hdr_st::no_options} << 8) - protocol_word;
}
constexpr u16 gre_ipv4_checksum(u32 base, u8 tos, u16 length, u16 id, u16 fragment) {
    return fold_sum(base - (u32{tos} + length + id + fragment));
}

// Of all the outer headers.
template <class Transport>
u32 gre_encap_length(const gre_encap_egr_param_st& tunnel) {
    constexpr u32 gre_header = 4, key = 4;
    return sizeof(typename Transport::header) +
           (tunnel.ipinip ? 0 : gre_header + (tunnel.key_present ? key : 0));
}

// Drops a payload for which IP in IP has no protocol number.
template <class Transport>
func_rc_e check_gre_payload(env_t env, const gre_encap_egr_param_st& tunnel);

// Writes them directly in front of the payload, where there must be room, and moves `network_start` there.
template <class Transport>
typename Transport::header& gre_encap_build_headers(env_t env, const gre_encap_egr_param_st& tunnel,
                                                    const gre_endpoints<Transport>& ends);

// The outer headers over IPv4 as far as they are alike in all the tunnel's packets, with what they add to the
// header's checksum: the header's constant fields, the GRE header and key. A way that many packets take
// builds them once.
struct gre_ipv4_outer {
    std::array<u8, 32> bytes;  // from the start of the header, `length` of them
    u32 length;
    u32 checksum_base;  // the tunnel's checksum, less what the constant words add, before the one fold
};
gre_ipv4_outer gre_ipv4_outer_of(const gre_encap_egr_param_st& tunnel,
                                 const gre_endpoints<ipv4_family>& ends);

// The outer header's TOS and its fragment word, from the tunnel or the payload at `payload`.
inline constexpr u8 network_control_tos = 0xc0;
FWD_INLINE u8 gre_outer_tos(const gre_encap_egr_param_st& tunnel, const u8* payload) {
    if (!tunnel.tos_reflect) return tunnel.tos;
    switch (tunnel.payload_type) {
    case GRE_PAYLOAD_IPV4: return header_at<ipv4_hdr_st>(payload).traffic_class();
    case GRE_PAYLOAD_IPV6: return header_at<ipv6_hdr_st>(payload).traffic_class();
    case GRE_PAYLOAD_MPLS: return header_at<mpls_hdr_st>(payload).exp() << 5;
    default: return network_control_tos;
    }
}

FWD_INLINE u16 gre_outer_fragment_flags(const gre_encap_egr_param_st& tunnel, const u8* payload) {
    if (tunnel.df_copy && tunnel.payload_type == GRE_PAYLOAD_IPV4)
        return header_at<ipv4_hdr_st>(payload).fragment.value() & ipv4_hdr_st::dont_fragment;
    return tunnel.df ? ipv4_hdr_st::dont_fragment : 0;
}

// The same as gre_encap_build_headers, from the headers of the tunnel of `tunnel` that `outer` holds: in
// line, since a way that many packets take writes them for each.
FWD_INLINE ipv4_hdr_st& gre_encap_build_headers_from(env_t env, const gre_encap_egr_param_st& tunnel,
                                                     const gre_ipv4_outer& outer) {
    u8* const payload = place_in_buffer(env, tunnel.l3_offset);
    u8* const start = payload - outer.length;
    env->network_start = start;
    // Two copies of 16 bytes that overlap write the 20 to 28 bytes of the headers, and no byte besides.
    constexpr size_t half = 16;
    std::memcpy(start, outer.bytes.data(), half);
    std::memcpy(start + outer.length - half, outer.bytes.data() + outer.length - half, half);

    const u8 tos = tunnel.preroute ? network_control_tos : gre_outer_tos(tunnel, payload);
    const u16 length = outer.length + tunnel.payload_length;
    const u16 id = get_random(env), fragment = gre_outer_fragment_flags(tunnel, payload);
    auto& ip = header_at<ipv4_hdr_st>(start);
    ip.tos = tos;
    ip.total_length = be16(length);
    ip.id = be16(id);
    ip.fragment = be16(fragment);
    ip.checksum = be16(gre_ipv4_checksum(outer.checksum_base, tos, length, id, fragment));
    return ip;
}

}  // namespace fwd
