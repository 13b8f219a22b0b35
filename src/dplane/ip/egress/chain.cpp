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
    return env->flags.use_ps_raw_hash ? hashed_members(env->l3_raw_hash) : carried_members(chain.fab);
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

// Takes `found`, the member that `members` chooses of a group of next hops, into `nrldi`.
FWD_INLINE func_rc_e take_found_hop(const egr_chain& chain, const nrldi_st* found, egr_members members,
                                    u8 ecmp_size) {
    if (!found) [[unlikely]]
        return drop_missing_hop(chain, members.of_nrldi(ecmp_size), ecmp_size);
    chain.env->nrldi.point_to(found);
    return RC_SUCCESS;
}

// Takes the member of the group that serves the packet's forward class in place of the next hop in `nrldi`.
func_rc_e take_class_hop(const egr_chain& chain, egr_members members) {
    if (is_srv6(chain.pass))
        return drop_packet(chain.env, counter::pbts_not_supported_with_srv6_encap,
                           NF_DROP_REASON_UNSUPPORTED);
    const std::optional<pbts_group> group = pbts_group_of(chain.env->nrldi, policy_forward_class(chain.env));
    if (!group) return chain.drop(invalid_entry);
    return take_found_hop(chain, find_group_hop(group->nrldi_base, group->ecmp_size, members), members,
                          group->ecmp_size);
}

// Takes the packet's next hop into `nrldi`: the member found, or, where that next hop is shared out by
// forward class, the member of the group of the packet's class.
FWD_INLINE func_rc_e take_next_hop(const egr_chain& chain, const nrldi_st* found, egr_members members,
                                   u8 ecmp_size) {
    if (take_found_hop(chain, found, members, ecmp_size)) return RC_PKT_DISPOSED;
    return chain.env->nrldi[nrldi_f::pbts] ? take_class_hop(chain, members) : RC_SUCCESS;
}

// Only a routed or a label-switched packet enters the bridge domain behind a BVI here. Any other goes on to
// the next hop's adjacency, as it would for a next hop with no BVI.
func_rc_e enter_bvi(const egr_chain& chain) {
    switch (chain.pass) {
    case egr_pass::ipv4: return l3_egr_bvi(chain.env, bufhdr_l3_type_ipv4_e);
    case egr_pass::ipv6: return l3_egr_bvi(chain.env, bufhdr_l3_type_ipv6_e);
    case egr_pass::mpls: return l3_egr_bvi(chain.env, bufhdr_l3_type_mpls_e);
    default: return RC_SUCCESS;
    }
}

// Does what the next hop in `nrldi` asks of the packet: a label's traffic counted, the label of a flood
// made the one to look up, and a bridge entered.
FWD_INLINE func_rc_e apply_next_hop(const egr_chain& chain) {
    const env_t env = chain.env;
    if (is_labelled(chain.pass)) {
        const u32 own_label = env->flags.l2_flood ? 0 : sizeof(mpls_hdr_st);
        count_pair(env, env->nrldi[nrldi_f::label_stats_index], chain.l3_length() - own_label);
    }
    if (chain.pass == egr_pass::l2flood)
        env->mpls.lookup_label = {be32(env->nrldi[nrldi_f::local_label / mpls_label_st::word] << 8)};
    return env->nrldi[nrldi_f::bvi] ? enter_bvi(chain) : RC_SUCCESS;
}

bool has_sr_te_stack(const egr_chain& chain) {
    return (chain.pass == egr_pass::mpls || chain.pass == egr_pass::l2flood) &&
           chain.env->nrldi[nrldi_f::sr_te_lspa_valid];
}

