// Routing an IP packet at ingress: from its destination to a leaf, and from the leaf to a finished fabric
// header. The receiving port's pipeline (unicast.cpp) takes these steps with its features between them. A
// pass that has uncovered or built an IP packet takes them all at once:
//
//     if (ip_ing_route_again(env, ip, {vrf, ifhandle, ing_thread::ipv4_pass2})) return;
//     if (env->flags.for_us) ... else ip_ing_send(env, ip);
#pragma once

#include "dplane/ip/ingress/chain.h"
#include "npu/fabric.h"
#include "npu/route.h"

namespace fwd {

// Those extensions of the receiving interface's record that its marks call for.
FWD_INLINE void l3_ing_lookup_extra_uidb(env_t env) {
    const u32 uidb_index = env->baf[baf_f::uidb_index];
    if (env->baf[baf_f::mark_l3::fast_ext_req])
        read_entry<FAST_ING_UIDB_EXT_STR>(uidb_index, env->ing_uidb_fast_ext);
    if (env->baf[baf_f::ext_req]) read_entry<ING_UIDB_EXT_STR>(uidb_index, env->ing_uidb_ext);
}

// `count` frames of `frame_bytes` in all, and their packets behind the Layer 2 headers, of `packet_bytes`,
// on the interface's pairs.
FWD_INLINE void count_ip_input(env_t env, const uidb_ing_st& interface, u32 frames, u32 packets, u32 count,
                               u64 frame_bytes, u64 packet_bytes) {
    const u32 stats_p = interface[uidb_ing_st::stats_p];
    count_pairs(env, stats_p + frames, count, frame_bytes);
    count_pairs(env, stats_p + packets, count, packet_bytes);
}

// The frame of `length` bytes, and its packet behind `l2_length` of them.
FWD_INLINE void count_ip_input(env_t env, const uidb_ing_st& interface, u32 frames, u32 packets, u32 length,
                               u32 l2_length) {
    count_ip_input(env, interface, frames, packets, 1, length, length - l2_length);
}

// A punt gives the packet back as it came.
template <class Header>
FWD_INLINE void save_arrival_ttl(env_t env, const Header& ip) {
    env->orig_ttl_or_hlim = ip.ttl;
    if constexpr (!family_of<Header>::is_v6) env->orig_ipv4_checksum = ip.checksum.value();
}

// Routing protocols send options to their groups, which the router takes as any packet for itself.
FWD_INLINE bool must_read_options(env_view, const ipv4_hdr_st& ip) {
    return ip.version_ihl != ip.no_options && !is_link_local_group(ip.dst);
}

FWD_INLINE bool must_read_options(env_view env, const ipv6_hdr_st& ip) {
    constexpr u8 transient_group = 0x10;
    return env->ipv6_eh_flags.hop && !(is_multicast(ip.dst) && !(ip.dst[1] & transient_group));
}

// ---- The leaf

template <class Header>
FWD_INLINE void find_dst_leaf(env_t env, const Header& ip, u16 vrf) {
    read_dst_leaf(env, lookup_destination<family_of<Header>>(env, vrf, ip.dst));
}

// And the source's leaf into `src_leaf`, for the reverse-path check: the leaf `leaf_index` that its lookup
// found, if any,
FWD_INLINE void read_src_leaf(env_t env, u32 leaf_index) {
    if (leaf_index) env->flags.src_leaf_read_initiated = read_entry<IP_LEAF_STR>(leaf_index, env->src_leaf);
}

// of the packet `ip`, in the VRF `vrf`.
template <class Header>
FWD_INLINE void find_src_leaf(env_t env, const Header& ip, u16 vrf) {
    read_src_leaf(env, lookup_source<family_of<Header>>(env, vrf, ip.src));
}

// A leaf, or its reference, that holds a route.
FWD_INLINE bool is_route(const auto& leaf) { return leaf[leaf_f::first_word] != 0; }

FWD_INLINE bool has_route(env_t env) { return is_route(env->dst_leaf); }

// Tells the sender, or drops.
template <class Header>
FWD_COLD packet_disposed ip_ing_no_route(env_t env, Header& ip, bool pass2 = false);

// A link-local destination has its leaf for each interface, in place of a route. Without one it is punted.
func_rc_e ipv6_ing_ll(env_t env, ipv6_hdr_st& ip);

// Replaces the leaf with that of the VRF which it names. The fabric header keeps the first VRF, and the
// egress stage falls back in its turn.
template <class Header>
func_rc_e ip_ing_vrf_fallback(env_t env, Header& ip, bool pass2 = false);

// Follows a fallback, which SRv6 has not, and sets `for_us` if the leaf is then that of one of the router's
// addresses.
template <class Header>
func_rc_e ip_ing_resolve_leaf(env_t env, Header& ip, bool pass2 = false);

// ---- The header

// All that is known before the path is.
FWD_INLINE fabric_hdr_st& plat_fab_hdr_write_ip_uni_part_1(env_t env, u16 vrf, u32 input_ifhandle) {
    return start_fabric_header(env, env->fabric_rewrite(), fab_f::uni::layout)
        .set(fab_f::uni::vrf, vrf)
        .set(fab_f::uni::input_if_handle, input_ifhandle);
}

// ---- All together

struct ip_route_request {
    u16 vrf;
    u32 input_ifhandle;
    ing_fwd_thread_st thread;
};

// By the hash and the QoS state that the packet has. RC_SUCCESS if it is `for_us`, or ready to be sent.
template <class Header>
func_rc_e ip_ing_follow_route(env_t env, Header& ip, ip_route_request request);  // that of `dst_leaf`

template <class Header>
func_rc_e ip_ing_route_again(env_t env, Header& ip, ip_route_request request) {
    find_dst_leaf(env, ip, request.vrf);
    return ip_ing_follow_route(env, ip, request);
}

}  // namespace fwd
