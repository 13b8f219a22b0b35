// The flow hash, by which equal-cost paths and bundle members are chosen, and the parse of an IPv6
// packet's upper layer that it shares with classification.
#pragma once

#include "npu/env_view.h"
#include "tables/key_hash.h"
#include "wire/ethernet.h"
#include "wire/ipv6_upper.h"

namespace fwd {

// The payload is not empty, and lies in the `bytes` behind the header.
FWD_INLINE bool ipv6_payload_fits(const ipv6_hdr_st& ip, i32 bytes) {
    const size_t length = ip.payload_length.value();
    return length != 0 && i32(length) <= bytes;
}
// The same for the packet in hand.
FWD_INLINE bool ipv6_payload_fits(env_view env, const ipv6_hdr_st& ip) {
    return ipv6_payload_fits(ip, env->length_from(start_of(ip) + sizeof ip));
}

FWD_INLINE void ipv6_ext_hdr_note(env_t env, const ipv6_hdr_st& ip, const ipv6_chain& chain) {
    env->flags.ipv6_ext_hdr_parsed = true;
    env->ip_l4_info = chain.l4;
    env->ipv6_eh_flags = chain.seen;
    env->l4_hdr_ptr = env->bytes_from(start_of(ip) + sizeof ip).data() + chain.l4_offset;
}

// The walk by `walk`, walk_ipv6_chain or a step of it, of the headers behind `ip`: whether they are sound,
// and what it found in `chain`. Nothing is noted.
FWD_INLINE bool ipv6_chain_by(env_view env, const ipv6_hdr_st& ip, auto walk, ipv6_chain& chain) {
    const bytes_view payload = env->bytes_from(start_of(ip) + sizeof ip);
    const size_t length = ip.payload_length.value();
    return ipv6_payload_fits(env, ip) &&
           walk(ip.protocol, payload.first(std::min(length, payload.size())), chain);
}

// walk_to_upper_layer, in line where it is given as `walk`.
inline constexpr auto to_upper_layer = [](u8 next, bytes_view payload, ipv6_chain& chain) {
    return walk_to_upper_layer(next, payload, chain);
};

// The parse by `walk`.
FWD_INLINE func_rc_e ipv6_ext_hdr_parse_by(env_t env, const ipv6_hdr_st& ip, auto walk) {
    ipv6_chain chain{};
    const bool sound = ipv6_chain_by(env, ip, walk, chain);
    ipv6_ext_hdr_note(env, ip, chain);
    return sound ? RC_SUCCESS : RC_FAIL;
}

func_rc_e ipv6_ext_hdr_walk(env_t env, const ipv6_hdr_st& ip);

// Fills `ip_l4_info`, `ipv6_eh_flags` and `l4_hdr_ptr`. RC_FAIL if the payload is empty, runs past the
// packet's end, or holds a header that is cut or out of place. An upper layer right behind the header is
// taken in line.
FWD_INLINE func_rc_e ipv6_ext_hdr_parse(env_t env, const ipv6_hdr_st& ip) {
    if (is_ipv6_extension(ip.protocol)) return ipv6_ext_hdr_walk(env, ip);
    return ipv6_ext_hdr_parse_by(env, ip, to_upper_layer);
}

// What the parse would find, with nothing noted: whether the headers are sound, and the chain in `chain`,
// for ipv6_ext_hdr_note once the packet is known to go on.
FWD_INLINE bool ipv6_ext_hdr_found(env_view env, const ipv6_hdr_st& ip, ipv6_chain& chain) {
    if (is_ipv6_extension(ip.protocol)) return ipv6_chain_by(env, ip, walk_ipv6_chain, chain);
    return ipv6_chain_by(env, ip, to_upper_layer, chain);
}

// What ipv6_ext_hdr_found finds of a packet whose upper layer follows its header straight (no extension),
// where `bytes` of the packet lie in its one buffer behind the header: for a caller that has not started
// its environment.
FWD_INLINE bool ipv6_upper_layer_found(const ipv6_hdr_st& ip, i32 bytes, ipv6_chain& chain) {
    return ipv6_payload_fits(ip, bytes) &&
           walk_to_upper_layer(ip.protocol, {start_of(ip) + sizeof ip, ip.payload_length.value()}, chain);
}

// The same for headers that the caller has just written and so knows: `written` is what the walk along
// them would find. RC_FAIL if the payload is empty or runs past the packet's end.
FWD_INLINE func_rc_e ipv6_ext_hdr_take(env_t env, const ipv6_hdr_st& ip, const ipv6_chain& written) {
    if (!ipv6_payload_fits(env, ip)) [[unlikely]] {
        ipv6_ext_hdr_note(env, ip, {});
        return RC_FAIL;
    }
    ipv6_ext_hdr_note(env, ip, written);
    return RC_SUCCESS;
}

// What the upper layer adds under seven-tuple balancing: its protocol, with its ports or GTP tunnel id.
u32 hash_get_7tuple_param(env_view env, const ipv4_hdr_st& ip);
u32 hash_get_7tuple_param(env_t env, const ipv6_hdr_st& ip);
// The same, for a packet whose headers behind it are found and not noted: for IPv6 they are `chain`, as
// ipv6_ext_hdr_found found them. Nothing is written.
FWD_INLINE u32 hash_get_7tuple_param(env_view env, const ipv4_hdr_st& ip, const ipv6_chain&) {
    return hash_get_7tuple_param(env, ip);
}
u32 hash_get_7tuple_param(env_view env, const ipv6_hdr_st& ip, const ipv6_chain& chain);

// Of the header alone, with `term` for all else.
FWD_INLINE u32 hash_lb_addresses(env_view, const ipv4_hdr_st& ip, u32 term, u32 router_id) {
    return hash_3_tuple(ip.dst.value() + term, ip.src.value() + term, router_id);
}

FWD_INLINE u32 hash_lb_addresses(env_view env, const ipv6_hdr_st& ip, u32 term, u32 router_id) {
    if (env->global_uidb_reg.v6_flow_label_hash_en) term ^= ip.flow_label();
    const auto s = [&](int word) { return load_be<u32>(&ip.src[4 * word]); };
    const auto d = [&](int word) { return load_be<u32>(&ip.dst[4 * word]); };
    return hash_3_tuple(((d(1) + d(3)) ^ (d(0) + d(2))) + term, ((s(0) + s(1)) ^ (s(2) + s(3))) + term,
                        router_id);
}

template <class Header>
FWD_INLINE u32 hash_lb(env_t env, const Header& ip, u32 router_id, u32 if_handle) {
    const u32 term = env->global_uidb_reg.ip_7tuple_lb_hash ? hash_get_7tuple_param(env, ip) ^ if_handle : 0;
    return hash_lb_addresses(env, ip, term, router_id);
}

// The same for a packet whose headers behind it are found and not noted, `chain` for IPv6 (as above): for a
// check, which writes nothing.
template <class Header>
FWD_INLINE u32 hash_lb(env_view env, const Header& ip, const ipv6_chain& chain, u32 router_id,
                       u32 if_handle) {
    const u32 term =
        env->global_uidb_reg.ip_7tuple_lb_hash ? hash_get_7tuple_param(env, ip, chain) ^ if_handle : 0;
    return hash_lb_addresses(env, ip, term, router_id);
}

// Of a frame's two addresses.
FWD_INLINE u32 hash_lb_mac(const ether_hdr& eth) {
    const u8* const words = start_of(eth);
    return hash_3_tuple(load_be<u32>(words), load_be<u32>(words + 4), load_be<u32>(words + 8));
}

// For a frame that is neither IPv4 nor IPv6: the hash of the IP packet behind its labels or its PPPoE
// header, or failing that, of its addresses.
u32 l2vpn_calc_hash_slow(env_t env, const ether_hdr& eth, bufhdr_l3_type_e l3_type, u32 ifhandle,
                         u32 router_id, bool is_pw_dispo, bool is_ip);

// Of the packet at `network_start`, which the frame at `pkt_start` carries.
u32 hash_lb_payload(env_t env, bufhdr_l3_type_e l3_type, u32 ifhandle = 0, bool is_pw_dispo = false,
                    bool is_ip = false);

}  // namespace fwd