// Takes the label stack of a segment-routed path or, while that is down, of its protection path, whose
// adjacency then takes the place of the first in `nrldi`.
func_rc_e take_sr_te_stack(const egr_chain& chain) {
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
    // A stack that no traffic-engineering tunnel has led to has no tunnel's counter to charge.
    if (!env->flags.ing_te_nh_bkup_egr_sr_te_thread) env->mpls.sr_te_nh_stats_ptr = no_pair;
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

// The labels of the next hop in `nrldi`: the stack of its segment-routed path, or those of the IGP.
FWD_INLINE func_rc_e take_hop_labels(const egr_chain& chain) {
    if (has_sr_te_stack(chain)) return take_sr_te_stack(chain);
    collect_igp_labels(chain.env);
    return RC_SUCCESS;
}

// Takes the adjacency of the next hop in `nrldi` into `tx_adj`. A labelled packet that is bound for a
// bridge domain takes none, for its next pass reads it. `found` is the next hop as the way found it, with
// its adjacency, which holds while `nrldi` is still that next hop.
FWD_INLINE func_rc_e take_hop_adjacency(const egr_chain& chain, egr_hop found = {}) {
    const env_t env = chain.env;
    if (chain.pass == egr_pass::mpls && env->flags.skip_xmit) return RC_SUCCESS;
    if (!found.tx_adj || &*env->nrldi != found.nrldi)
        return l3_egr_take_tx_adj(chain, env->nrldi[nrldi_f::non_te::tx_adj_ptr]);
    env->tx_adj.point_to(found.tx_adj);
    return RC_SUCCESS;
}

// The rest of the walk from the next hop in `nrldi`, which may ask anything of the packet.
func_rc_e follow_taken_hop(const egr_chain& chain, egr_hop found, egr_members members) {
    if (chain.env->nrldi[nrldi_f::pbts] && take_class_hop(chain, members)) return RC_PKT_DISPOSED;
    if (const func_rc_e rc = apply_next_hop(chain)) return rc;
    if (chain.env->nrldi[nrldi_f::te_ip_frr_adj]) return l3_egr_follow_te_next_hop(chain);
    if (take_hop_labels(chain)) return RC_PKT_DISPOSED;
    return take_hop_adjacency(chain, found);
}

// The walk from a group of next hops, by the next hop found in it. A plain next hop leads an IP packet
// straight to its adjacency.
FWD_INLINE func_rc_e follow_next_hops(const egr_chain& chain, egr_hop found, egr_members members,
                                      u8 ecmp_size) {
    if (take_found_hop(chain, found.nrldi, members, ecmp_size)) return RC_PKT_DISPOSED;
    if (is_plain_next_hop(chain.pass, chain.env->nrldi)) [[likely]]
        return take_hop_adjacency(chain, found);
    return follow_taken_hop(chain, found, members);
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

// Takes `found`, the member `member` of a group of recursive paths, into `rldi`.
FWD_INLINE func_rc_e take_recursive_path(const egr_chain& chain, const rldi_fields_st* found, u8 member,
                                         u8 ecmp_size) {
    const env_t env = chain.env;
    if (!found) [[unlikely]] {
        if (member < ecmp_size) env->rldi.point_to(nullptr);
        return chain.drop(invalid_entry);
    }
    env->rldi.point_to(found);
    env->flags.rldi_valid = true;
    return RC_SUCCESS;
}

// The walk from a recursive path that leads to a second level of them. The fabric header carries no member
// of that level, so the member is chosen from the hash from which the ingress stage chose it.
func_rc_e follow_second_level_path(const egr_chain& chain) {
    const env_t env = chain.env;
    const rldi_fields_st above = env->rldi;
    const u8 ecmp_size = above[rldi_f::ldi_num_paths];
    if (ecmp_size == 0) return chain.drop(counter::invalid_ecmp_size_using_rldi2_on_egress);

    const u32 hash = env->flags.use_ps_raw_hash ? env->l3_raw_hash : chain.fab[fab_f::uni::raw_hash];
    const u8 member = ecmp_member(hash_get_2nd_rldi_bits(hash), ecmp_size);
    if (!read_entry<R_LDI_STR>(above[rldi_f::ldi_ptr] + member, env->rldi)) return chain.drop(invalid_entry);
    if (chain.pass == egr_pass::l2flood) l3_add_bgp_label(env, above, env->rldi);
    if (!env->rldi[rldi_f::nrldi]) return chain.drop(counter::invalid_egress_ldi_type);
    return l3_egr_follow_next_hops(chain, env->rldi[rldi_f::ldi_ptr], env->rldi[rldi_f::ldi_num_paths]);
}

// The walk from a group of recursive paths, by the path found in it.
func_rc_e follow_recursive_paths(const egr_chain& chain, egr_path found, egr_members members, u8 ecmp_size) {
    const env_t env = chain.env;
    if (take_recursive_path(chain, found.rldi, members.of_rldi(ecmp_size), ecmp_size)) return RC_PKT_DISPOSED;
    if (chain.pass != egr_pass::p2mp && chain.pass != egr_pass::p2mp_vpls) collect_leaf_label(chain);
    if (!env->rldi[rldi_f::nrldi]) return follow_second_level_path(chain);
    return follow_next_hops(chain, found.hop, members, env->rldi[rldi_f::ldi_num_paths]);
}

// ---- The leaf's way

// The adjacency that a fast-switched leaf names, as the way found it where it did.
FWD_INLINE func_rc_e take_leaf_adjacency(const egr_chain& chain, const egr_way& way) {
    if (!way.path.hop.tx_adj) [[unlikely]]
        return l3_egr_take_tx_adj(chain, chain.env->dst_leaf[leaf_f::fast_switch::tx_adj_ptr]);
    chain.env->tx_adj.point_to(way.path.hop.tx_adj);
    return RC_SUCCESS;
}

FWD_INLINE func_rc_e follow_way(const egr_chain& chain, const egr_way& way) {
    const entry_ref<ip_ufib_leaf_st>& leaf = chain.env->dst_leaf;
    const u8 ecmp_size = leaf[leaf_f::ecmp_size];
    if (leaf[leaf_f::recursive]) return follow_recursive_paths(chain, way.path, way.members, ecmp_size);
    if (!leaf[leaf_f::fast_switch]) return follow_next_hops(chain, way.path.hop, way.members, ecmp_size);
    return take_leaf_adjacency(chain, way);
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

// ---- The leaf

func_rc_e l3_egr_take_leaf_at(const egr_chain& chain, u32 leaf_index) {
    const env_t env = chain.env;
    env->flags.dst_leaf_read_initiated = true;
    env->dst_leaf_addr = leaf_index;
    return read_entry<IP_LEAF_STR>(leaf_index, env->dst_leaf) ? RC_SUCCESS : chain.drop(invalid_entry);
}

template <class Family>
func_rc_e l3_egr_take_leaf(const egr_chain& chain, u16 vrf, const typename Family::address& address) {
    if (const u32 leaf_index = lookup_destination<Family>(chain.env, vrf, address))
        return l3_egr_take_leaf_at(chain, leaf_index);
    return chain.drop(Family::egress_no_match_on_prefix_lookup);
}

template <class Family>
func_rc_e l3_egr_take_leaf(const egr_chain& chain, u16 vrf, const typename Family::address& address,
                           const egr_way& ahead) {
    const env_t env = chain.env;
    const vek_vnet_buffer_st& memo = env->metadata();
    if (!ahead.leaf || memo.fwd_leaf_index != ahead.leaf_index ||
        !lookup_memo<Family, memo_slot::forward>::holds(memo, vrf, address)) [[unlikely]]
        return l3_egr_take_leaf<Family>(chain, vrf, address);
    env->flags.dst_leaf_read_initiated = true;
    env->dst_leaf_addr = ahead.leaf_index;
    env->dst_leaf.point_to(ahead.leaf);
    return RC_SUCCESS;
}

template <class Family>
func_rc_e l3_egr_take_fallback_leaf(const egr_chain& chain, const typename Family::address& destination) {
    const entry_ref<ip_ufib_leaf_st>& leaf = chain.env->dst_leaf;  // the fallback's leaf, once taken
    if (l3_egr_take_leaf<Family>(chain, leaf[leaf_f::nr_fwd::fallback_vrfid], destination))
        return RC_PKT_DISPOSED;
    if (!leaf[leaf_f::vrf_fallb_or_srv6_vrfid]) return RC_SUCCESS;
    return chain.drop(Family::egress_double_vrf_fallback);
}

#define INSTANCES(F)                                                                                  \
    template func_rc_e l3_egr_take_leaf<F>(const egr_chain&, u16, const F::address&);                 \
    template func_rc_e l3_egr_take_leaf<F>(const egr_chain&, u16, const F::address&, const egr_way&); \
    template func_rc_e l3_egr_take_fallback_leaf<F>(const egr_chain&, const F::address&);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

// ---- Single steps

func_rc_e l3_egr_take_tx_adj(const egr_chain& chain, u32 tx_adj_ptr) {
    return read_entry<TX_ADJ_STR>(tx_adj_ptr, chain.env->tx_adj) ? RC_SUCCESS : chain.drop(invalid_entry);
}

func_rc_e l3_egr_take_next_hop(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size, u8 hash_bits) {
    const egr_members members = hop_members(chain, hash_bits);
    return take_next_hop(chain, find_group_hop(nrldi_ptr, ecmp_size, members), members, ecmp_size);
}

func_rc_e l3_egr_take_recursive_path(const egr_chain& chain, u32 rldi_ptr, u8 ecmp_size) {
    const u8 member = walk_members(chain).of_rldi(ecmp_size);
    return take_recursive_path(chain, group_member<R_LDI_STR>(rldi_ptr, ecmp_size, member), member,
                               ecmp_size);
}

// ---- The walks

func_rc_e l3_egr_follow_next_hops(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size) {
    const egr_members members = walk_members(chain);
    return follow_next_hops(chain, find_next_hop(nrldi_ptr, ecmp_size, members), members, ecmp_size);
}

func_rc_e l3_egr_follow_sr_te_next_hops(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size) {
    const env_t env = chain.env;
    const bool flood = chain.pass == egr_pass::l2flood;
    const u32 hash = flood ? received_fabric_header(env)[fab_f::l2::dxid] : env->l3_raw_hash;
    if (l3_egr_take_next_hop(chain, nrldi_ptr, ecmp_size, hash_get_sr_te_nrldi_bits(hash)))
        return RC_PKT_DISPOSED;
    if (const func_rc_e rc = apply_next_hop(chain)) return rc;

    if (!has_sr_te_stack(chain))
        env->sr_te_lspa.set(sr_te_lspa_fields_st::num_of_labels, 0);
    else if (take_sr_te_stack(chain))
        return RC_PKT_DISPOSED;

    // Where there are labels, their imposer counts the tunnel's traffic.
    if (flood && !env->flags.mpls_label_exist && env->flags.ing_te_nh_bkup_egr_sr_te_thread)
        count_pair(env, env->mpls.sr_te_nh_stats_ptr, chain.l3_length() + sizeof(mpls_hdr_st));
    if (env->nrldi[nrldi_f::label_1_valid] && env->flags.mpls_label_exist)
        l3_prep_wr_label(env, label_slot::igp, env->nrldi[nrldi_f::output_label]);
    return take_hop_adjacency(chain);
}

func_rc_e l3_egr_follow_recursive_paths(const egr_chain& chain, u32 rldi_ptr, u8 ecmp_size) {
    const egr_members members = walk_members(chain);
    return follow_recursive_paths(chain, find_recursive_path(rldi_ptr, ecmp_size, members), members,
                                  ecmp_size);
}

func_rc_e l3_egr_follow_chain(const egr_chain& chain, const egr_way* ahead) {
    const env_t env = chain.env;
    const egr_members members = walk_members(chain);
    if (ahead && ahead->holds_for(env->dst_leaf, members)) [[likely]]
        return follow_way(chain, *ahead);
    return follow_way(chain, find_egr_way(env->dst_leaf, env->dst_leaf_addr, members));
}

}  // namespace fwd
