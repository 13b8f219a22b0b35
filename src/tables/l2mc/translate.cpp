// Translates Layer 2 multicast.
#include "tables/l2mc/logical.h"
#include "tables/l2mc/physical.h"
#include "tables/l2mc/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

// Converts leaves, routes and outgoing-list entries to their physical form. Fields with the same
// name on both sides go through `copy`; renamed, constant or resolved ones are set singly. `rows`
// pairs a key function with a result function for each table, and this template provides the key
// functions of both leaf tables.
template <class In, class Key>
trans_layer_rc hvx_xlate_l2mc_sg_key(const In& in, Key& out) {
    out.copy(in, Key::S, Key::G, Key::bd_id);
    return OK_pushHW;
}
// The instances are `constexpr` because `dispatch` takes them as template arguments.
constexpr auto hvx_xlate_l2m4_sg_key = hvx_xlate_l2mc_sg_key<l2m4_leaf_key_t, l2m4_leaf_key_st>;
constexpr auto hvx_xlate_l2m6_sg_key = hvx_xlate_l2mc_sg_key<l2m6_leaf_key_t, l2m6_leaf_key_st>;

// Serves the IPv6 table too, since the leaf result is the same for both families.
trans_layer_rc hvx_xlate_l2m4_sg_rslt(const l2mc_leaf_res_t& in, l2mc_leaf_st& out) {
    out.copy(in, l2mc_leaf_st::mli);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_l2mc_dtr_rslt(const l2mc_node_res_t& in, l2mc_route_st& out,
                                       handle_resolver resolve) {
    using from = l2mc_node_res_t;
    using f = l2mc_route_st;
    // `coherency_always_1` is set whatever the input holds. The two handles belong to different
    // tables, so each must be resolved against its own: counters in `DYN_STATS_STR`, replication
    // in `REPNODE_L2MC_STR`.
    out.copy(in, f::use_route_hash, f::route_hash, f::single_shg0_lc, f::single_shg0_xid, f::fgid_shg0,
             f::fgid_shg1, f::fgid_shg2)
        .set(f::coherency_always_1, 1)
        .set(f::per_lc_receivers, in[from::per_lc_rcv])
        .set(f::mgid, in[from::global_mgid])
        .set(f::base_stats_ptr, resolve(DYN_STATS_STR, in[from::base_stats_ptr]))
        .set(f::rep_ptr, resolve(REPNODE_L2MC_STR, in[from::rep_ptr]));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_l2mc_ol_entry_key(const l2mc_ole_key_t& in, l2mc_ol_entry_key_st& out) {
    // The position in the outgoing list becomes the copy number unchanged, so `olist_idx` 3 is
    // found as copy 3.
    out.copy(in, l2mc_ol_entry_key_st::mli)
        .set(l2mc_ol_entry_key_st::copy_num, in[l2mc_ole_key_t::olist_idx]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_l2mc_ol_entry_rslt(const l2mc_ole_res_t& in, l2mc_ol_entry_st& out,
                                            handle_resolver resolve) {
    using from = l2mc_ole_res_t;
    using f = l2mc_ol_entry_st;
    // `global_xid_bit` is a whole byte but its target is one bit, so it is compared with zero
    // first: a value of 2 gives 1, where its lowest bit alone would give 0.
    out.copy(in, f::sat_offload, f::sat_isid)
        .set(f::base_stats_ptr, resolve(DYN_STATS_STR, in[from::base_stats_ptr]))
        .set(f::global_xid, in[from::global_xid_bit] != 0)
        .set(f::xid, in[from::xid_idx]);
    return OK_pushHW;
}

// Routes take their key as a plain integer, since their table is an array rather than a hash.
constexpr dispatch_row rows[] = {
    dispatch<l2mc_tables, L2M4_SG_STR, hvx_xlate_l2m4_sg_key, hvx_xlate_l2m4_sg_rslt>,
    dispatch<l2mc_tables, L2M6_SG_STR, hvx_xlate_l2m6_sg_key, hvx_xlate_l2m4_sg_rslt>,
    dispatch<l2mc_tables, L2MC_DTR_STR, hvx_int_key_xlate, hvx_xlate_l2mc_dtr_rslt>,
    dispatch<l2mc_tables, L2MC_OL_ENTRY_STR, hvx_xlate_l2mc_ol_entry_key, hvx_xlate_l2mc_ol_entry_rslt>,
};

}  // namespace

dispatch_rows l2mc_rows() { return rows; }

}  // namespace fwd
