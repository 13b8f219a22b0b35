// A bridged frame leaves by one port: that of its destination, or a member of a flood.
#include "dplane/l2/circuit/egress.h"

#include "dplane/entries.h"
#include "dplane/l2/bridge/known.h"
#include "dplane/mpls/labels.h"
#include "dplane/mpls/pseudowire/replica.h"
#include "npu/tail.h"
#include "tables/l2_services/physical.h"

namespace fwd {

namespace {

using f = fab_f::l2;
using member_f = bridge_domain_member_st;

// Builds the key from the bridge domain in the received fabric header and the destination address
// at `l2_start`, so both must still be readable when this is called.
FWD_COLD void ask_to_forget_destination(env_t env) {
    prepare_send_mac_delete_egr(
        env, mac_key(received_fabric_header(env)[f::bd_id], header_at<ether_hdr>(env->l2_start).dst));
}

// A unicast frame that cannot leave here shows that the ingress had a wrong entry. Once that is gone, the
// next frame is flooded.
FWD_COLD void report_black_hole(env_t env) {
    // Only a known unicast was sent on the word of one learnt entry, so other exits ask for
    // nothing. `send_unicast` sets `skip_bh_detect` for frames from the EVPN core whose entry has
    // `hybrid_mac`, and those are left alone too.
    if (env->l2_egr_exit == l2_exit::known_unicast && !received_fabric_header(env)[f::skip_bh_detect])
        ask_to_forget_destination(env);
}

// `closed` still leads `send_to_bridge_port` to its report and drop, while `frame_taken` makes it
// return at once without touching the frame again.
enum class port_state : u8 { open, closed, frame_taken };

constexpr cfm_egr_path cfm_path_of(l2_exit exit) {
    switch (exit) {
    case l2_exit::known_unicast: return CFM_EGR_KNOWN_UNICAST;
    case l2_exit::single_member: return CFM_EGR_FLOOD;
    case l2_exit::inject: return CFM_EGR_INJECT;
    default: return CFM_EGR_FLOOD_COPY;
    }
}

// Whether the port is there and open; if closed, the drop has been counted. OAM may take the frame.
FWD_INLINE port_state open_port(env_t env, u32 raw_dxid, l2_exit exit) {
    // This reference is bound before the read below fills `dst_xid`, so the tests that follow see
    // the new record.
    const xid_result_st& port = env->dst_xid;
    const auto refuse = [&](counter why) { return count_drop(env, why), port_state::closed; };
    if (!read_bridge_xid(raw_dxid, env->dst_xid)) return refuse(counter::l2_egress_dest_xid_not_found_drop);
    if (is_remote_circuit(port)) return refuse(counter::l2_egress_ac_dest_xid_not_local_drop);
    // A pseudowire is settled here, with no circuit read and no CFM check. Unbound is tested
    // before spanning tree, so a wire that is both is counted as unbound.
    if (port[xid_f::pw]) {
        if (port[xid_f::unbound]) return refuse(counter::l2_egress_dest_xid_unbound_drop);
        return port[xid_f::egr_stp_blocked] ? refuse(counter::l2_egress_mstp_blocking_drop)
                                            : port_state::open;
    }
    read_circuit(env, raw_dxid);
    // The unbound test serves payloads of a recognised type. For the rest, the result of the CFM
    // check alone decides the state.
    if (l2_payload_type(env) != bufhdr_l3_type_other_e) [[likely]] {
        if (!port[xid_f::unbound]) [[likely]]
            return port_state::open;
        egr_l2_if_count_drop(env, counter::l2_egress_dest_xid_unbound_drop);
        return port_state::closed;
    }
    switch (check_cfm_egr_inject_other(env, env->l2_start, env->l2_hdr_len, cfm_path_of(exit))) {
    case CFM_EGR_RC_PKT_FWD: return port_state::open;
    case CFM_EGR_RC_PKT_DROP_MN: return port_state::closed;
    case CFM_EGR_RC_PKT_NO_FWD: break;
    }
    // Reached by `CFM_EGR_RC_PKT_NO_FWD` and by any code the switch does not list.
    return port_state::frame_taken;
}

// The replication engine has seen to the split horizon of a flood's copies.
FWD_INLINE std::optional<counter> horizon_drop(const fabric_hdr_st& fab, l2_exit exit,
                                               const xid_result_st& port) {
    // `write_flood_header` sets `evpn_e2c` on EVPN floods from the edge, and `flood_evpn_mc_label`
    // on those from the core that came with a multicast label. A core frame without that label
    // skips all three tests.
    if (exit != l2_exit::known_unicast && any_set(fab, f::flood_evpn_mc_label, f::evpn_e2c)) {
        if (port[xid_f::evpn_flood_block]) return counter::l2_egress_evpn_non_df_drop;
        // The drop needs the leaf bit at both ends: a leaf may still reach a port that is not one.
        if (fab[f::subtype] == f::evpn && fab[f::etree_leaf] && port[xid_f::etree_leaf])
            return counter::l2_egress_etree_leaf_drop;
        // Zero stands for no segment and must not match. Without the middle test, a source and a
        // port that both have segment 0 would compare equal and the frame would be lost.
        if (fab[f::flood_evpn_mc_label] && fab[f::evpn_esi] && fab[f::evpn_esi] == port[xid_f::esi])
            return counter::l2_egress_dest_xid_esi_filter_drop;
    }
    // Group 0 is likewise no group: 1 against 1 is dropped, 0 against 0 passes.
    if (exit != l2_exit::flood_copy && fab[f::shg] && fab[f::shg] == port[xid_f::shg])
        return counter::l2_egress_member_copy_shg_drop;
    return std::nullopt;
}

// An EVPN peer has labels and paths of its own, and one on the source's segment is told which that is.
void replicate_to_evpn_peer(env_t env, const bridge_domain_member_st& member) {
    using peer_f = member_f::olist_evpn;
    const fabric_hdr_st& fab = received_fabric_header(env);
    const bool evpn = fab[f::subtype] == f::evpn;
    if (fab[f::evpn_e2c]) {
        using key_f = evpn_mh_peer_key_st;
        // The key pairs the peer's router with the segment of the source. Without the `evpn`
        // subtype the segment is taken as 0. If no entry is found, the frame goes on without the
        // extra label.
        const key_f key = key_f{}
                              .set(key_f::router_id, member[peer_f::router_id])
                              .set(key_f::esi, evpn ? fab[f::evpn_esi] : 0);
        if (const evpn_mh_peer_res_st* const segment = hash_find<EVPN_MH_PEER_STR>(key)) {
            env->flags.flow_or_shg_label = true;
            env->mpls.flow_or_shg_label_value =
                mpls_hdr_st::make((*segment)[evpn_mh_peer_res_st::evpn_peer_esi], 0, true, pw_label_ttl);
        }
    }
    if (member[member_f::evpn_kwd_enabled]) {
        env->flags2.fwd_class_id_valid = true;
        env->classify.fwd_class_id = member[member_f::evpn_class_id];
    }
    env->flags.use_ps_raw_hash = true;
    // The hash comes from the pseudowire if `lb_hash_sel` is set, else from the member record,
    // else from the ingress. The member's four parts are packed a byte each: 0x12, 0x34, 0x56 and
    // 0x78 give 0x12345678. The cast keeps the shift by 24 out of the sign bit.
    env->l3_raw_hash = env->dst_xid[xid_f::lb_hash_sel] ? own_hash_of_pseudowire(env->dst_xid)
                       : member[member_f::evpn_label_hash]
                           ? u32(member[peer_f::hash_ext]) << 24 | member[peer_f::r_ldi_hash] << 16 |
                                 member[peer_f::nr_ldi_hash] << 8 | member[peer_f::lag_hash]
                           : fab[f::raw_hash];
    // A frame from a leaf carries the peer's leaf label in place of its ordinary one.
    const mpls_label_st label =
        evpn && fab[f::etree_leaf] ? member[peer_f::etree_leaf_label] : member[peer_f::evpn_label];
    mpls_egr_pw_replica(env, {env->l2_start, env->l2_frame_len, label, env->dst_xid[xid_f::cw] != 0, fab},
                        member[peer_f::l2vpn_ldi_ptr]);
}

// `member` may be null, as for a known unicast; the frame then takes the plain pseudowire path.
void vpls_egr_pw(env_t env, const bridge_domain_member_st* member) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    // Counted before the DHCP test, so a refused request is in the wire's pair as well.
    count_pair(env, env->dst_xid[xid_f::info::pw::imp_pw_stats_ptr], env->l2_frame_len);
    // Only requests are refused on an untrusted wire; a reply has `dhcp_req` clear and passes.
    if (fab[f::dhcp] && fab[f::dhcp_req] && !env->dst_xid[xid_f::pw_dhcp_snoop_trusted_bit])
        drop_packet(env, counter::untrusted_l2_egress_packet);
    else if (member && (*member)[member_f::evpn_ole])
        replicate_to_evpn_peer(env, *member);
    else
        replicate_into_pseudowire(env);
}

}  // namespace

