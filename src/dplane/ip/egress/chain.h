// The forwarding chain at egress: from a leaf, through the groups of equal paths, to a transmit adjacency.
//
// It follows the members that the ingress stage chose, which the fabric header names; a packet with
// `use_ps_raw_hash` chooses them from `l3_raw_hash` by the same rule. The entries read stay in the
// environment, and the labels met on the way are left in the label slots.
//
// The names say what a step does: one that finds has no effect; one that takes writes what it found into the
// packet's state, or drops the packet; one that follows walks on from an entry to the adjacency.
//
// Every step answers RC_SUCCESS, with the adjacency in `tx_adj`, or RC_PKT_DISPOSED; or RC_PKT_FWD_DONE,
// if a further pass is to take the packet into a bridge domain.
#pragma once

#include "dplane/egress_pass.h"
#include "npu/drop.h"

namespace fwd {

struct egr_way;

// The fabric header, all zeros, of a copy that never had one of its own.
inline constexpr fabric_hdr_st no_fabric_header{};

struct egr_chain {
    env_t env;
    egr_pass pass;
    u8* l3_hdr;
    const fabric_hdr_st& fab;

    // What counters are charged. Outside the native passes, `l2_frame_len` and `l2_hdr_len` must tell.
    u32 l3_length() const;
    FWD_COLD func_rc_e drop(counter why) const;
};

// A next hop that asks nothing of an IP packet but its adjacency: not shared out by forward class, into no
// bridge, tunnel or protected path, and with no label. Each of these bits has its step in the walk. The
// label flags and the others lie in two words: one test over each.
FWD_INLINE bool is_plain_next_hop(egr_pass pass, const nrldi_st& hop) {
    return is_native(pass) && !(int(any_set(hop, nrldi_f::label_1_valid, nrldi_f::label_2_valid)) |
                                int(any_set(hop, nrldi_f::pbts, nrldi_f::bvi, nrldi_f::te_ip_frr_adj)));
}

// ---- The leaf
//
// Each takes a leaf into `dst_leaf`, or drops the packet: the leaf at `leaf_index`; the route of an address
// in a VRF; and the route of the VRF to which the leaf in `dst_leaf` falls back.

func_rc_e l3_egr_take_leaf_at(const egr_chain& chain, u32 leaf_index);
template <class Family>
func_rc_e l3_egr_take_leaf(const egr_chain& chain, u16 vrf, const typename Family::address& address);
// The same, with the leaf of the way that the egress node found `ahead` of the packet's turn, where the
// memo still holds the leaf of that way for the address.
template <class Family>
func_rc_e l3_egr_take_leaf(const egr_chain& chain, u16 vrf, const typename Family::address& address,
                           const egr_way& ahead);
template <class Family>
func_rc_e l3_egr_take_fallback_leaf(const egr_chain& chain, const typename Family::address& destination);

// ---- The walks
//
// A walk follows a chain from one entry to a transmit adjacency, taking each entry on the way into the
// packet's state.

// All of it, from `dst_leaf`. It takes the way that the egress node found `ahead` of the packet's turn
// where that holds for the leaf and the members that the packet takes, and finds its own elsewhere.
func_rc_e l3_egr_follow_chain(const egr_chain& chain, const egr_way* ahead = nullptr);

// From a group of recursive paths; their labels are those of `label_leaf` in a labelled pass.
func_rc_e l3_egr_follow_recursive_paths(const egr_chain& chain, u32 rldi_ptr, u8 ecmp_size);

// From a group of next hops.
func_rc_e l3_egr_follow_next_hops(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size);

// From the tunnel or protected path that `nrldi` names.
func_rc_e l3_egr_follow_te_next_hop(const egr_chain& chain);

// From the next hops of a segment-routed tunnel, which lead into no further tunnel.
func_rc_e l3_egr_follow_sr_te_next_hops(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size);

// ---- Single steps, for te.cpp and for SRv6, which has a walk of its own
//
// These only take the packet's member of a group, into `rldi` and into `nrldi`, and an adjacency into
// `tx_adj`, or drop the packet.

func_rc_e l3_egr_take_recursive_path(const egr_chain& chain, u32 rldi_ptr, u8 ecmp_size);
func_rc_e l3_egr_take_next_hop(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size, u8 hash_bits);
func_rc_e l3_egr_take_tx_adj(const egr_chain& chain, u32 tx_adj_ptr);

}  // namespace fwd
