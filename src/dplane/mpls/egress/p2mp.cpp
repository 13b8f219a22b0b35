/*
 * Forwards labelled packets down a multicast tree, and delivers them as IP where there are local
 * receivers. `mpls_egr_p2mp` checks the label's leaf, hands the packet to replication for the
 * branches, and then serves the local receivers from the original. For one copy, `forward` finds
 * the branch by label and copy number, follows it to a next hop, rewrites the stack and runs the
 * tail steps. The copies share `env` with the original, so whatever is needed after replication
 * has to be kept in locals.
 */
#include "dplane/mpls/egress/p2mp.h"

#include "dplane/entries.h"
#include "dplane/ip/ingress/route.h"
#include "dplane/mpls/egress/second_half.h"
#include "dplane/mpls/egress/stack.h"
#include "dplane/punt/ip.h"
#include "lookup/hash/search.h"
#include "npu/tail.h"

namespace fwd {

namespace {

using tree_f = struct label_leaf_f::p2mp;
using ole_f = p2mp_ole_st;

// The label stack starts right behind this header, both in the packet that arrives and in a
// `p2mp_copies` copy.
constexpr u32 tree_header_length = fab_f::mc::layout.length;

// ---- One branch

// A branch that is reached over a recursive route may need a label of its own below the transport's.
func_rc_e insert_selected_label(egr_stack& stack) {
    const env_t env = stack.env;
    const mpls_label_st selected = env->rldi[rldi_f::selected_label];
    // The bottom-of-stack bit in the table's label serves here as a mark that there is a label to
    // insert.
    if (env->rldi[rldi_f::ext_lspa_ptr_valid] || !selected[mpls_label_st::eos]) return RC_SUCCESS;
    if (make_room_for_labels(env, start_of(*stack.top), label_length)) return RC_PKT_DISPOSED;

    // The top entry is copied one place further to the front, and its old place takes the selected
    // label. That place keeps its bottom bit and TTL, so only the new top has to have the bit
    // cleared. A stack of A alone becomes A above the selected label, and a length of 104 becomes
    // 108.
    mpls_hdr_st& inner = *stack.top--;
    *stack.top = inner;
    stack.top->set_eos(false);
    inner.set_label(selected[mpls_label_st::label]);
    inner.set_exp(env->internal_qos_info.info16.qos_exp);
    stack.length += label_length;
    stack.set_frame_length();
    return RC_SUCCESS;
}

func_rc_e walk_branch(egr_stack& stack, const p2mp_ole_st& branch) {
    const env_t env = stack.env;
    // With `p2mp_imp_null` the entry after the normal one is used for a packet whose only label is
    // the tree's: pointer 40 becomes 41. A recursive branch replaces this value below.
    u32 nrldi_ptr = branch[ole_f::nrldi_ptr] + (branch[ole_f::p2mp_imp_null] && stack.top->eos());
    u8 paths = 1;
    if (branch[ole_f::rldi_ole]) {
        // Counted before a label is inserted, so the statistics show the length without it.
        count_pair(env, branch[ole_f::lsp_stats_ptr], stack.length);
        env->flags.rldi_valid = true;
        if (!read_entry<R_LDI_STR>(branch[ole_f::rldi_ptr], env->rldi)) return drop_invalid_entry(env);
        if (insert_selected_label(stack)) return RC_PKT_DISPOSED;
        nrldi_ptr = env->rldi[rldi_f::ldi_ptr];
        paths = env->rldi[rldi_f::ldi_num_paths];
    }
    // The start is taken from `stack.top` only now, because an inserted label has moved it.
    return l3_egr_follow_next_hops({env, egr_pass::p2mp, start_of(*stack.top), received_fabric_header(env)},
                                   nrldi_ptr, paths);
}

void rep_fwd_p2mp(env_t env, egr_pass pass, mpls_hdr_st& label, u32 feature_key, u16 copy_num) {
    using key_f = p2mp_ole_key_st;
    egr_stack stack{env, &label, u32(env->length_from(start_of(label)))};
    plat_fab_hdr_init_internal_qos_egr(env, received_fabric_header(env));
    env->network_start = start_of(label);
    env->mpls.lookup_label = label;
    env->flags.use_ps_raw_hash = env->flags.is_replica = true;
    stack.set_frame_length();

    // Replication numbers the copies, and the table holds one branch for each pair of label and
    // number.
    const p2mp_ole_st* const branch =
        hash_find<P2MP_MPLS_OLE_STR>(key_f{}.set(key_f::label, feature_key).set(key_f::copy_num, copy_num));
    if (!branch) return void(drop_packet(env, counter::p2mp_dropped_due_to_no_oles));
    // The branch brings its own hash, which takes the place of one worked out from the packet.
    env->l3_raw_hash = (*branch)[ole_f::raw_hash];
    if ((*branch)[ole_f::p2mp_backup_drop])
        return void(drop_packet(env, counter::p2mp_dropped_backup_replication_packet));
    if (walk_branch(stack, *branch) == RC_PKT_DISPOSED) return;

    // The order decides the case. A plain swap changes the label in place and keeps its bottom bit
    // and TTL. Failing that, a set of labels is imposed with the top entry's TTL. With no outgoing
    // label at all, a bottom label means that the packet leaves as IP, and any other label is
    // popped.
    if (env->nrldi[nrldi_f::label_1_valid] && !env->flags.mpls_stack_exists) {
        stack.top->set_label(env->nrldi[nrldi_f::output_label][mpls_label_st::label]);
        stack.top->set_exp(env->internal_qos_info.info16.qos_exp);
    } else if (env->flags.mpls_label_exist) {
        if (mpls_egr_impose_process(stack, stack.top->ttl())) return;
    } else if (stack.top->eos()) {
        env->vrf_id = 0;
        // The IP path sends the packet itself, so `mpls_egr_part2` must not run after it.
        return mpls_to_ip_egr(stack, false);
    } else if (stack.pop()) {
        return;
    }
    mpls_egr_part2(env, pass, *stack.top, stack.length);
}

// ---- Local receivers

// An IPv6 packet that has run out is left to the thresholds of its outgoing interfaces.
template <class Header>
func_rc_e mpls_to_ip_ttl_prop(env_t env, mpls_hdr_st label, Header& ip) {
    // Has to come before the TTL is changed below.
    save_arrival_ttl(env, ip);
    if (!family_of<Header>::is_v6 && ip.ttl < 2) return punt_process_ip_egr(env, ip, egr_punt::ttl_one);
    // The test matters for IPv6, which can get here with 0: decrementing that would wrap to 255.
    if (ip.ttl) ip.decrement_ttl();
    // The label can only lower the TTL. An IP TTL of 64 becomes 63; a label TTL of 60 then makes
    // it 60, while one of 200 leaves 63.
    if (env->global_uidb_reg.mpls_ttl_propagate && label.ttl() < ip.ttl) ip.set_ttl(label.ttl());
    return RC_SUCCESS;
}

// At the head of the tree the packet has been routed already, and comes from no tunnel.
template <class Family>
void deliver_locally(env_t env, mpls_hdr_st& label, u32 offset) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    const bool is_p2mp_encap = fab[fab_f::mc::encap];
    // The IP header is sought behind the label and `offset`; a packet too short to hold one is
    // dropped.
    auto* const ip = header_in<typename Family::header>(env->bytes_from(start_of(label) + offset));
    if (!ip) return void(drop_packet(env, counter::lsm_decap_sanity_failed));
    if (!is_p2mp_encap && mpls_to_ip_ttl_prop(env, label, *ip)) return;
    ipmc_egr_part1<Family>(env, fab[fab_f::mc::vrf2], DECAP_VRF,
                           is_p2mp_encap ? ipmc_egr_type_e::reg : ipmc_egr_type_e::decap);
}

void process_ip_lookup(env_t env, mpls_hdr_st& label, u32 stats_ptr) {
    const tree_payload payload = find_tree_payload(env, label, counter::mpls_egress_invalid_label);
    // An offset of 0 means that no payload was found, and nothing is delivered.
    if (!payload.offset) return;
    env->ipmc_rep_data.decap_size = payload.offset;
    count_pair(env, stats_ptr, env->length_from(start_of(label)));
    // Any version other than 4 is handled as IPv6.
    payload.ip_version == 4 ? deliver_locally<ipv4_family>(env, label, payload.offset)
                            : deliver_locally<ipv6_family>(env, label, payload.offset);
}

bool is_mldp_encap(const fabric_hdr_st& fab) { return fab[fab_f::mc::encap] && !fab[fab_f::mc::p2mp]; }

}  // namespace

