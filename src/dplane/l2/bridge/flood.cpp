// A frame for many ports crosses the fabric once, to the cards that have any of them: all the ports of its
// bridge domain, or those that have joined its group.
#include "dplane/l2/bridge/bridge.h"
#include "dplane/l2/bridge/tree.h"
#include "dplane/l2/bvi/bvi.h"
#include "dplane/replication/route_search.h"
#include "npu/policer.h"

namespace fwd {

namespace {

using f = fab_f::l2;

// The pairs of a pseudowire or a VXLAN port lie at the same place of its record.
u32 source_stats(env_t env) { return env->src_xid[xid_f::info::pw::imp_pw_stats_ptr]; }

// Picks the pair by where the frame came from. Group frames from a circuit are not counted here,
// nor are frames from the BVI or injected ones. `vpls_ing_flood` calls this first, so frames it
// drops later are included.
void count_flooded(env_t env, const l2_nph_info_st& info) {
    constexpr u32 from_evpn_or_vxlan = 2, from_pw = 6;
    if (env->l2_ing_origin == l2_origin::circuit && !is_group_frame(env))
        count_pair(env, env->ing_uidb[uidb_ing_st::stats_p] + STATS_IF_LAYER2_UNK_UCAST_INPUT_CNT,
                   env->l2_frame_len);
    else if (env->l2_ing_origin == l2_origin::pseudowire)
        count_pair(env, source_stats(env) + (info.evpn_core2edge ? from_evpn_or_vxlan : from_pw),
                   env->l2_frame_len);
    else if (env->l2_ing_origin == l2_origin::vxlan)
        count_pair(env, source_stats(env) + from_evpn_or_vxlan, env->l2_frame_len);
}

// A port has a policer, and a pair for its drops, for each of broadcast, multicast and unknown unicast.
func_rc_e ing_storm_control_police(env_t env) {
    constexpr u32 one_packet = 1000, first_pair_of_others = 2;
    // Without `ext_req` the extension record is not consulted, and the frame goes unpoliced.
    if (!env->src_xid[xid_f::ext_req]) return RC_SUCCESS;
    const xid_ext_st& port = env->src_xid_ext;
    const u8 policed[] = {port[xid_ext_st::bcast_storm_en], port[xid_ext_st::mcast_storm_en],
                          port[xid_ext_st::unknown_storm_en]};
    // One index picks the enable bit, the policer and the drop pair, so all three must keep the
    // order broadcast, multicast, unknown unicast. With `bs_control_ptr` at 40, multicast uses
    // policer 41. Broadcast is tested first and wins if both flags are set.
    const u32 kind = env->flags.l2bcast ? 0 : env->flags.l2mcast ? 1 : 2;
    // A policer in kbps is charged the frame's length. Otherwise each frame costs the same: 64
    // bytes and 1500 bytes are both charged 1000.
    const u32 charge = port[xid_ext_st::bsc_kbps] ? env->l2_frame_len : one_packet;
    // The enable bit is tested first, so a kind that is not policed does not charge its policer.
    if (!policed[kind] || police_lookup<DYN_POLICER_STR>(
                              env, charge, port[xid_ext_st::bs_control_ptr] + kind) == POLICE_CONFORM)
        return RC_SUCCESS;

    const u32 pairs = env->l2_ing_origin == l2_origin::circuit
                          ? env->ing_uidb[uidb_ing_st::stats_p] + STATS_IF_STORM_DROP_INPUT_CNT
                          : source_stats(env) + first_pair_of_others;
    count_pair(env, pairs + kind, env->l2_frame_len);
    // Callers take a nonzero result to mean that the frame has been disposed of and must not be
    // touched.
    return ing_l2_if_drop_with_stats(env, counter::l2_ingress_storm_control_drop);
}

// Where on the fabric the frame goes.
struct fabric_group {
    // `fgid` is a set of cards as bits, widened by OR in the methods below. Zero means no card,
    // and both callers check for it before they send.
    u32 fgid, mgid;

