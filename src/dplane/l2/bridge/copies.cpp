/*
 * Turns a frame from the fabric into copies for the ports of a bridge domain or the receivers of a
 * multicast route. vpls_egr_fld and l2mc_egr find out where to replicate and start
 * multi_packet_replication with a copy type, whose `forward` looks up one target by the copy's
 * number and sends or drops that copy. A frame may go to local targets and along a tree as well,
 * so a miss in one branch is counted without stopping the other. The frame they started from is
 * ended after the copying, and flags in `env` tell later steps that they handle a copy.
 */
#include "dplane/l2/bridge/copies.h"

#include "dplane/entries.h"
#include "dplane/gre/gre.h"
#include "dplane/l2/bridge/bridge.h"
#include "dplane/l2/bridge/learning.h"
#include "dplane/l2/bridge/tree.h"
#include "dplane/l2/circuit/egress.h"
#include "dplane/mpls/egress/p2mp.h"
#include "dplane/mpls/pseudowire/replica.h"
#include "dplane/replication/route_search.h"
#include "npu/tail.h"

namespace fwd {

namespace {

using f = fab_f::l2;

// A copy cannot wait for a further pass.
void finish_copy(env_t env, pipeline which) {
    do_tail_processing(env, which);
    // The GRE encapsulation is therefore done at once, within the replication that is in progress.
    if (env->flags.do_multipass && env->flags.inline_rep_in_progress) gre_encap_copy_egr(env);
}

// Null, and counted, if the header's label names no tree.
const label_ufib_leaf_fields_st* tree_of_frame(env_t env) {
    // The header carries the tree's label within a whole MPLS word, from which the search takes
    // just the label field.
    const auto word = mpls_label_st{}.set(mpls_label_st::word, received_fabric_header(env)[f::lsm_label]);
    const label_ufib_leaf_fields_st* const tree = find_flood_tree(word[mpls_label_st::label]);
    if (!tree) count_drop(env, counter::mpls_egress_invalid_label);
    return tree;
}

void replicate_along(env_t env, const label_ufib_leaf_fields_st& tree) {
    multi_packet_replication(env, p2mp_vpls_copies{rerouted_cards(tree)}, tree[flood_tree_f::rep_node_ndx]);
}

// A frame that is itself a routed packet's copy ends with that packet.
void end_replicated_frame(env_t env) {
    if (!env->flags.ipmc_special_ole) drop_packet_no_counter_mcast(env);
}

void send_to_member(env_t env, l2_exit exit, u32 raw_xid, const bridge_domain_member_st* member) {
    env->flags.l2_flood = true;
    env->input_ifh = 0;
    // A flood must not go back to the port it came from. The dropped copy still runs through
    // finish_copy, as a sent one does.
    if (raw_xid == received_fabric_header(env)[f::sxid])
        drop_packet(env, counter::l2_egress_flood_reflection_filter);
    else
        send_to_bridge_port(env, exit, raw_xid, member);
    finish_copy(env, pipeline::vpls_egr);
}

// ---- Floods

// Another card has flooded to an address that was seen here not long ago: all are told.
void answer_needless_flood(env_t env, const bridge_domain_ext_results_st& domain) {
    const l2_ufib_key_st key =
        mac_key(received_fabric_header(env)[f::bd_id], header_at<ether_hdr>(env->l2_start).dst);
    const std::optional<l2_ufib_st> entry = mac_search(key).finish();
    if (!entry || (*entry)[mac_f::static_mac]) return;
    xid_result_st port;
    read_xid((*entry)[mac_f::xid], port);
    // The address counts as one of ours if its entry says so, or if it lies behind a pseudowire
    // without local replication.
    const bool local = (*entry)[mac_f::local] || (port[xid_f::pw] && !port[xid_f::local_replication]);
    // Both generations must still match, or the entry is from before a flush. It must also be no
    // older than half the ageing time: with a `full_age` of 10, age 5 is answered and age 6 is
    // not.
    if (!local || (*entry)[mac_f::bd_learn_key] != domain[bd_ext_f::bd_learn_key] ||
        (*entry)[mac_f::xid_learn_key] != port[xid_f::learn_key] ||
        age_of(*entry) > domain[bd_ext_f::full_age] / 2)
        return;

    const bool was_kept = env->flags.keep_gpm;
    // Set just for the notice, since the frame is still to be flooded after it; the caller's own
    // setting is then restored.
    env->flags.keep_gpm = true;
    ing_send_mac_notify(env, mac_news::reverse, key, *entry);
    env->flags.keep_gpm = was_kept;
}

void flood_to_members(env_t env, const bridge_domain_ext_results_st& domain) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    const bool along_tree = fab[f::subtype] == f::tree;
    // The drop is for frames without a tree; one that has a tree goes on, as the tree may still
    // take it.
    if (fab[f::shg] == 2 && domain[bd_ext_f::shg2_only] && !along_tree)
        return void(drop_packet(env, counter::l2_egress_final_member_list_empty_drop));