void p2mp_copies::forward(env_t env, u32 label, u16 copy) const {
    rep_fwd_p2mp(env, egr_pass::p2mp, header_at<mpls_hdr_st>(env->pkt_start + tree_header_length), label,
                 copy);
    // Each copy is a transmission of its own, so the armed tail steps run here, before the next
    // copy uses `env`.
    do_tail_processing(env, pipeline::p2mp_egr);
}

void p2mp_vpls_copies::forward(env_t env, u32 label, u16 copy) const {
    env->l2_start = env->pkt_start + fab_f::l2::layout.length;
    // A flooded frame has no label entry of its own in front, so the last 4 bytes before it serve
    // as one. The label and EXP found there are kept; the bottom bit and TTL are set anew.
    mpls_hdr_st& own = header_at<mpls_hdr_st>(env->l2_start - label_length);
    own = mpls_hdr_st::make(own.label(), own.exp(), true, pw_label_ttl);
    env->input_ifh = 0;
    env->flags.l2_flood = true;
    rep_fwd_p2mp(env, egr_pass::p2mp_vpls, own, label, copy);
    do_tail_processing(env, pipeline::p2mp_egr);
}

void mpls_egr_p2mp(env_t env) {
    // Has to come before the packet is worked on, as the copies are made from it.
    keep_packet_for_copies(env);
    env->network_start = env->pkt_start + tree_header_length;
    mpls_hdr_st* const label = label_at(env, env->network_start);
    if (!label || label->label() <= MPLS_MAX_RESERVED_LABEL)
        return void(drop_packet(env, counter::mpls_egress_invalid_label));

    env->flags.use_ps_raw_hash = true;
    read_label_leaf(env, *label);
    const label_ufib_leaf_fields_st leaf = env->label_leaf;  // a copy may follow another
    // The fields of `tree_f` have a meaning only in a leaf of this kind, so this is tested before
    // they are read.
    if (!leaf[label_leaf_f::p2mp]) return void(drop_packet(env, counter::mpls_egress_invalid_leaf));
    if (leaf[tree_f::mldp_egr_drop])
        return void(drop_packet(env, counter::lsm_dropped_due_to_egress_drop_flag_on_label));

    // A packet that mLDP encapsulated on this router is not looked up again for local receivers.
    const bool looked_up = leaf[tree_f::p2mp_ip_lookup] && !is_mldp_encap(received_fabric_header(env));
    if (leaf[tree_f::per_lc_receivers])
        multi_packet_replication(env, p2mp_copies{is_rerouted(leaf[tree_f::fab_info])},
                                 leaf[tree_f::rep_node_ndx]);
    else if (looked_up)
        count(env, counter::p2mp_egr_no_mpls_receivers_on_label_for_the_lc);
    else  // nothing is sent: the packet ends here
        count_drop(env, counter::p2mp_egr_no_mpls_receivers_on_label_for_the_lc);
    // Comes after replication, since local delivery changes the IP header in the packet. The
    // statistics pointer is taken from the local leaf for the same reason as the other fields.
    if (looked_up) process_ip_lookup(env, *label, leaf[label_leaf_f::stats_ptr]);
}

}  // namespace fwd
