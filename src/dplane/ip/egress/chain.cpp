#include "dplane/ip/egress/chain.h"

#include "dplane/entries.h"
#include "dplane/ip/egress/way.h"
#include "dplane/ip/leaf_labels.h"
#include "dplane/pbr/pbts.h"
#include "npu/fabric.h"
#include "npu/hash_bits.h"
#include "npu/route.h"

namespace fwd {

namespace {

constexpr counter invalid_entry = counter::drop_due_to_invalid_table_content;
constexpr u32 no_pair = ~0U;

// ---- Next hops

// The members of the walk from a leaf, and of a group of next hops that takes `hash_bits` from the hash.
egr_members walk_members(const egr_chain& chain) {
    const env_t env = chain.env;
    if (!env->flags.use_ps_raw_hash) return carried_members(chain.fab);
    return {.by_hash = true,
            .rldi = hash_get_1st_rldi_bits(env->l3_raw_hash),
            .nrldi = hash_get_base_nrldi_bits(env->l3_raw_hash)};
}
FWD_INLINE egr_members hop_members(const egr_chain& chain, u8 hash_bits) {
    const bool by_hash = chain.env->flags.use_ps_raw_hash;
    return {.by_hash = by_hash, .nrldi = by_hash ? hash_bits : u8(chain.fab[fab_f::uni::nrldim])};
}

// Of the member of a group that was not found, says which it was.
FWD_COLD func_rc_e drop_missing_hop(const egr_chain& chain, u8 member, u8 ecmp_size) {
    if (member >= ecmp_size) return chain.drop(counter::invalid_ecmp_size_using_nrldi_on_egress);
    chain.env->nrldi.point_to(nullptr);
    return chain.drop(invalid_entry);
}

// Leaves the next hop found, the member `members` chooses, in `nrldi`.
FWD_INLINE func_rc_e take_member(const egr_chain& chain, const nrldi_st* hop, egr_members members,
                                 u8 ecmp_size) {
    if (!hop) [[unlikely]]
        return drop_missing_hop(chain, members.of_nrldi(ecmp_size), ecmp_size);
    chain.env->nrldi.point_to(hop);
    return RC_SUCCESS;
}

// Chooses a member by `members` and reads it into `nrldi`.
FWD_INLINE func_rc_e read_member(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size, egr_members members) {
    const u8 member = members.of_nrldi(ecmp_size);
    return take_member(chain, group_member<NR_LDI_STR>(nrldi_ptr, ecmp_size, member), members, ecmp_size);
}

// Goes on to a member of the group that serves the packet's forward class.
func_rc_e pbts_process_egr(const egr_chain& chain, egr_members members) {
    if (is_srv6(chain.pass))
        return drop_packet(chain.env, counter::pbts_not_supported_with_srv6_encap,
                           NF_DROP_REASON_UNSUPPORTED);
    const std::optional<pbts_group> group = pbts_group_of(chain.env->nrldi, policy_forward_class(chain.env));
    return group ? read_member(chain, group->nrldi_base, group->ecmp_size, members)
                 : chain.drop(invalid_entry);
}

// A tunnel's packet or a copy does not.
func_rc_e enter_bvi(const egr_chain& chain) {
    switch (chain.pass) {
    case egr_pass::ipv4: return l3_egr_bvi(chain.env, bufhdr_l3_type_ipv4_e);
    case egr_pass::ipv6: return l3_egr_bvi(chain.env, bufhdr_l3_type_ipv6_e);
    case egr_pass::mpls: return l3_egr_bvi(chain.env, bufhdr_l3_type_mpls_e);
    default: return RC_SUCCESS;
    }
}

// Leaves the packet's next hop in `nrldi`, of the member found, or of the group of its class.
FWD_INLINE func_rc_e take_nrldi(const egr_chain& chain, const nrldi_st* hop, egr_members members,
                                u8 ecmp_size) {
    if (take_member(chain, hop, members, ecmp_size)) return RC_PKT_DISPOSED;
    return chain.env->nrldi[nrldi_f::pbts] ? pbts_process_egr(chain, members) : RC_SUCCESS;
}

// What l3_egr_read_nrldi does, in line for the walks of this file.
FWD_INLINE func_rc_e read_nrldi_member(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size, u8 hash_bits) {
    const egr_members members = hop_members(chain, hash_bits);
    const nrldi_st* const hop = group_member<NR_LDI_STR>(nrldi_ptr, ecmp_size, members.of_nrldi(ecmp_size));
    return take_nrldi(chain, hop, members, ecmp_size);
}

// What the next hop in `nrldi` asks for: a label's traffic counted, and a bridge entered.
FWD_INLINE func_rc_e enter_next_hop(const egr_chain& chain) {
    const env_t env = chain.env;
    if (is_labelled(chain.pass)) {
        const u32 own_label = env->flags.l2_flood ? 0 : sizeof(mpls_hdr_st);
        count_pair(env, env->nrldi[nrldi_f::label_stats_index], chain.l3_length() - own_label);
    }
    if (chain.pass == egr_pass::l2flood)
        env->mpls.lookup_label = {be32(env->nrldi[nrldi_f::local_label / mpls_label_st::word] << 8)};
    return env->nrldi[nrldi_f::bvi] ? enter_bvi(chain) : RC_SUCCESS;
}

// Leaves the packet's next hop in `nrldi`, and counts a label's traffic.
FWD_INLINE func_rc_e read_nrldi(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size, u8 hash_bits) {
    if (read_nrldi_member(chain, nrldi_ptr, ecmp_size, hash_bits)) return RC_PKT_DISPOSED;
    return enter_next_hop(chain);
}

bool has_sr_te_stack(const egr_chain& chain) {
    return (chain.pass == egr_pass::mpls || chain.pass == egr_pass::l2flood) &&
           chain.env->nrldi[nrldi_f::sr_te_lspa_valid];
}

// Reads the label stack of a segment-routed path or, while that is down, of its protection path, whose
// adjacency then takes the place of the first in `nrldi`.
func_rc_e read_sr_te_stack(const egr_chain& chain) {
    using f = nrldi_f::sr_te;
    const env_t env = chain.env;
    entry_ref<nrldi_st>& hop = env->nrldi;
    if (!read_entry<RX_ADJ_STR>(hop[f::rx_adj_ptr], env->rx_adj)) return chain.drop(invalid_entry);
    const bool down = env->rx_adj[rxadj_f::adj_down];
    if (down) hop.set(f::tx_adj_ptr, hop[f::bkup_tx_adj_ptr]);
    if (!read_entry<SR_TE_LSPA_STR>(hop[f::lspa_ptr] + down, env->sr_te_lspa))
        return chain.drop(invalid_entry);

    env->lagm = received_fabric_header(env)[fab_f::uni::lagm];
    if (env->sr_te_lspa[sr_te_lspa_fields_st::num_of_labels] == 0) return RC_SUCCESS;
    if (!env->flags.ing_te_nh_bkup_egr_sr_te_thread) env->mpls.sr_te_nh_stats_ptr = no_pair;  // of no tunnel
    env->flags.ing_te_nh_bkup_egr_sr_te_thread = true;
    expect_label_stack(env);
    if (chain.pass == egr_pass::mpls) {
        const u32 handle = chain.fab[fab_f::uni::input_if_handle];
        env->mpls.sr_te_input_ifh = handle & 1 ? 0 : handle;
    }
    return RC_SUCCESS;
}

// A lone label is not collected: it replaces the packet's own, if that has one.
void collect_igp_labels(env_t env) {
    using f = nrldi_f::non_te;
    const entry_ref<nrldi_st>& hop = env->nrldi;
    const bool several = hop[nrldi_f::label_2_valid] && hop[f::igp_multi_label_push];
    if (several) expect_label_stack(env);
    if (!hop[nrldi_f::label_1_valid] || !env->flags.mpls_label_exist) return;

    l3_prep_wr_label(env, label_slot::igp, hop[nrldi_f::output_label]);
    if (several) l3_prep_wr_label(env, label_slot::igp2, hop[f::output_label_2]);
    if (several && hop[f::label_3_valid]) l3_prep_wr_label(env, label_slot::igp3, hop[f::output_label_3]);
}

// A labelled packet that is bound for a bridge domain reads it in its next pass. `found` is the next hop
// as the way found it, with its adjacency, which holds while `nrldi` is still that next hop.
FWD_INLINE func_rc_e read_nrldi_adjacency(const egr_chain& chain, egr_hop found = {}) {
    const env_t env = chain.env;
    if (chain.pass == egr_pass::mpls && env->flags.skip_xmit) return RC_SUCCESS;
    if (!found.tx_adj || &*env->nrldi != found.nrldi)
        return l3_egr_read_tx_adj(chain, env->nrldi[nrldi_f::non_te::tx_adj_ptr]);
    env->tx_adj.point_to(found.tx_adj);
    return RC_SUCCESS;
}

// The walk from a group of next hops, by the next hop found in it.
FWD_INLINE func_rc_e follow_next_hops(const egr_chain& chain, egr_hop found, egr_members members,
                                      u8 ecmp_size) {
    const env_t env = chain.env;
    if (take_nrldi(chain, found.nrldi, members, ecmp_size)) return RC_PKT_DISPOSED;
    if (const func_rc_e rc = enter_next_hop(chain)) return rc;
    if (env->nrldi[nrldi_f::te_ip_frr_adj]) return l3_egr_process_pri_te_nh(chain);

    if (!has_sr_te_stack(chain))
        collect_igp_labels(env);
    else if (read_sr_te_stack(chain))
        return RC_PKT_DISPOSED;
    return read_nrldi_adjacency(chain, found);
}

// ---- Recursive paths

void collect_leaf_label(const egr_chain& chain) {
    const env_t env = chain.env;
    const bool labelled = is_labelled(chain.pass);
    const u8 offset = env->rldi[rldi_f::lbl_or_sid_offset];
    if (env->rldi[rldi_f::ext_lspa_or_srv6a])
        l3_add_leaf_ext_label(env, labelled ? env->label_leaf[label_leaf_f::r_fwd::ext_lspa_ptr]
                                            : env->dst_leaf[leaf_f::r_fwd::ext_lspa_ptr]);
    else if (labelled)
        l3_add_mpls_leaf_label(env, offset);
    else
        l3_add_ip_leaf_label(env, offset);
}

func_rc_e follow_rldi_to_next_hops(const egr_chain& chain) {
    const entry_ref<rldi_fields_st>& path = chain.env->rldi;
    return l3_egr_process_base_nrldi(chain, path[rldi_f::ldi_ptr], path[rldi_f::ldi_num_paths]);
}

// Leaves the recursive path found, the member `member` of its group, in `rldi`.
FWD_INLINE func_rc_e take_1st_rldi(const egr_chain& chain, const rldi_fields_st* path, u8 member,
                                   u8 ecmp_size) {
    const env_t env = chain.env;
    if (!path) [[unlikely]] {
        if (member < ecmp_size) env->rldi.point_to(nullptr);
        return chain.drop(invalid_entry);
    }
    env->rldi.point_to(path);
    env->flags.rldi_valid = true;
    return RC_SUCCESS;
}

// The header does not carry this member, but the hash from which the ingress stage took it.
func_rc_e l3_egr_process_2nd_rldi(const egr_chain& chain) {
    const env_t env = chain.env;
    const rldi_fields_st above = env->rldi;
    const u8 ecmp_size = above[rldi_f::ldi_num_paths];
    if (ecmp_size == 0) return chain.drop(counter::invalid_ecmp_size_using_rldi2_on_egress);

    const u32 hash = env->flags.use_ps_raw_hash ? env->l3_raw_hash : chain.fab[fab_f::uni::raw_hash];
    const u8 member = ecmp_member(hash_get_2nd_rldi_bits(hash), ecmp_size);
    if (!read_entry<R_LDI_STR>(above[rldi_f::ldi_ptr] + member, env->rldi)) return chain.drop(invalid_entry);
    if (chain.pass == egr_pass::l2flood) l3_add_bgp_label(env, above, env->rldi);
    if (!env->rldi[rldi_f::nrldi]) return chain.drop(counter::invalid_egress_ldi_type);
    return follow_rldi_to_next_hops(chain);
}

// The walk from a group of recursive paths, by the path found in it.
func_rc_e follow_recursive_paths(const egr_chain& chain, egr_path found, egr_members members, u8 ecmp_size) {
    const env_t env = chain.env;
    if (take_1st_rldi(chain, found.rldi, members.of_rldi(ecmp_size), ecmp_size)) return RC_PKT_DISPOSED;
    if (chain.pass != egr_pass::p2mp && chain.pass != egr_pass::p2mp_vpls) collect_leaf_label(chain);
    if (!env->rldi[rldi_f::nrldi]) return l3_egr_process_2nd_rldi(chain);
    return follow_next_hops(chain, found.hop, members, env->rldi[rldi_f::ldi_num_paths]);
}

}  // namespace

u32 egr_chain::l3_length() const {
    if (pass == egr_pass::ipv4) return header_at<ipv4_hdr_st>(l3_hdr).packet_length();
    if (pass == egr_pass::ipv6) return header_at<ipv6_hdr_st>(l3_hdr).packet_length();
    return env->l2_frame_len - env->l2_hdr_len;
}

func_rc_e egr_chain::drop(counter why) const {
    if (pass != egr_pass::netflow) drop_packet(env, why);
    return RC_PKT_DISPOSED;
}

func_rc_e l3_egr_read_leaf(const egr_chain& chain, u32 leaf_index) {
    const env_t env = chain.env;
    env->flags.dst_leaf_read_initiated = true;
    env->dst_leaf_addr = leaf_index;
    return read_entry<IP_LEAF_STR>(leaf_index, env->dst_leaf) ? RC_SUCCESS : chain.drop(invalid_entry);
}

template <class Family>
func_rc_e l3_egr_find_leaf(const egr_chain& chain, u16 vrf, const typename Family::address& address) {
    if (const u32 leaf_index = lookup_destination<Family>(chain.env, vrf, address))
        return l3_egr_read_leaf(chain, leaf_index);
    return chain.drop(by_family<Family>(counter::ipv4_egress_no_match_on_prefix_lookup,
                                        counter::ipv6_egress_no_match_on_prefix_lookup));
}
template func_rc_e l3_egr_find_leaf<ipv4_family>(const egr_chain&, u16, const ipv4_addr_t&);
template func_rc_e l3_egr_find_leaf<ipv6_family>(const egr_chain&, u16, const ipv6_addr_t&);

template <class Family>
func_rc_e l3_egr_find_leaf(const egr_chain& chain, u16 vrf, const typename Family::address& address,
                           const egr_way& ahead) {
    const env_t env = chain.env;
    const vek_vnet_buffer_st& memo = env->metadata();
    if (!ahead.leaf || memo.fwd_leaf_index != ahead.leaf_index ||
        !lookup_memo<Family, memo_slot::forward>::holds(memo, vrf, address)) [[unlikely]]
        return l3_egr_find_leaf<Family>(chain, vrf, address);
    env->flags.dst_leaf_read_initiated = true;
    env->dst_leaf_addr = ahead.leaf_index;
    env->dst_leaf.point_to(ahead.leaf);
    return RC_SUCCESS;
}
template func_rc_e l3_egr_find_leaf<ipv4_family>(const egr_chain&, u16, const ipv4_addr_t&, const egr_way&);
template func_rc_e l3_egr_find_leaf<ipv6_family>(const egr_chain&, u16, const ipv6_addr_t&, const egr_way&);

template <class Family>
func_rc_e l3_egr_vrf_fallback(const egr_chain& chain, const typename Family::address& destination) {
    const entry_ref<ip_ufib_leaf_st>& leaf = chain.env->dst_leaf;  // the fallback's leaf, once found
    if (l3_egr_find_leaf<Family>(chain, leaf[leaf_f::nr_fwd::fallback_vrfid], destination))
        return RC_PKT_DISPOSED;
    if (!leaf[leaf_f::vrf_fallb_or_srv6_vrfid]) return RC_SUCCESS;
    return chain.drop(by_family<Family>(counter::ipv4_egress_double_vrf_fallback,
                                        counter::ipv6_egress_double_vrf_fallback));
}
template func_rc_e l3_egr_vrf_fallback<ipv4_family>(const egr_chain&, const ipv4_addr_t&);
template func_rc_e l3_egr_vrf_fallback<ipv6_family>(const egr_chain&, const ipv6_addr_t&);

func_rc_e l3_egr_read_tx_adj(const egr_chain& chain, u32 tx_adj_ptr) {
    return read_entry<TX_ADJ_STR>(tx_adj_ptr, chain.env->tx_adj) ? RC_SUCCESS : chain.drop(invalid_entry);
}

func_rc_e l3_egr_read_nrldi(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size, u8 hash_bits) {
    return read_nrldi_member(chain, nrldi_ptr, ecmp_size, hash_bits);
}

func_rc_e l3_egr_process_base_nrldi(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size) {
    const egr_members members = walk_members(chain);
    return follow_next_hops(chain, find_next_hop(nrldi_ptr, ecmp_size, members), members, ecmp_size);
}

func_rc_e l3_egr_process_sr_te_nrldi(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size) {
    const env_t env = chain.env;
    const bool flood = chain.pass == egr_pass::l2flood;
    const u32 hash = flood ? received_fabric_header(env)[fab_f::l2::dxid] : env->l3_raw_hash;
    if (const func_rc_e rc = read_nrldi(chain, nrldi_ptr, ecmp_size, hash_get_sr_te_nrldi_bits(hash)))
        return rc;

    if (!has_sr_te_stack(chain))
        env->sr_te_lspa.set(sr_te_lspa_fields_st::num_of_labels, 0);
    else if (read_sr_te_stack(chain))
        return RC_PKT_DISPOSED;

    // Where there are labels, their imposer counts the tunnel's traffic.
    if (flood && !env->flags.mpls_label_exist && env->flags.ing_te_nh_bkup_egr_sr_te_thread)
        count_pair(env, env->mpls.sr_te_nh_stats_ptr, chain.l3_length() + sizeof(mpls_hdr_st));
    if (env->nrldi[nrldi_f::label_1_valid] && env->flags.mpls_label_exist)
        l3_prep_wr_label(env, label_slot::igp, env->nrldi[nrldi_f::output_label]);
    return read_nrldi_adjacency(chain);
}

func_rc_e l3_egr_read_1st_rldi(const egr_chain& chain, u32 rldi_ptr, u8 ecmp_size) {
    const u8 member = walk_members(chain).of_rldi(ecmp_size);
    return take_1st_rldi(chain, group_member<R_LDI_STR>(rldi_ptr, ecmp_size, member), member, ecmp_size);
}

func_rc_e l3_egr_process_1st_rldi(const egr_chain& chain, u32 rldi_ptr, u8 ecmp_size) {
    const egr_members members = walk_members(chain);
    return follow_recursive_paths(chain, find_recursive_path(rldi_ptr, ecmp_size, members), members,
                                  ecmp_size);
}

namespace {

FWD_INLINE func_rc_e follow_way(const egr_chain& chain, const egr_way& way) {
    const entry_ref<ip_ufib_leaf_st>& leaf = chain.env->dst_leaf;
    const u8 ecmp_size = leaf[leaf_f::ecmp_size];
    if (leaf[leaf_f::recursive]) return follow_recursive_paths(chain, way.path, way.members, ecmp_size);
    if (!leaf[leaf_f::fast_switch]) return follow_next_hops(chain, way.path.hop, way.members, ecmp_size);
    if (!way.path.hop.tx_adj) [[unlikely]]
        return l3_egr_read_tx_adj(chain, leaf[leaf_f::fast_switch::tx_adj_ptr]);
    chain.env->tx_adj.point_to(way.path.hop.tx_adj);
    return RC_SUCCESS;
}

}  // namespace

func_rc_e l3_egr_process_ip_fwd_chain(const egr_chain& chain, const egr_way* ahead) {
    const env_t env = chain.env;
    const egr_members members = walk_members(chain);
    if (ahead && ahead->holds_for(env->dst_leaf, members)) [[likely]]
        return follow_way(chain, *ahead);
    return follow_way(chain, find_egr_way(env->dst_leaf, env->dst_leaf_addr, members));
}

}  // namespace fwd