// Expects `dst_xid` to hold the pseudowire's record already. Label, control word and paths all
// come from it, and the hash is worked out from the one the ingress sent.
void replicate_into_pseudowire(env_t env) {
    using pw_f = struct xid_f::info::pw;
    const xid_result_st& pw = env->dst_xid;
    const fabric_hdr_st& fab = received_fabric_header(env);
    env->flags.use_ps_raw_hash = true;
    env->l3_raw_hash = prepare_pseudowire(env, pw, fab[f::raw_hash]);
    mpls_egr_pw_replica(env, {env->l2_start, env->l2_frame_len, pw[pw_f::vc_label], pw[xid_f::cw] != 0, fab},
                        pw[pw_f::l2vpn_ldi_ptr]);
}

// The order matters: `open_port` fills `dst_xid`, on which the split-horizon tests and both ways
// of sending depend.
void send_to_bridge_port(env_t env, l2_exit exit, u32 raw_dxid, const bridge_domain_member_st* member) {
    if (take_up_frame(env, exit)) return;
    const port_state state = open_port(env, raw_dxid, exit);
    if (state == port_state::frame_taken) return;
    if (state == port_state::open) [[likely]] {
        const fabric_hdr_st& fab = received_fabric_header(env);
        const xid_result_st& port = env->dst_xid;
        // This return passes by `report_black_hole`: a frame held back by split horizon does not
        // show that the learnt entry is wrong.
        if (const std::optional<counter> why = horizon_drop(fab, exit, port)) [[unlikely]]
            return void(drop_packet(env, *why));
        // Pseudowires leave here, so the flush test below concerns circuits alone.
        if (port[xid_f::pw]) return vpls_egr_pw(env, member);

        // The port has been flushed since the address was learnt.
        if (exit == l2_exit::known_unicast && is_flushed_since(fab[f::xid_learn_key], port)) [[unlikely]]
            ask_to_forget_destination(env);
        if (send_on_circuit(env) != FEATURE_RC_FWD_DONE) [[likely]]
            return;
    }
    // The report goes first because it reads the frame's destination address and fabric header,
    // which must be done before the frame is given up.
    report_black_hole(env);
    drop_packet_no_counter(env);
}

// The port is the `dxid` that `send_unicast` wrote at the ingress. Tail processing follows
// whatever became of the frame.
void vpls_egr_uni(env_t env) {
    send_to_bridge_port(env, l2_exit::known_unicast, received_fabric_header(env)[f::dxid]);
    do_tail_processing(env, pipeline::vpls_egr);
}

}  // namespace fwd
