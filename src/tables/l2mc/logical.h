// Layer 2 multicast as the control plane sends it.
#pragma once

#include "tables/common.h"

namespace fwd {

// Describes the records for the steps of a multicast lookup. A leaf, keyed by `bd_id`, `S` and
// `G`, yields an `mli`; a node is keyed by a plain 32-bit number; an outgoing-list entry is keyed
// by `mli` and `olist_idx`. Counters and replication data are named by handles, which translation
// turns into table locations.
struct l2m6_leaf_key_t : record<l2m6_leaf_key_t, 40> {
    FIELD(bd_id, 0, 0, 32);
    BYTES(S, 5, 16);
    BYTES(G, 21, 16);
};

// Uses the same 40-byte frame as the IPv6 key: `S` and `G` start at bytes 5 and 21 in both, but
// take four bytes here instead of sixteen. Both keys use the same field names, so one template can
// translate them.
struct l2m4_leaf_key_t : record<l2m4_leaf_key_t, 40> {
    FIELD(bd_id, 0, 0, 32);
    FIELD(S, 5, 0, 32);
    FIELD(G, 21, 0, 32);
};

struct l2mc_leaf_res_t : record<l2mc_leaf_res_t, 4> {
    FIELD(mli, 0, 0, 32);
};

struct l2mc_node_res_t : record<l2mc_node_res_t, 92> {
    // Becomes the 24-bit `mgid` of the physical route.
    FIELD(global_mgid, 0, 0, 32);
    NESTED(hvx_lptr_t, base_stats_ptr, 8);
    FIELD(route_hash, 24, 0, 32);
    FIELD(use_route_hash, 28, 0, 1);
    FIELD(per_lc_rcv, 28, 2, 1);
    FIELD(single_shg0_lc, 33, 0, 8);
    FIELD(single_shg0_xid, 36, 0, 32);
    NESTED(hvx_lptr_t, rep_ptr, 62);
    FIELD(fgid_shg0, 80, 0, 32);
    FIELD(fgid_shg1, 84, 0, 32);
    FIELD(fgid_shg2, 88, 0, 32);
};

struct l2mc_ole_key_t : record<l2mc_ole_key_t, 8> {
    FIELD(olist_idx, 2, 0, 16);
    FIELD(mli, 4, 0, 32);
};

struct l2mc_ole_res_t : record<l2mc_ole_res_t, 52> {
    FIELD(sat_offload, 0, 2, 1);
    FIELD(global_xid_bit, 4, 0, 8);
    FIELD(xid_idx, 8, 0, 32);
    NESTED(hvx_lptr_t, base_stats_ptr, 20);
    FIELD(sat_isid, 48, 0, 32);
};

template <>
struct logical_table<HVY_TID_L2M4_SG> {
    using key = l2m4_leaf_key_t;
    using result = l2mc_leaf_res_t;
};
template <>
struct logical_table<HVY_TID_L2M6_SG> {
    using key = l2m6_leaf_key_t;
    using result = l2mc_leaf_res_t;
};
template <>
struct logical_table<HVY_TID_L2MC_DTR> {
    using key = u32;
    using result = l2mc_node_res_t;
};
template <>
struct logical_table<HVY_TID_L2MC_OL_ENTRY> {
    using key = l2mc_ole_key_t;
    using result = l2mc_ole_res_t;
};

}  // namespace fwd