    // A root of zero means that there is no replication list. That is counted as a miss only for a
    // frame without a tree.
    if (const u32 root = domain[bd_ext_f::rep_root_shg0])
        multi_packet_replication(env, flood_copies{}, root);
    else if (!along_tree)
        count(env, counter::l2_egress_flood_replication_node_miss);

    if (const label_ufib_leaf_fields_st* const tree = along_tree ? tree_of_frame(env) : nullptr) {
        if ((*tree)[flood_tree_f::rep_node_ndx])
            replicate_along(env, *tree);
        else
            count(env, counter::l2_egress_p2mp_replication_node_miss);
    }
    end_replicated_frame(env);
}

// ---- Groups

enum route_pair_e : u32 { ROUTE_AT_EGRESS = 1, ROUTE_WITHOUT_RECEIVERS = 3 };
// These are added to a receiver's `base_stats_ptr`, while the offsets above are added to that of
// the route.
enum copy_pair_e : u32 { COPY_SENT = 0, COPY_DROPPED = 2 };

// Traffic for the multicast routers has a route of its own.
template <class Family>
const l2mc_route_st* find_route(const fabric_hdr_st& fab, const typename Family::header& ip) {
    return l2mc_route_search<Family>(ip.src, fab[f::mrouter] ? Family::multicast_routers_group : ip.dst,
                                     fab[f::bd_id]);
}

template <class Family>
void replicate_to_group(env_t env, const l2mc_route_st& route) {
    using route_f = l2mc_route_st;
    fabric_hdr_st& fab = received_fabric_header(env);
    const u32 length = env->l2_frame_len;
    // This changes the received header itself, so it has to come before any replication: a copy
    // may take its hash from there, as replicate_out_of_head_end does.
    if (route[route_f::use_route_hash])
        fab.set(fab_f::rbh, route[route_f::route_hash]).set(f::raw_hash, route[route_f::route_hash]);

    count_pair(env, route[route_f::base_stats_ptr] + ROUTE_AT_EGRESS, length);
    if (route[route_f::per_lc_receivers]) {
        multi_packet_replication(env, group_copies<Family>{}, route[route_f::rep_ptr]);
    } else {
        // There is no return after this, because an IPv4 frame without receivers here may still go
        // along its tree.
        count_pair(env, route[route_f::base_stats_ptr] + ROUTE_WITHOUT_RECEIVERS, length);
        count_drop(env, Family::l2_multicast_egress_repnode_not_allocated);
    }

    const bool along_tree =
        !Family::is_v6 && (fab[f::subtype] == f::tree || fab[f::subtype] == f::group_and_tree);
    if (const label_ufib_leaf_fields_st* const tree = along_tree ? tree_of_frame(env) : nullptr) {
        if ((*tree)[flood_tree_f::per_lc_receivers])
            replicate_along(env, *tree);
        else
            count_drop(env, counter::l2mc_vpls_lsm_egr_repnode_not_allocated);
    }
}

void replicate_out_of_head_end(env_t env) {
    using port_f = struct xid_f::info::pwhe;
    const xid_result_st& port = env->dst_xid;
    const fabric_hdr_st& fab = received_fabric_header(env);
    env->flags.use_ps_raw_hash = true;
    // The port's own hash is packed from four parts, with `hash_ext` on top: 1, 2, 3 and 4 give
    // 0x01020304. The cast keeps the shift by 24 unsigned. Without `lb_hash_sel` the hash that
    // came with the frame is used.
    env->l3_raw_hash = port[xid_f::lb_hash_sel]
                           ? u32(port[port_f::hash_ext]) << 24 | port[port_f::rldih] << 16 |
                                 port[port_f::l3_raw_hash] << 8 | port[port_f::lag_raw_hash]
                           : fab[f::raw_hash];
    mpls_egr_pwhe_replica(
        env, {env->l2_start, env->l2_frame_len, port[port_f::vc_label], port[xid_f::cw] != 0, fab},
        label_ufib_leaf_index(port[port_f::vc_ll][mpls_label_st::label], false));
}

void send_to_receiver(env_t env, const l2mc_ol_entry_st& receiver) {
    const u32 raw_dxid = receiver[l2mc_ol_entry_st::xid], pairs = receiver[l2mc_ol_entry_st::base_stats_ptr];
    const xid_result_st& port = env->dst_xid;
    std::optional<counter> refusal;
    // This fills `dst_xid`, to which `port` refers, so the tests after it see the receiver's
    // entry. The first refusal found is the one kept, and it decides both the receiver's pair and
    // the drop counter.
    if (!read_bridge_xid(raw_dxid, env->dst_xid))
        refusal = counter::l2_egress_dest_xid_not_found_drop;
    else if (is_remote_circuit(port))
        refusal = counter::l2_egress_ac_dest_xid_not_local_drop;
    else if (port[xid_f::unbound])
        refusal = counter::l2_egress_dest_xid_unbound_drop;
    count_pair(env, pairs + (refusal ? COPY_DROPPED : COPY_SENT), env->l2_frame_len);

    if (refusal) {
        drop_packet(env, *refusal);
    } else if (port[xid_f::pw]) {
        // Traffic into a pseudowire is counted here in the port's own pair, besides the receiver's
        // pair above.
        count_pair(env, port[xid_f::info::pw::imp_pw_stats_ptr], env->l2_frame_len);
        replicate_into_pseudowire(env);
    } else if (port[xid_f::pwhe]) {
        replicate_out_of_head_end(env);
    } else {
        read_circuit(env, raw_dxid);
        // The frame goes out only if the CFM check answers that it is to be forwarded. The circuit
        // has to be read before that.
        if (check_cfm_egr_inject_other(env, env->l2_start, env->l2_hdr_len, CFM_EGR_FLOOD_COPY) ==
            CFM_EGR_RC_PKT_FWD)
            send_on_circuit(env);
    }
}

}  // namespace

