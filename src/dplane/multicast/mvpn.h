// Multicast VPN: a customer's packets cross the core on a tree of its own, inside GRE or under labels.
//
// The ingress stage only says in the fabric header what is to be done. Each card that has receivers then
// wraps or unwraps the packet for itself, and routes the result as any other multicast.
#pragma once

#include "dplane/multicast/route.h"
#include "npu/transmit.h"
#include "tables/mvpn/physical.h"
#include "wire/gre.h"

namespace fwd {

// ---- Trees of GRE

// A core packet's headers. They have neither options nor a key.
struct [[gnu::may_alias]] mdt_hdr_st {
    ipv4_hdr_st ip;
    gre_hdr_st gre;

    bool holds_ipv6() const { return gre.protocol == be16(ETHERTYPE_IPV6); }
};
static_assert(sizeof(mdt_hdr_st) == 24);

// Null unless the `length` bytes at `packet` are a core packet with a whole IP header inside.
inline mdt_hdr_st* sound_core_packet(u8* packet, u32 length) {
    auto& core = header_at<mdt_hdr_st>(packet);
    const bool sound =
        length >= sizeof core + (core.holds_ipv6() ? sizeof(ipv6_hdr_st) : sizeof(ipv4_hdr_st)) &&
        core.ip.version() == 4 && core.ip.protocol == IP_PROTO_GRE &&
        (core.holds_ipv6() || core.gre.protocol == be16(ETHERTYPE_IPV4));
    return sound ? &core : nullptr;
}

// ---- Trees of labels

// The tree's label, and under it the null label that names the family. IPv4 may go without.
template <class Family>
struct tree_labels {
    mpls_label_st tree;
    bool v4_exp_null;

    bool has_null() const { return Family::is_v6 || v4_exp_null; }
    u32 length() const { return (1 + has_null()) * sizeof(mpls_hdr_st); }

    void write(u8* at, u8 exp, u8 ttl) const {
        constexpr u32 null = Family::explicit_null;
        auto* const stack = &header_at<mpls_hdr_st>(at);
        stack[0] = mpls_hdr_st::make(tree[mpls_label_st::label], exp, !has_null(), ttl);
        if (has_null()) stack[1] = mpls_hdr_st::make(null, exp, true, 255);
    }
};

inline u8 tree_label_ttl(env_t env, u8 packet_ttl) {
    return env->global_uidb_reg.mpls_ttl_propagate ? packet_ttl : 255;
}

// ---- Both stages

// Without an answer, the packet has been dropped.
template <class Family>
const mvpn_encap_res_st* find_mvpn_encap(env_t env, u32 encap_id) {
    using key_f = mvpn_encap_key_st;
    const mvpn_encap_res_st* const encap = hash_find<MVPN_ENCAP_STR>(key_f{}.set(key_f::encap_id, encap_id));
    if (!encap) drop_packet(env, Family::multicast_mvpn_encap_lookup_failure);
    return encap;
}

// ---- Ingress

// Completes the frame of a packet that is to enter or to leave the core.
template <class Family>
func_rc_e l3_ing_process_ipmc_fwd_chain_mvpn(const routed_multicast<Family>& packet, transmit_st& frame);

// The pass SEGMC_ING: a packet that has left one tree of labels enters the next segment's.
void segmented_multicast_ing(env_t env);

// ---- Egress. The packet is left kept.

// The customer's packet lies directly behind the fabric header. One copy enters each tree of its `encap_id`.
void ipmc_encap_egr_fwd(env_t env);

// Wraps a packet that has just left the core again, for the trees of `encap_id`.
void mvpn_turnaround(env_t env, u32 encap_id);

// Routes what the core packet behind the fabric header holds.
void process_mvpn_decap(env_t env, u32 mvpn_decap_ptr, u32 ip_len);

// Routes a packet that has left the core, and lies `decap_size` bytes behind the fabric header.
template <class Family>
void route_decapsulated(env_t env);

// What the ingress stage decides for any other packet, and could not for this one.
template <class Family>
func_rc_e process_mvpn_decap_flags(const routed_multicast<Family>& packet, u16 vrf_id);

}  // namespace fwd
