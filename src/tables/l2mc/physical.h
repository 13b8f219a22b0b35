// Layer 2 multicast: an (S,G) leaf names a route, and each copy of the route an outgoing-list entry.
#pragma once

#include "tables/table.h"

namespace fwd {

// Packs leaves, routes and outgoing-list entries into the form that the tables hold. The leaf keys
// drop the gaps of the logical ones and put `bd_id` last. Both address families share one leaf
// entry, whose `mli` is also part of the key of the outgoing-list entries.
struct l2m4_leaf_key_st : record<l2m4_leaf_key_st, 12> {
    FIELD(S, 0, 0, 32);  // both as the control plane stored them
    FIELD(G, 4, 0, 32);
    FIELD(bd_id, 8, 0, 32);
};

struct l2m6_leaf_key_st : record<l2m6_leaf_key_st, 36> {
    BYTES(S, 0, 16);
    BYTES(G, 16, 16);
    FIELD(bd_id, 32, 0, 32);
};

struct l2mc_leaf_st : record<l2mc_leaf_st, 3> {
    FIELD(mli, 0, 0, 24);
};

// Pointers and group numbers take 24 bits, and byte 3 holds the flags beside the statistics
// pointer, so writing the first word as a whole would change both.
struct l2mc_route_st : record<l2mc_route_st, 32> {
    FIELD(base_stats_ptr, 0, 0, 24);
    FIELD(per_lc_receivers, 3, 4, 1);
    FIELD(single_shg0_lc, 3, 5, 1);
    // Translation sets this in each route, so a translated route is never all zero.
    FIELD(coherency_always_1, 3, 6, 1);
    FIELD(use_route_hash, 3, 7, 1);
    FIELD(fgid_shg2, 4, 0, 24);
    FIELD(route_hash, 8, 0, 32);
    FIELD(mgid, 13, 0, 24);
    FIELD(rep_ptr, 17, 0, 24);
    FIELD(fgid_shg1, 21, 0, 24);
    FIELD(single_shg0_xid, 24, 0, 32);
    FIELD(fgid_shg0, 29, 0, 24);
};

// Copies of one route differ in `copy_num` alone: copies 0 and 1 of `mli` 5 are two separate
// entries.
struct l2mc_ol_entry_key_st : record<l2mc_ol_entry_key_st, 6> {
    FIELD(mli, 0, 0, 32);
    FIELD(copy_num, 4, 0, 16);
};

struct l2mc_ol_entry_st : record<l2mc_ol_entry_st, 16> {
    FIELD(base_stats_ptr, 0, 0, 24);
    FIELD(evpn_ole, 3, 5, 1);
    FIELD(sat_offload, 3, 6, 1);
    FIELD(global_xid, 3, 7, 1);
    FIELD(xid, 4, 0, 32);
    FIELD(sat_isid, 12, 0, 32);
};

template <>
struct table<L2M4_SG_STR> {
    using key = l2m4_leaf_key_st;
    using entry = l2mc_leaf_st;
};
template <>
struct table<L2M6_SG_STR> {
    using key = l2m6_leaf_key_st;
    using entry = l2mc_leaf_st;
};
// Has no key type because the route table is indexed directly by number.
template <>
struct table<L2MC_DTR_STR> {
    using entry = l2mc_route_st;
};
template <>
struct table<L2MC_OL_ENTRY_STR> {
    using key = l2mc_ol_entry_key_st;
    using entry = l2mc_ol_entry_st;
};

}  // namespace fwd