void flood_copies::forward(env_t env, u32 bd_id, u16 copy) const {
    using key_f = bridge_domain_member_key_st;
    env->flags.is_replica = true;
    // Domain and copy number together name one member. A member that is not active is dropped in
    // the same way as one that is absent.
    const bridge_domain_member_st* const member =
        hash_find<L2_BRGMEM_STR>(key_f{}.set(key_f::bd_id, bd_id).set(key_f::olist_idx, copy));
    if (member && (*member)[bridge_domain_member_st::active_member])
        send_to_member(env, l2_exit::flood_copy, (*member)[bridge_domain_member_st::xid], member);
    else
        drop_packet(env, counter::l2_bd_member_not_found_or_not_active_drop);
}

void vpls_egr_fld(env_t env) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    // Such a frame is for a multicast group as well as a tree, so it needs the route lookup in
    // place of the domain's member list.
    if (fab[f::subtype] == f::group_and_tree) return l2mc_egr<ipv4_family>(env);
    if (take_up_frame(env, l2_exit::flood_copy)) return;
    bridge_domain_ext_results_st domain;
    read_entry<BD_EXT_STR>(fab[f::bd_id], domain);
    if (!domain[bd_ext_f::valid]) return void(drop_packet(env, counter::l2_bridge_domain_not_found_drop));

    // A routed packet's copy, or a frame in tail processing, gives rise to no notice.
    if (!env->flags.ipmc_special_ole && !env->flags.tail_processing) answer_needless_flood(env, domain);
    // With a single member the frame itself is sent, so there is no replication and no original to
    // end afterwards.
    if (domain[bd_ext_f::single_shg0_np])
        send_to_member(env, l2_exit::single_member, domain[bd_ext_f::single_shg0_XID], nullptr);
    else
        flood_to_members(env, domain);
}

template <class Family>
void group_copies<Family>::forward(env_t env, u32 mli, u16 copy) const {
    using key_f = l2mc_ol_entry_key_st;
    const fabric_hdr_st& fab = received_fabric_header(env);
    env->input_ifh = 0;
    // The flags are set before take_up_frame, so they hold also for a frame that it takes up and
    // that never reaches the receiver lookup below.
    env->flags.l2_flood = env->flags.is_replica = env->flags.l2mcast = true;
    env->flags.critical_priority = fab[fab_f::critical_inject];
    if (take_up_frame(env, l2_exit::multicast_copy)) return;

    const l2mc_ol_entry_st* const receiver =
        hash_find<L2MC_OL_ENTRY_STR>(key_f{}.set(key_f::mli, mli).set(key_f::copy_num, copy));
    if (!receiver)
        drop_packet(env, Family::l2_multicast_egress_olist_empty);
    else if ((*receiver)[l2mc_ol_entry_st::xid] == fab[f::sxid])
        drop_packet(env, Family::l2_multicast_egress_reflection_filter_drop);
    else
        send_to_receiver(env, *receiver);
    finish_copy(env, Family::l2_multicast_egress_pipeline);
}

template <class Family>
void l2mc_egr(env_t env) {
    if (take_up_frame(env, l2_exit::multicast_copy)) return;
    const bytes_view packet = env->bytes_from(env->network_start);
    // The result is null if too few bytes are left for the family's header, and that must be ruled
    // out before the addresses are used for the route.
    const auto* const ip = header_in<typename Family::header>(packet);
    if (!ip) return void(drop_packet(env, counter::l2_egress_invalid_header_length_drop));
    if (!Family::is_v6 && !starts_with_ipv4(packet))
        return void(drop_packet(env, counter::ipv4_header_version_is_not_4_on_egress));

    // A frame without a route is counted and ended; it does not fall back to flooding the domain.
    if (const l2mc_route_st* const route = find_route<Family>(received_fabric_header(env), *ip))
        replicate_to_group<Family>(env, *route);
    else
        count_drop(env, Family::l2_multicast_egress_route_lookup_failed);
    end_replicated_frame(env);
}

// The templates are defined in this source file, so both families must be instantiated here for
// callers elsewhere to link.
#define INSTANCES(F)                 \
    template struct group_copies<F>; \
    template void l2mc_egr<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
