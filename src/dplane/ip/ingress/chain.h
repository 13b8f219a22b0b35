// The forwarding chain at ingress: from a leaf, through the groups of equal paths, to an adjacency.
//
// At each group the flow hash chooses a member. The fabric header takes the choices to the egress stage,
// which walks the same chain again; the labels met on the way are left in the label slots. The entries
// read stay in the environment for the steps that follow.
//
// Every step answers RC_SUCCESS (the header is complete), RC_PKT_DISPOSED, or RC_PKT_PUNT or RC_PKT_DROP,
// which the pass hands to `l3_ing_process_punt_drop`. The steps of a plain route are inline, so that
// what a pass never does costs it nothing.
#pragma once

#include "npu/drop.h"
#include "npu/env_view.h"
#include "npu/family.h"
#include "npu/hash_bits.h"
#include "npu/label_stack.h"
#include "tables/memory.h"

namespace fwd {

// The passes that walk the chain.
namespace ing_thread {

template <class Family>
inline constexpr ing_fwd_thread_st unicast{.ipv4 = !Family::is_v6,
                                           .ipv6 = Family::is_v6,
                                           .may_hash_addresses = true,
                                           .may_enter_bvi = true,
                                           .may_enter_tunnel = true,
                                           .may_follow_sr_te = true};
template <class Family>
inline constexpr ing_fwd_thread_st pwhe_decap{
    .ipv4 = !Family::is_v6, .ipv6 = Family::is_v6, .may_follow_sr_te = true};
template <class Family>
inline constexpr ing_fwd_thread_st intercept{.ipv4 = !Family::is_v6,
                                             .ipv6 = Family::is_v6,
                                             .may_hash_addresses = true,
                                             .may_follow_sr_te = true,
                                             .intercept = true};
template <class Transport>
inline constexpr ing_fwd_thread_st gre_encap{
    .ipv4 = !Transport::is_v6, .ipv6 = Transport::is_v6, .may_enter_bvi = true, .gre_encap = true};
inline constexpr ing_fwd_thread_st ipv4_pass2{.ipv4 = true, .pass2 = true};
inline constexpr ing_fwd_thread_st mpls{
    .mpls = true, .may_enter_bvi = true, .may_enter_tunnel = true, .may_follow_sr_te = true};
inline constexpr ing_fwd_thread_st pw_span{.mpls = true, .may_follow_sr_te = true, .pw_span = true};
inline constexpr ing_fwd_thread_st vpws_span{.vpws_span = true};

}  // namespace ing_thread

// One walk, in two registers.
struct ing_chain {
    env_t env;
    u32 hash;
    ing_fwd_thread_st thread;

    FWD_INLINE fabric_hdr_st& fab() const { return env->fabric_rewrite(); }

    // The header is the packet's own, and may say more than that it is unicast.
    FWD_INLINE bool labels_own_header() const { return !thread.gre_encap && !thread.vpws_span; }
    FWD_INLINE bool by_nhindex() const { return env->nrldi[nrldi_f::nh_id_valid] && labels_own_header(); }

