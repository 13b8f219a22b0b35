// The bridging step: learn from the source, and find the destination.
#include "dplane/entries.h"
#include "dplane/l2/bridge/known.h"
#include "dplane/l2/bvi/bvi.h"
#include "dplane/mpls/pseudowire/imposition.h"
#include "npu/tail.h"
#include "wire/l2_protocols.h"

namespace fwd {

namespace {

// Hands the drop's code back, so `check_source` can return it and make `bridge` stop.
FWD_INLINE func_rc_e drop(env_t env, counter why) { return ing_l2_if_drop_with_stats(env, why); }

// A port that is not bound lets in only the control plane's CFM, and of that no ring protection.
FWD_COLD bool passes_unbound_port(env_t env) {
    if (env->l2_ing_origin != l2_origin::bridge_inject) return false;
    // A length of zero means that the header has not been measured, and the tags are walked below.
    // Lengths 1 to 13 cannot hold an Ethernet header and are refused.
    if (env->l2_hdr_len != 0 && env->l2_hdr_len < sizeof(ether_hdr)) {
        count(env, counter::l2_invalid_header_length);
        return false;
    }
    // The type is the last two bytes of a measured header: with one VLAN tag it is 18 bytes long,
    // and the type is at offset 16.
    const u16 type = env->l2_hdr_len ? load_be<u16>(env->pkt_start + env->l2_hdr_len - sizeof(be16))
                                     : walk_vlan_tags(env->bytes_from(env->pkt_start), max_circuit_tags).type;
    return type == ETHERTYPE_CFM && header_at<ether_hdr>(env->pkt_start).dst != r_aps_mac;
}

// Circuits are snooped if their configuration says so and pseudowires in any case; other origins
// are not.
FWD_INLINE bool is_snooped(env_t env) {
    if (env->l2_ing_origin == l2_origin::circuit) return snoops(env->ing_uidb);
    return env->l2_ing_origin == l2_origin::pseudowire;
}

// ---- The source

FWD_INLINE func_rc_e check_source(env_t env, const bridged_frame& frame, mac_search& search) {
    // Any result but `RC_SUCCESS` ends the bridging step. The group test comes first, so it holds
    // for frames from the BVI too, which then skip the search and learning.
    const ether_hdr& eth = header_at<ether_hdr>(env->pkt_start);
    if (is_group_mac(eth.src)) [[unlikely]]
        return drop(env, counter::l2_ingress_multicast_source_mac_drop);
    if (env->l2_ing_origin == l2_origin::bvi) return RC_SUCCESS;

    const std::optional<l2_ufib_st> known = search.finish();
    // A source can be refused with or without an entry, and the counter tells which: a filter if
    // there is one, a reflection if not.
    if (is_refused_source(eth, known)) [[unlikely]]
        return drop(env,
                    known ? counter::l2_ingress_source_mac_filter_drop : counter::l2_ingress_reflection_drop);
    if (!asks_to_learn(known, frame.raw_sxid, env->bd, env->src_xid)) [[likely]]
        return RC_SUCCESS;
    return consider_source(env, frame.bd_id, frame.raw_sxid, known);
}

// ---- A known destination, whose port is `dst_xid`

FWD_COLD void vpls_ing_bvi(env_t env, const l2_ufib_st& entry, u32 hash) {
    // An injected frame reaches the BVI only if it asks to. One that came from the BVI is not
    // returned to it.
    if (env->l2_ing_origin == l2_origin::bridge_inject && !env->inject_flags.pkt_inject_fwd_to_bvi)
        drop_packet(env, counter::l2_bvi_inject_unicast_drop);
    else if (env->l2_ing_origin == l2_origin::bvi)
        drop_packet(env, counter::l2_bvi_unicast_reflection_filter_drop);
    else
        bvi_l2_l3_first_pass_processing(env, entry[mac_f::uidb_index], true, hash);
}

// Expects `forward_known` to have read the pseudowire into `dst_xid`.
void send_into_pseudowire(env_t env, const bridged_frame& frame, const l2_ufib_st& entry) {
    using evpn_f = struct mac_f::service;
    const xid_result_st& pw = env->dst_xid;
    const bool evpn = entry[mac_f::evpn_rmt_mac];
    // Leaf to leaf is barred. The far end is a leaf if the wire is one or, for an EVPN address, if
    // its own entry says so.
    if (env->src_xid[xid_f::etree_leaf] && (pw[xid_f::etree_leaf] || (evpn && entry[mac_f::etree_leaf])))
        return void(drop(env, counter::l2_ingress_etree_leaf_drop));
    // The DHCP marks are worked out only for injected frames bound for an untrusted wire.
    if (env->l2_ing_origin == l2_origin::bridge_inject && !pw[xid_f::pw_dhcp_snoop_trusted_bit] &&
        dhcp_marks(env).dhcp_req)
        return void(drop(env, counter::untrusted_l2_ingress_packet));

    const u32 hash = prepare_pseudowire(env, pw, frame.hash);
    // An EVPN address brings its own paths and label in its entry; any other uses those of the
    // wire.
    const pw_route route =
        evpn ? pw_route{entry[evpn_f::evpn_ldi_ptr], entry[evpn_f::evpn_label]} : pw_route::of(pw);
    transmit_st labelled{{}, {}, env->pkt_start, env->l2_frame_len};
    const func_rc_e rc =
        evpn && entry[mac_f::evpn_multi_home]
            ? mpls_ing_evpn_mh(env, pw, entry[evpn_f::int_label_key], labelled, hash, frame.hash)
            : mpls_ing_pw(env, pw_sender::bridge, pw, route, labelled, hash, frame.hash);
    // Any other code means that there is nothing left to transmit here.
    if (rc == RC_SUCCESS) transmit(env, labelled, DISP_TO_FAB);
}

// `bundle_member` is 0 when the port is no bundle. The learn key goes along so that the egress can
// tell whether its port was flushed after the address was learnt, and ask for the entry to be
// removed.
FWD_INLINE void send_unicast(env_t env, const bridged_frame& frame, const l2_ufib_st& entry,
                             u8 bundle_member) {
    using f = fab_f::l2;
    const l2_nph_info_st& info = frame.info;
    const u32 raw_dxid = entry[mac_f::xid];
    fabric_hdr_st& fab = start_bridge_header(env, NPH_L2_UNICAST, frame)
                             .set(f::dxid, raw_dxid)
                             .set(f::lagm, bundle_member)
                             .set(f::xid_learn_key, sent_learn_key(raw_dxid, entry));
    if (info.evpn_core2edge)
        fab.set(f::evpn_mc_label, info.evpn_mcast_label).set(f::skip_bh_detect, entry[mac_f::hybrid_mac]);
    if (info.dhcp_req || info.dhcp_reply)
        fab.set(f::dhcp, 1).set(f::dhcp_req, info.dhcp_req).set(f::dhcp_reply, !info.dhcp_req);
    // Without a head end, a domain number that does not fit 16 bits is marked by the subtype:
    // 65535 is not marked, 65536 is.
    if (info.pwhe_l2)
        fab.set(f::subtype, f::head_end).set(f::egr_np_port, info.ext_info);
    else if (frame.bd_id > UINT16_MAX)
        fab.set(f::subtype, f::large_domain);
    send_l2_frame(env);
}

FWD_INLINE void forward_known(env_t env, const bridged_frame& frame, const l2_ufib_st& entry) {
    // Tested before the entry's `xid` is read as a bridge port, since this way uses the entry's
    // `uidb_index` instead.
    if (entry[mac_f::bvi]) return vpls_ing_bvi(env, entry, frame.hash);
    if (entry[mac_f::filter]) [[unlikely]]
        return void(drop(env, counter::l2_ingress_dest_mac_filter_drop));
    const xid_result_st& port = env->dst_xid;
    // The read must stay on the left: `is_outdated` looks at the port that it fills. A missing
    // port or a stale entry is treated as an unknown address, so the frame is flooded and not
    // lost.
    if (!read_bridge_xid(entry[mac_f::xid], env->dst_xid) ||
        is_outdated(entry, frame.raw_sxid, env->bd, port)) [[unlikely]]
        return vpls_ing_flood(env, frame);
    if (const std::optional<counter> why =
            horizon_drop(env->src_xid, port, frame.info, frame.raw_sxid, entry[mac_f::xid])) [[unlikely]]
        return void(drop(env, *why));

    switch (way_to(entry, port)) {
    case known_way::fabric: return send_unicast(env, frame, entry, 0);
    case known_way::pseudowire: return send_into_pseudowire(env, frame, entry);
    case known_way::bundle:
        // If no member can be chosen, nothing is sent.
        if (const std::optional<u8> member = choose_bundle_member(env, port, frame.hash))
            send_unicast(env, frame, entry, *member);
        return;
    case known_way::vxlan: return bridge_to_vxlan(env, frame, entry);
    }
}

// ---- The step

FWD_INLINE void bridge(env_t env, bridged_frame& frame) {
    // Both searches are started before the domain is read and finished only where their results
    // are needed, the source's in `check_source` and the destination's just before forwarding, so
    // their memory accesses can overlap with the work between.
    const ether_hdr& eth = header_at<ether_hdr>(env->pkt_start);
    mac_search source = search_for(env, frame.bd_id, eth.src, &vek_vnet_buffer_st::src_mac_entry);
    mac_search destination = search_for(env, frame.bd_id, eth.dst, &vek_vnet_buffer_st::dst_mac_entry);
    const xid_result_st& port = env->src_xid;
    read_entry<BD_STR>(frame.bd_id, env->bd);
    if (port[xid_f::unbound] && !passes_unbound_port(env)) [[unlikely]]
        return void(drop(env, counter::l2_ingress_source_xid_unbound_drop));
    if (!env->bd[bd_f::valid]) [[unlikely]]
        return void(drop(env, counter::l2_bridge_domain_not_found_drop));

    // Adds the domain's setting to what came with the frame; a flag that the caller set is kept.
    frame.info.vpls_lsm |= env->bd[bd_f::vpls_lsm];
    bool to_group = false;
    // Snooping runs ahead of the spanning-tree test, so a frame that it takes is handled even on a
    // blocked port. It also decides `to_group`.
    if (is_snooped(env) && vpls_ing_snoop(env, frame, to_group)) return;
    if (port[xid_f::ing_stp_blocked]) [[unlikely]]
        return void(drop(env, counter::l2_ingress_mstp_blocking_drop));

    destination.prefetch_entry();
    if (check_source(env, frame, source)) return;
    // Tested after `check_source`, so that the address is learnt before the frame is dropped.
    if (port[xid_f::learn_only] && env->l2_ing_origin == l2_origin::circuit) [[unlikely]]
        return void(drop(env, counter::l2_ingress_mac_learn_without_forward_drop));

    // What came along a tree goes on along it, and what came from the core does not go back there.
    const bool from_pw = env->l2_ing_origin == l2_origin::pseudowire;
    const bool along_tree = from_pw && frame.info.vpls_lsm_bud;
    if (from_pw && !along_tree && port[xid_f::shg] == 1) frame.info.vpls_lsm = false;

    if (to_group) {
        if (env->bd[bd_f::bvi])
            bvi_l2_l3_first_pass_processing(env, env->bd[bd_f::bvi_uidb_index], false, frame.hash);
        // A zero result means that the group was not dealt with, and the frame falls through to
        // the flood.
        if (vpls_ing_l2mcast(env, frame)) return;
    } else if (!is_group_frame(env) && !along_tree) {
        // Group frames and those along a tree skip the lookup. An address without an entry is
        // flooded below.
        if (const std::optional<l2_ufib_st> entry = destination.finish())
            return forward_known(env, frame, *entry);
    }
    vpls_ing_flood(env, frame);
}

// Fills `src_xid` from the circuit's record before the common step, which relies on it. Tail
// processing follows on each path, drops included.
FWD_INLINE void from_circuit(env_t env, circuit_entry entry) {
    if (take_in_frame(env, l2_service::bridge, entry) == RC_SUCCESS) [[likely]] {
        const u32 raw_sxid = env->ing_uidb[ing_l2_f::xid];
        if (read_source_xid(env, raw_sxid)) [[likely]]
            vpls_ing_part2(env, l2_flow_hash(env), env->ing_uidb[ing_l2_f::bd_id], raw_sxid);
        else
            drop(env, counter::l2_source_xid_not_found_drop);
    }
    do_tail_processing(env, pipeline::vpls_ing);
}

}  // namespace

void vpls_ing_racetrack(env_t env) { from_circuit(env, circuit_entry::racetrack); }
void vpls_ing(env_t env) { from_circuit(env, circuit_entry::normal); }
void l2_ctrl_fwd_vpls(env_t env) { from_circuit(env, circuit_entry::control); }

// For callers that enter at `vpls_ing_part2`: that function uses `src_xid` as it finds it, so the
// port must have been read before.
bool read_bridge_port(env_t env, u32 raw_sxid) { return read_source_xid(env, raw_sxid); }

// Marked hot: among so many rare branches the compiler judged even known unicast cold, and cleared its
// fabric header a byte at a time.
[[gnu::hot]] void vpls_ing_part2(env_t env, u32 hash, u32 bd_id, u32 raw_sxid, l2_nph_info_st info) {
    // The frame's `info` is a working copy, changed along the way as snooping and the tree are
    // settled.
    bridged_frame frame{hash, bd_id, raw_sxid, info};
    bridge(env, frame);
}

}  // namespace fwd