    // A flood's record and a group's route each have a set of cards for the source's split-horizon group.
    template <class Record>
    static fabric_group of(env_t env, const Record& record, u32 mgid) {
        // Groups 1 and 2 have sets of their own, and any other value shares that of group 0: a
        // source in group 2 gets `fgid_shg2`, one in group 3 gets `fgid_shg0`.
        const u8 shg = env->src_xid[xid_f::shg];
        return {shg == 1   ? record[Record::fgid_shg1]
                : shg == 2 ? record[Record::fgid_shg2]
                           : record[Record::fgid_shg0],
                mgid};
    }

    void add_this_card() { fgid |= mac_notify_config()[notify_config_f::local_FGID]; }

    // Leaves the tree's label in `ext_info`, or takes `vpls_lsm` back if there is no such tree.
    void add_tree(env_t env, l2_nph_info_st& info) {
        // A frame that came along a tree has brought its label in `ext_info`; any other takes the
        // label of its bridge domain.
        if (!info.vpls_lsm_bud) info.ext_info = env->bd[bd_f::lsm_local_label];
        const label_ufib_leaf_fields_st* const leaf = find_flood_tree(info.ext_info);
        // The assignment is meant: it records whether the tree exists. If not, both group numbers
        // stay as they were and the frame goes out as one without a tree.
        if (!(info.vpls_lsm = leaf)) return;
        fgid |= rerouted_cards(*leaf) ? (*leaf)[flood_tree_f::backup_fgid] : (*leaf)[flood_tree_f::fgid];
        // Only a frame that arrived along the tree on a pseudowire goes on with the tree's own
        // `mgid` and label. Others keep the group they had, with the tree's cards added to its
        // set.
        if (!info.vpls_lsm_bud || env->l2_ing_origin != l2_origin::pseudowire) return;
        mgid = (*leaf)[flood_tree_f::mgid];
        info.ext_info = (*leaf)[flood_tree_f::igp_local_label][mpls_label_st::label];
    }
};

// Returns the header so that callers can add to it or replace fields, as `send_to_group` does with
// the type.
fabric_hdr_st& start_flood_header(env_t env, nph_type_e type, const bridged_frame& frame,
                                  fabric_group group) {
    return start_bridge_header(env, type, frame)
        .set(fab_f::multicast_flag, 1)
        .set(fab_f::multicast_group, group.mgid)
        .set(fab_f::fgid, group.fgid)
        .set(f::raw_hash, frame.hash);
}

void write_flood_header(env_t env, const bridged_frame& frame, fabric_group group) {
    const l2_nph_info_st& info = frame.info;
    // `di_extra` takes the part of the group number above 16 bits: 0x12345 gives 1, and numbers
    // below 65536 give 0.
    fabric_hdr_st& fab =
        start_flood_header(env, NPH_L2_FLOOD, frame, group).set(fab_f::di_extra, group.mgid >> 16);
    // A frame marked as both request and reply is sent as a request. The `igmp` bit is written
    // only for frames that are not DHCP.
    if (info.dhcp_req || info.dhcp_reply)
        fab.set(f::dhcp, 1).set(f::dhcp_req, info.dhcp_req).set(f::dhcp_reply, !info.dhcp_req);
    else
        fab.set(f::igmp, info.snoop_control_pkt);

    // `add_tree` may have cleared `vpls_lsm` by now, so this must be read after it. A tree takes
    // precedence over EVPN, whose fields are then left out.
    if (info.vpls_lsm) {
        fab.set(f::subtype, f::tree)
            .set(f::lsm_label, mpls_label_st::of(info.ext_info, true)[mpls_label_st::word]);
    } else if (const bool from_core = info.evpn_core2edge; from_core || env->bd[bd_f::evpn_bd]) {
        // Exactly one of `evpn_c2e` and `evpn_e2c` is set. The leaf bit and the segment describe
        // the source: from the core they came with the frame, from the edge they are in the source
        // port's record. `horizon_drop` and `replicate_to_evpn_peer` in the egress depend on them.
        fab.set(f::subtype, f::evpn)
            .set(f::native_evpn, 1)
            .set(f::from_bvi, info.evpn_from_bvi)
            .set(f::evpn_c2e, from_core)
            .set(f::evpn_e2c, !from_core)
            .set(f::flood_evpn_mc_label, from_core && info.evpn_mcast_label)
            .set(f::etree_leaf, from_core ? info.evpn_etree_leaf : env->src_xid[xid_f::etree_leaf])
            .set(f::evpn_esi, from_core ? info.ext_info : env->src_xid[xid_f::esi]);
    }
}

// The BVI and the VXLAN tunnels get their copies in further passes. Unknown unicast is not for the router.
void ask_for_further_passes(env_t env, const bridged_frame& frame) {
    const l2_origin origin = env->l2_ing_origin;
    // A frame from the BVI does not go back to it, and an injected one goes there only if the
    // injector asked.
    const bool bvi_copy = env->bd[bd_f::bvi] && is_group_frame(env) && origin != l2_origin::bvi &&
                          (origin != l2_origin::bridge_inject || env->inject_flags.pkt_inject_fwd_to_bvi);
    // A frame from a tunnel returns to the tunnels only where the domain stitches them.
    const bool tunnels = env->bd[bd_f::vni] && (origin != l2_origin::vxlan || env->bd[bd_f::vni_stitching]);
    // A true result ends the function before the BVI's own request below, which is why `bvi_copy`
    // is handed over.
    if (tunnels && flood_to_vxlan(env, frame, bvi_copy)) return;
    if (env->bd[bd_f::pw_over_bvi] && origin != l2_origin::vxlan && origin != l2_origin::bvi)
        bvi_l2_flood_pwoirb_first_pass_processing(env, frame.bd_id, frame.raw_sxid, frame.hash, bvi_copy);
    else if (bvi_copy)
        bvi_l2_l3_first_pass_processing(env, env->bd[bd_f::bvi_uidb_index], false, frame.hash);
}

// `RC_SUCCESS` means that snooping is off for this family and `bridge` is to flood the frame. Each
// other way out has to return nonzero, or the frame would be flooded as well.
template <class Family>
func_rc_e send_to_group(env_t env, bridged_frame& frame) {
    using route_f = l2mc_route_st;
    const auto drop = [&](counter v4, counter v6) {
        return ing_l2_if_drop_with_stats(env, by_family<Family>(v4, v6));
    };
    const auto& ip = header_at<typename Family::header>(env->network_start);  // snooping has seen it whole
    if (!env->bd[Family::snooping_enabled]) return RC_SUCCESS;
    const l2mc_route_st* const found = l2mc_route_search<Family>(ip.src, ip.dst, frame.bd_id);
    if (!found)
        return drop(counter::l2_v4_multicast_ingress_route_lookup_failed,
                    counter::l2_v6_multicast_ingress_route_lookup_failed);
    // Policed after the search, so a frame without a route is not charged to the policer, and
    // before the route's count, which leaves out policed drops.
    if (ing_storm_control_police(env)) return RC_PKT_DISPOSED;

    const l2mc_route_st& route = *found;
    count_pair(env, route[route_f::base_stats_ptr], env->l2_frame_len);
    // Changes the caller's frame too, so the route's hash is the one written to the fabric header.
    if (route[route_f::use_route_hash]) frame.hash = route[route_f::route_hash];
    fabric_group group = fabric_group::of(env, route, route[route_f::mgid]);
    // The comparison keeps the frame from being brought back to this card merely for the port it
    // came from.
    if (env->src_xid[xid_f::shg] == 0 && route[route_f::single_shg0_lc] &&
        route[route_f::single_shg0_xid] != frame.raw_sxid)
        group.add_this_card();
    if (frame.info.vpls_lsm) group.add_tree(env, frame.info);
    // Tested only now because this card or the tree may be the sole contributor to the set.
    if (!group.fgid)
        return drop(counter::l2_v4_multicast_ingress_null_fgid_drop,
                    counter::l2_v6_multicast_ingress_null_fgid_drop);

    fabric_hdr_st& fab = start_flood_header(env, Family::nph_l2_multicast, frame, group);
    // With a tree the frame travels as a flood, and the subtype tells that it is for a group as
    // well.
    if (frame.info.vpls_lsm)
        fab.set(fab_f::nph_type, NPH_L2_FLOOD)
            .set(f::subtype, f::group_and_tree)
            .set(f::lsm_label, mpls_label_st::of(frame.info.ext_info, true)[mpls_label_st::word]);
    return send_l2_frame(env);
}

}  // namespace

// The frame is taken by value, so what is changed in it here does not reach the caller.
void vpls_ing_flood(env_t env, bridged_frame frame) {
    count_flooded(env, frame.info);
    bridge_domain_ext_results_st domain;
    read_entry<BD_EXT_STR>(frame.bd_id, domain);
    if (!domain[bd_ext_f::valid])
        return void(ing_l2_if_drop_with_stats(env, counter::l2_bridge_domain_not_found_drop));
    // A port can refuse group frames and unknown unicast separately; both bits lie in the
    // extension record, hence the test of `ext_req` first.
    if (const xid_ext_st& port = env->src_xid_ext;
        env->src_xid[xid_f::ext_req] &&
        (is_group_frame(env) ? port[xid_ext_st::mcast_fb] : port[xid_ext_st::unknown_unicast_fb]))
        return void(ing_l2_if_drop_with_stats(env, counter::l2_ingress_flood_block_drop));
    if (ing_storm_control_police(env)) return;

    fabric_group group = fabric_group::of(env, domain, domain[bd_ext_f::mgid_index]);
    if (env->src_xid[xid_f::local_replication] && !domain[bd_ext_f::no_members_lc]) group.add_this_card();
    // Must precede the test below: an injected IGMP frame is kept off the tree.
    if (env->inject_flags.pkt_l2snoop && env->inject_flags.pkt_l2snoop_igmp) frame.info.vpls_lsm = false;
    if (frame.info.vpls_lsm) {
        count(env, counter::l2_ingress_lsm);
        group.add_tree(env, frame.info);
    }
    // Asked for ahead of the fabric copy, while the frame is still at hand. It happens even if no
    // card turns out to need the frame.
    ask_for_further_passes(env, frame);

    if (group.fgid) {
        write_flood_header(env, frame, group);
        send_l2_frame(env);
    } else if (env->flags.skip_xmit) {
        // With `skip_xmit` set, an empty set of cards is no loss: it has a counter of its own and
        // the frame is not dropped here.
        count(env, counter::l2_ingress_flood_null_fgid_filter);
    } else {
        ing_l2_if_drop_with_stats(env, counter::l2_ingress_flood_null_fgid_drop);
    }
}

// IPv6 groups do not use the tree. The flag is cleared in the caller's frame, so it stays off if
// `bridge` goes on to flood. Anything not marked as IPv6 must begin as IPv4 or is dropped.
func_rc_e vpls_ing_l2mcast(env_t env, bridged_frame& frame) {
    if (env->flags.l3_type == bufhdr_l3_type_ipv6_e) {
        frame.info.vpls_lsm = false;
        return send_to_group<ipv6_family>(env, frame);
    }
    if (starts_with_ipv4(env->bytes_from(env->network_start))) return send_to_group<ipv4_family>(env, frame);
    return ing_l2_if_drop_with_stats(env, counter::ipv4_header_version_is_not_4_on_ingress);
}

}  // namespace fwd