    // What counters are charged: the packet under its top label, if it has one; and that with the labels
    // collected so far.
    u32 l3_length() const;
    u32 labelled_length() const { return l3_length() + impose_label_len(env); }
};

FWD_INLINE ing_chain start_ing_chain(env_t env, ing_fwd_thread_st thread, u8* l3_hdr, u32 hash) {
    env->ing_fwd_thread_bits = thread;
    env->ing_l3_hdr = l3_hdr;
    return {env, hash, thread};
}

// ---- What ends a walk early (exceptions.cpp)

FWD_COLD func_rc_e l3_ing_exception(ing_chain chain, ing_fwd_punt why);
FWD_COLD func_rc_e l3_ing_process_l3_ufib_exceptions(ing_chain chain);
FWD_COLD func_rc_e l3_ing_process_rx_adj_bf_a_exceptions(ing_chain chain);

// Punts or drops the packet as the chain's `rc` asks; any other answer is passed through.
FWD_COLD func_rc_e l3_ing_process_punt_drop(ing_chain chain, func_rc_e rc);

FWD_INLINE func_rc_e drop_invalid_entry(env_t env) {
    return drop_packet(env, counter::drop_due_to_invalid_table_content);
}

// ---- The fabric header

FWD_INLINE void write_unicast_header(ing_chain chain, u8 nrldi_member) {
    const ing_fwd_thread_st thread = chain.thread;
    chain.fab()
        .set(fab_f::nph_type, thread.mpls   ? NPH_MPLS
                              : thread.ipv6 ? NPH_IPV6_UNICAST
                                            : NPH_IPV4_UNICAST)
        .set(fab_f::rbh, hash_get_fab_rbh_bits(chain.hash))
        .set(fab_f::uni::raw_hash, chain.hash)
        .set(fab_f::uni::nrldim, nrldi_member);
}

// The egress stage takes the adjacency at `nhindex` without a lookup.
FWD_INLINE void write_nhindex_header(ing_chain chain, u32 nhindex) {
    chain.fab()
        .set(fab_f::nph_type, chain.thread.mpls ? NPH_MPLS_NHINDEX : NPH_IP_NHINDEX)
        .set(fab_f::nhindex::index, nhindex)
        .set(fab_f::nhindex::raw_hash, hash_get_fab_rack_cluster_bits(chain.hash));
    if (!chain.thread.mpls) chain.fab().set(fab_f::nhindex::v6, chain.thread.ipv6);
}

// The one of those two that the NR-LDI asks for, in its next-hop-index form.
void write_nrldi_nhindex_header(ing_chain chain);

FWD_INLINE void write_nrldi_header(ing_chain chain, u8 member) {
    if (chain.by_nhindex())
        write_nrldi_nhindex_header(chain);
    else
        write_unicast_header(chain, member);
}

// These turn the header of an IP packet that has gained a label into its MPLS form: the plain one, the
// one with a next-hop index and that hop's label, or whichever the NR-LDI asks for.
void convert_to_mpls_unicast(fabric_hdr_st& fab);
void convert_to_mpls_nhindex(fabric_hdr_st& fab, mpls_label_st out_label, bool present);
void convert_to_mpls(ing_chain chain);

// ---- The adjacency

// Chooses the member of a bundle, and follows any other flag of `rx_adj`.
func_rc_e l3_ing_process_rx_adj_slow(ing_chain chain);
func_rc_e l3_ing_choose_lag_member(ing_chain chain, u16 lag_id);

// An adjacency that asks nothing of the packet: no exception, bundle, head-end, tunnel or other rack.
FWD_INLINE bool is_plain_rx_adj(const entry_of<RX_ADJ_STR>& adjacency) {
    using f = rxadj_f;
    return !any_set(adjacency, f::rx_drop, f::rx_punt, f::rp_destined, f::rx_adj_null0, f::rx_lag_adj,
                    f::pwhe, f::iptunl_adj, f::remote_rack);
}

FWD_INLINE func_rc_e l3_ing_follow_rx_adj(ing_chain chain) {
    if (!is_plain_rx_adj(chain.env->rx_adj)) return l3_ing_process_rx_adj_slow(chain);
    return RC_SUCCESS;
}

// The adjacency is tested where it lies, not in the copy just made: a read of part of a copy stored whole
// waits for the store.
FWD_INLINE func_rc_e l3_ing_process_rx_adj(ing_chain chain, u32 rx_adj_ptr) {
    const entry_of<RX_ADJ_STR>* const adjacency = table_entry<RX_ADJ_STR>(rx_adj_ptr);
    if (!read_entry<RX_ADJ_STR>(rx_adj_ptr, chain.env->rx_adj)) return drop_invalid_entry(chain.env);
    if (!is_plain_rx_adj(*adjacency)) return l3_ing_process_rx_adj_slow(chain);
    return RC_SUCCESS;
}

// ---- The next hop

// All that an NR-LDI can ask for, where the caller below sees more than a plain adjacency.
func_rc_e l3_ing_process_nrldi_slow(ing_chain chain, u8 member, bool save_labels);

// A next hop that leads the packet, unlabelled, straight to its adjacency: no label, collapsed chain, class,
// bridge or multicast tree.
FWD_INLINE bool is_plain_ing_next_hop(env_view env, ing_fwd_thread_st thread, const nrldi_st& hop) {
    using f = nrldi_f;
    const bool labelled = thread.mpls || env->flags.mpls_label_exist;
    return !labelled && hop[f::rx_adj] && !any_set(hop, f::local_label_valid, f::ldi_collapsed) &&
           !any_set(hop, f::pbts, f::bvi, f::mldp) && !env->flags2.xid_enabled;
}

FWD_INLINE func_rc_e l3_ing_process_base_nrldi(ing_chain chain, u32 nrldi_ptr, u8 ecmp_size,
                                               bool save_labels = true) {
    const env_t env = chain.env;
    if (ecmp_size == 0) [[unlikely]]
        return drop_packet(env, counter::invalid_ecmp_size_using_nrldi_on_ingress);
    const u8 member = ecmp_member(hash_get_base_nrldi_bits(chain.hash), ecmp_size);
    const nrldi_st* const entry = table_entry<NR_LDI_STR>(nrldi_ptr + member);
    if (!entry) return drop_invalid_entry(env);
    env->nrldi.point_to(entry);

    const nrldi_st& hop = *entry;
    if (!is_plain_ing_next_hop(env, chain.thread, hop))
        return l3_ing_process_nrldi_slow(chain, member, save_labels);

    env->output_ifh = hop[nrldi_f::egress_ifhandle];
    write_nrldi_header(chain, member);
    return l3_ing_process_rx_adj(chain, hop[nrldi_f::non_te::rx_adj_ptr]);
}

// ---- Recursive routes (recursive.cpp)

// Points `rldi` at the packet's member, and answers it; null if the packet has been dropped.
FWD_INLINE const rldi_fields_st* choose_1st_rldi(ing_chain chain, u32 rldi_ptr, u8 ecmp_size,
                                                 counter empty_group) {
    const env_t env = chain.env;
    const u8 member = ecmp_member(hash_get_1st_rldi_bits(chain.hash), ecmp_size);
    const rldi_fields_st* const path = table_entry<R_LDI_STR>(rldi_ptr + member);
    if (ecmp_size == 0 || !path) [[unlikely]] {
        drop_packet(env, ecmp_size ? counter::drop_due_to_invalid_table_content : empty_group);
        return nullptr;
    }
    env->rldi.point_to(path);
    env->flags.rldi_valid = true;
    chain.fab().set(fab_f::uni::rldim, member);
    return path;
}

// The labels and the deeper levels of the `rldi` that was chosen under `dst_leaf`.
func_rc_e l3_ing_follow_1st_rldi(ing_chain chain);

// From `label_leaf`.
func_rc_e l3_ing_process_1st_rldi_mpls(ing_chain chain, u32 rldi_ptr, u8 ecmp_size);

// ---- Tunnels and protected paths (te.cpp, collapsed.cpp), from `nrldi`

func_rc_e l3_ing_process_pri_te_nh(ing_chain chain, u32 te_nh_adj_ptr, u8 nrldi_selector);
func_rc_e l3_ing_process_te_collapsed_chain(ing_chain chain, u8 nrldi_selector);

// With `use_label_leaf`, from a collapsed `label_leaf` instead.
func_rc_e l3_ing_process_bkup_te_collapsed_chain(ing_chain chain, u32 tx_adj_ptr, u8 nrldi_selector,
                                                 bool use_label_leaf);

// ---- The whole chain, from `dst_leaf`

// The leaf names the adjacency of its one path by a next-hop index, which the fabric header carries.
FWD_INLINE bool leaf_by_nhindex(ing_fwd_thread_st thread, const ip_ufib_leaf_st& leaf) {
    return leaf[leaf_f::nh_id_valid] && !thread.gre_encap;
}

// Its one path is folded into it, either way.
FWD_INLINE bool is_folded_leaf(const ip_ufib_leaf_st& leaf, bool by_nhindex) {
    return !leaf[leaf_f::r_no_labels] && (by_nhindex || leaf[leaf_f::fast_switch]);
}

// Of a leaf with its one path folded in, those that end the walk there.
FWD_INLINE bool has_folded_exception(const ip_ufib_leaf_st& leaf) {
    using f = leaf_f;
    return any_set(leaf, f::rx_drop, f::rx_punt, f::rp_destined, f::rx_adj_null0);
}

// The one path is folded into the leaf.
FWD_INLINE func_rc_e l3_ing_process_folded_leaf(ing_chain chain, bool by_nhindex) {
    using f = leaf_f;
    const env_t env = chain.env;
    const bool exception = has_folded_exception(env->dst_leaf);
    env->flags.nrldi_invalid = true;
    if (by_nhindex) {
        write_nhindex_header(chain, env->dst_leaf[f::fast_switch::nhindex]);
    } else {
        env->flags.fast_switch = true;
        write_unicast_header(chain, 0);
    }
    return exception ? l3_ing_process_l3_ufib_exceptions(chain) : RC_SUCCESS;
}

FWD_INLINE func_rc_e l3_ing_process_ip_fwd_chain_common(ing_chain chain) {
    const env_t env = chain.env;
    const entry_ref<ip_ufib_leaf_st>& leaf = env->dst_leaf;
    const bool unlabelled = leaf[leaf_f::r_no_labels];  // and recursive
    const bool by_nhindex = leaf_by_nhindex(chain.thread, leaf);
    if (is_folded_leaf(leaf, by_nhindex)) return l3_ing_process_folded_leaf(chain, by_nhindex);

    u32 nrldi_ptr = leaf[leaf_f::nr_fwd::nrldi_ptr];
    u8 paths = leaf[leaf_f::ecmp_size];
    if (unlabelled || leaf[leaf_f::recursive]) {
        const rldi_fields_st* const path = choose_1st_rldi(chain, leaf[leaf_f::r_fwd::rldi_ptr], paths,
                                                           counter::drop_due_to_invalid_table_content);
        if (!path) return RC_PKT_DISPOSED;
        if (!unlabelled || !(*path)[rldi_f::nrldi_fast]) return l3_ing_follow_1st_rldi(chain);
        nrldi_ptr = (*path)[rldi_f::ldi_ptr];
        paths = (*path)[rldi_f::ldi_num_paths];
    } else if (leaf[leaf_f::nr_fwd::sub_lag_hash_en]) [[unlikely]] {
        chain.hash = (chain.hash & ~0xffU) | leaf[leaf_f::nr_fwd::subscriber_hash];
    }
    return l3_ing_process_base_nrldi(chain, nrldi_ptr, paths);
}

// The same, and acts on what it finds: RC_SUCCESS or RC_PKT_DISPOSED.
FWD_INLINE func_rc_e l3_ing_walk_chain(ing_chain chain) {
    const func_rc_e rc = l3_ing_process_ip_fwd_chain_common(chain);
    return rc == RC_SUCCESS ? rc : l3_ing_process_punt_drop(chain, rc);
}

}  // namespace fwd
