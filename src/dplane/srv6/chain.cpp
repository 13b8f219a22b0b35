// The chain of an SRv6 route at ingress: at most one recursive level, no labels, and no tunnel but the
// repair path of a protected next hop.
#include "dplane/ip/ingress/chain.h"

#include "dplane/entries.h"
#include "dplane/ingress_drop.h"
#include "dplane/lag/lag.h"
#include "dplane/srv6/ingress.h"
#include "dplane/srv6/route.h"
#include "npu/tail.h"

namespace fwd {

namespace {

// An interface that mirrors gives up its copy rather than the packet.
template <class Family>
func_rc_e check_interface_features(env_t env) {
    // Injected packets skip both tests: they keep their tail processing and are not dropped for a
    // feature of the interface.
    if (env->inject_flags.injected_pkt) return RC_SUCCESS;
    if (mirrors_for_srv6(env->ing_uidb))
        disable_tail_processing(env, tail_proc_span);
    else if (has_unsupported_srv6_feature<Family>(env->ing_uidb))
        return l3_ing_drop(env, counter::srv6_uidb_feature_bit_set_but_not_supported, NF_DROP_REASON_HW);
    return RC_SUCCESS;
}

// For a route whose tables lead somewhere this walk does not follow, such as a second recursive
// level.
func_rc_e drop_malformed_chain(env_t env) {
    return l3_ing_drop(env, counter::srv6_forward_chain_not_properly_programmed, NF_DROP_REASON_UNROUTABLE);
}

// What crosses the fabric is IPv6, but for the packet that End.DX4 uncovers.
void write_header(ing_chain chain, bool by_nhindex, u32 nhindex, u8 member) {
    // Comes after the segments are collected, since the unicast branch clears them again, and
    // before follow_rx_adj, which hands the written header on to the LAG step.
    if (by_nhindex) {
        write_nhindex_header(chain, nhindex);
        // For an IPv4 packet at a head end this value is provisional: sids_imposition_process sets
        // the bit again by family when it adds no segments.
        chain.fab().set(fab_f::nhindex::v6, srv6_function_in(chain.env->dst_leaf) != SRV6_FUNC_END_DX4);
    } else {
        // The egress stage walks the chain again and collects the segments itself. If they stayed
        // valid here, the head end would add them at ingress and the packet would be encapsulated
        // twice.
        forget_segments(chain.env);
        write_unicast_header(chain, member);
    }
}

func_rc_e follow_rx_adj(ing_chain chain, u32 rx_adj_ptr) {
    using f = rxadj_f;
    const env_t env = chain.env;
    if (!read_entry<RX_ADJ_STR>(rx_adj_ptr, env->rx_adj)) return drop_invalid_entry(env);
    // The exceptions come before the LAG step, so a packet to be dropped or punted is not handed
    // to a bundle member.
    if (any_set(env->rx_adj, f::rx_drop, f::rx_punt, f::rp_destined, f::rx_adj_null0))
        return l3_ing_process_rx_adj_bf_a_exceptions(chain);
    // A true answer means that the LAG step has finished with the packet, so the caller must not
    // touch it further.
    if (env->rx_adj[f::rx_lag_adj] && lag_process_l3_adj_ing(env, env->ing_l3_hdr, chain.fab(), chain.hash))
        return RC_PKT_DISPOSED;
    if (env->rx_adj[f::remote_rack]) return drop_packet_no_counter(env);
    return RC_SUCCESS;
}

func_rc_e follow_te_nh(ing_chain chain, u8 member) {
    const env_t env = chain.env;
    te_nh_adjacency_st hop;
    if (!read_entry<TE_NH_ADJ_STR>(env->nrldi[nrldi_f::te_nh::te_nh_adj_ptr], hop))
        return drop_invalid_entry(env);
    if (hop[te_nh_f::te_nh_incomplete]) return l3_ing_exception(chain, ing_fwd_punt::te_nh_incomplete);
    // This read serves only to learn whether the adjacency is down; follow_rx_adj reads the entry
    // again, for whichever hop is used in the end.
    if (!read_entry<RX_ADJ_STR>(hop[te_nh_f::rx_adj_ptr], env->rx_adj)) return drop_invalid_entry(env);

    if (env->rx_adj[rxadj_f::adj_down]) {
        // Replaces the policy that follow_nrldi collected from the same entry. It has to happen
        // before write_header, which may clear the segments.
        collect_backup_policy(env);
        if (!read_entry<TE_NH_ADJ_STR>(hop[te_nh_f::rsvp::bu_te_nh_adj_ptr], hop))
            return drop_invalid_entry(env);
    }
    // `hop` is now either the primary or its backup, and both the header and the adjacency are
    // taken from it, so the two agree.
    write_header(chain, hop[te_nh_f::nhid_valid], hop[te_nh_f::nhindex], member);
    return follow_rx_adj(chain, hop[te_nh_f::rx_adj_ptr]);
}

func_rc_e follow_nrldi(ing_chain chain, u32 nrldi_ptr, u8 ecmp_size) {
    using f = nrldi_f;
    const env_t env = chain.env;
    // The size is tested before a member is chosen from it. With a size of 4 and member 2, the
    // entry read below is nrldi_ptr + 2.
    if (ecmp_size == 0) return drop_packet(env, counter::invalid_ecmp_size_using_nrldi_on_ingress);
    const u8 member = ecmp_member(hash_get_base_nrldi_bits(chain.hash), ecmp_size);
    if (!read_entry<NR_LDI_STR>(nrldi_ptr + member, env->nrldi)) return drop_invalid_entry(env);

    const entry_ref<nrldi_st>& hop = env->nrldi;
    if (hop[f::pbts]) return drop_packet_no_counter(env);
    env->output_ifh = hop[f::egress_ifhandle];
    // Collected before the branches, because write_header may drop the segments and follow_te_nh
    // may replace them with those of the repair path.
    collect_policy(env);

    if (hop[f::rx_adj]) {
        write_header(chain, hop[f::nh_id_valid], hop[f::non_te::nhindex], member);
        return follow_rx_adj(chain, hop[f::non_te::rx_adj_ptr]);
    }
    // A protected hop goes through one more table. What is left after it has no adjacency to use:
    // the known odd kinds are dropped, and the rest are punted as no_rx_adj.
    if (hop[f::te_ip_frr_adj]) return follow_te_nh(chain, member);
    if (hop[f::ldi_collapsed] || any_set(hop, f::bvi, f::mldp)) return drop_malformed_chain(env);
    return l3_ing_exception(chain, ing_fwd_punt::no_rx_adj);
}

// A plain leaf points straight at its next hops. A recursive one first picks a path, which must
// itself point at next hops.
func_rc_e follow_leaf(ing_chain chain, srv6_chain which) {
    const env_t env = chain.env;
    const entry_ref<ip_ufib_leaf_st>& leaf = env->dst_leaf;
    if (!leaf[leaf_f::recursive])
        return follow_nrldi(chain, leaf[leaf_f::nr_fwd::nrldi_ptr], leaf[leaf_f::ecmp_size]);

    if (!choose_1st_rldi(chain, leaf[leaf_f::r_fwd::rldi_ptr], leaf[leaf_f::ecmp_size],
                         counter::drop_due_to_invalid_table_content))
        return RC_PKT_DISPOSED;
    // Needs the `rldi` chosen just above. An endpoint skips it, having no service segment to add.
    if (which == srv6_chain::encap && !collect_service_sid(env)) return drop_invalid_entry(env);
    // A path that leads to anything but next hops would be a further level of recursion, which
    // this walk does not do.
    if (!env->rldi[rldi_f::nrldi]) return drop_malformed_chain(env);
    return follow_nrldi(chain, env->rldi[rldi_f::ldi_ptr], env->rldi[rldi_f::ldi_num_paths]);
}

}  // namespace

template <class Header>
func_rc_e l3_ing_process_ip_fwd_chain_srv6(env_t env, Header& ip, srv6_chain which) {
    using Family = family_of<Header>;
    if (check_interface_features<Family>(env)) return RC_PKT_DISPOSED;

    const ing_chain chain = start_ing_chain(env, ing_thread::unicast<Family>, start_of(ip), env->l3_raw_hash);
    const func_rc_e rc = follow_leaf(chain, which);
    // Success, drops and disposals go back unchanged; only a punt needs more work. The headers are
    // put back first, because end_x walks the chain a second time after it has moved the packet to
    // its next segment.
    if (rc != RC_PKT_PUNT) return rc;
    srv6_ing_restore_pkt_state_punt(env);
    return l3_ing_process_punt_drop(chain, rc);
}
// The template is only declared in the header, so these two instantiations are what other sources
// link against.
template func_rc_e l3_ing_process_ip_fwd_chain_srv6(env_t, ipv4_hdr_st&, srv6_chain);
template func_rc_e l3_ing_process_ip_fwd_chain_srv6(env_t, ipv6_hdr_st&, srv6_chain);

}  // namespace fwd
