// What the fabric header must say of a packet that enters or leaves a multicast VPN's core.
#include "dplane/multicast/decision.h"
#include "dplane/multicast/mvpn.h"
#include "npu/tail.h"
#include "tables/global/physical.h"

namespace fwd {

namespace {

using route_f = ipmc_route_st;
using encap_f = mvpn_encap_res_st;

// ---- Into the core

// The cards that serve the trees; their stand-ins while one of them is under fast reroute.
u32 fabric_group(const mvpn_encap_res_st& encap) {
    // Both groups are bit sets, and one shared bit is enough to change over the whole group. With
    // encap_fgid 0b0110 and a rerouted set of 0b0100 the result is backup_fgid; with 0b1000 it
    // stays encap_fgid.
    const u32 rerouted =
        (*table_entry<GLOBAL_CFG_STR>(GLOBAL_FRR_FGID_INDEX))[global_cfg_entry_st::frr_fgid::fgid];
    return encap[encap_f::encap_fgid] & rerouted ? encap[encap_f::backup_fgid] : encap[encap_f::encap_fgid];
}

// A packet of either family travels as IPv4 multicast, the type that knows about encapsulation.
void plat_fab_hdr_write_ipmc_encap(fabric_hdr_st& fab, const mvpn_encap_res_st& encap, u32 encap_id) {
    // The order matters: vrf2 must take the VRF before vrf is cleared. The group is ORed in, so
    // cards already chosen for the route still get the packet. For a point-to-multipoint tree
    // encap_id is 0, as its labels are written at ingress and need no lookup at egress.
    fab.set(fab_f::nph_type, NPH_IPV4_MULTICAST)
        .set(fab_f::fgid, fab[fab_f::fgid] | fabric_group(encap))
        .set(fab_f::mc::vrf2, fab[fab_f::mc::vrf])
        .set(fab_f::mc::vrf, 0)
        .set(fab_f::mc::encap, 1)
        .set(fab_f::mc::p2mp, encap[encap_f::p2mp])
        .set(fab_f::mc::encap_id, encap[encap_f::p2mp] ? 0 : encap_id);
}

// A point-to-multipoint tree has one label on all cards, which therefore travels with the packet.
template <class Family>
void p2mp_impose_labels(env_t env, transmit_st& frame, const mvpn_encap_res_st& encap, u8 ttl) {
    // The labels go straight behind the fabric header in the rewrite buffer, and encap1 then
    // covers both as one piece. The fabric header may still be changed afterwards, since the frame
    // points at the buffer.
    const tree_labels<Family> labels{encap[encap_f::local_label], bool(encap[encap_f::p2mp_v4_exp_null])};
    u8* const header = env->packet_rewrite.data();
    labels.write(header + ipmc_fabric_length, env->internal_qos_info.info16.qos_exp,
                 tree_label_ttl(env, ttl));
    frame.encap1 = {header, ipmc_fabric_length + labels.length()};
}

// Returns RC_PKT_DISPOSED when the entry is missing, in which case find_mvpn_encap has already
// dropped the packet. On success the fabric header is complete for the trees, and the frame's
// payload is untouched.
template <class Family>
func_rc_e enter_core(const routed_multicast<Family>& packet, transmit_st& frame) {
    const auto& [env, ip, ip_len, route] = packet;
    const mvpn_encap_res_st* const encap = find_mvpn_encap<Family>(env, route[route_f::encap_id]);
    if (!encap) return RC_PKT_DISPOSED;
    count_pair(env, (*encap)[Family::mvpn_encap_stats], ip_len);

    fabric_hdr_st& fab = env->fabric_rewrite();
    plat_fab_hdr_write_ipmc_encap(fab, *encap, route[route_f::encap_id]);
    // The group is now the one of the encapsulation entry. The local_receivers flag makes the
    // egress cards deliver in the customer's VRF too, which encapsulate checks after the trees.
    fab.set(fab_f::multicast_group, (*encap)[encap_f::encap_mgid])
        .set(fab_f::mc::local_receivers, route[route_f::local_receivers]);
    if ((*encap)[encap_f::p2mp]) p2mp_impose_labels<Family>(env, frame, *encap, ip.ttl);
    return RC_SUCCESS;
}

// The inner packet has no route lookup here: the encapsulation was chosen by the pass before and
// comes in `segment`.
template <class Family>
void enter_next_segment(env_t env, const segmc_ing_param_st& segment) {
    const u8* const inner = env->pkt_start + env->baf[baf_f::l3_offset] + segment.ip_offset;
    // Signed, because the offset may point past the end of what was received; the header is then
    // not read and the length becomes 0. Otherwise the smaller value counts: with 60 bytes
    // received and a header that says 46, the 14 bytes of padding are left behind.
    const i32 received = env->length_from(inner);
    const u32 length =
        received > 0 ? std::min<u32>(header_at<typename Family::header>(inner).packet_length(), received) : 0;
    if (length == 0) {
        drop_packet(env, Family::ingress_length_error);
        return;
    }
    const mvpn_encap_res_st* const encap = find_mvpn_encap<Family>(env, segment.encap_id);
    if (!encap) return;
    count_pair(env, (*encap)[encap_f::encap_stat_ptr_v6], length);  // for both families

    transmit_st frame = start_multicast_frame(env, segment.input_ifh, inner, length);
    fabric_hdr_st& fab =
        env->fabric_rewrite().set(fab_f::mc::tunnel_qos, env->internal_qos_info.tunnel_marking);
    plat_fab_hdr_write_ipmc_encap(fab, *encap, segment.encap_id);
    // The label TTL of the old segment must reach the new one. It either goes into the labels
    // written here, or travels in the fabric header, where process_mvpn_mldp_encap picks it up by
    // the seg_mc mark.
    if ((*encap)[encap_f::p2mp])
        p2mp_impose_labels<Family>(env, frame, *encap, segment.mpls_ttl);
    else
        fab.set(fab_f::mc::seg_mc, 1).set(fab_f::mc::segment_ttl, segment.mpls_ttl);
    transmit(env, frame, DISP_TO_FAB);
}

// ---- Out of it

// `Inner` is the family of what the core packet holds. With `cond_decap` no card wants the core packet
// itself, and only the inner one is sent.
template <class Inner>
void leave_tree(env_t env, transmit_st& frame, const mvpn_decap_res_st& decap, bool cond_decap) {
    using f = mvpn_decap_res_st;
    const u16 vrf = decap[Inner::mvpn_decap_vrf];
    // These fields are what egress needs to route the inner packet: vrf2 names its table, and
    // rpf_id is compared with the route's in process_mvpn_decap_flags.
    fabric_hdr_st& fab = env->fabric_rewrite()
                             .set(fab_f::mc::vrf2, vrf)
                             .set(fab_f::mc::tunnel_ifh, decap[f::tunnel_ifh])
                             .set(fab_f::mc::rpf_id, decap[f::rpf_id]);

    const u8* const inner = frame.payload + sizeof(mdt_hdr_st);
    // Such a packet is marked for tail processing and still forwarded. The stored size and VRF
    // describe where the inner packet lies and where it belongs.
    if (is_all_pim_routers(header_at<typename Inner::header>(inner).dst)) {
        env->mvpn_decap_data = {decap[f::tunnel_ifh], sizeof(mdt_hdr_st), vrf};
        count(env, Inner::pim_all_routers_detected);
        enable_tail_processing(env, tail_proc_mvpn_pim_all);
    }
    // Without cond_decap the core packet travels whole, and process_mvpn_decap counts the tunnel
    // at egress.
    if (!cond_decap) return;
    // From here the frame is that of the inner packet alone, so the type must name the inner
    // family. A payload of 1504 bytes becomes 1480, and the tunnel is counted with that length.
    fab.set(fab_f::mc::cond_decap, 1).set(fab_f::nph_type, Inner::nph_multicast);
    frame.payload = inner;
    frame.payload_len -= sizeof(mdt_hdr_st);
    count_pair(env, decap[f::tunnel_stat_ptr], frame.payload_len);
}

// The headers are checked first, because leave_tree reads the inner IP header without a check of
// its own.
func_rc_e leave_core(env_t env, u8* packet, const ipmc_route_st& route, transmit_st& frame) {
    const mdt_hdr_st* const core = sound_core_packet(packet, frame.payload_len);
    if (!core) return drop_packet(env, counter::mvpn_decap_sanity_failed);
    const mvpn_decap_res_st* const decap = table_entry<MVPN_DECAP_STR>(route[route_f::decap_ptr]);
    if (!decap) return drop_packet(env, counter::drop_due_to_invalid_table_content);

    // Chosen by what the core packet holds, which need not be the family of the route that was
    // found.
    const auto leave = core->holds_ipv6() ? leave_tree<ipv6_family> : leave_tree<ipv4_family>;
    leave(env, frame, *decap, route[route_f::cond_decap]);
    return RC_SUCCESS;
}

}  // namespace

template <class Family>
func_rc_e l3_ing_process_ipmc_fwd_chain_mvpn(const routed_multicast<Family>& packet, transmit_st& frame) {
    const auto& [env, ip, ip_len, route] = packet;
    env->fabric_rewrite().set(fab_f::mc::tunnel_qos, env->internal_qos_info.tunnel_marking);
    // A route may ask for both. Leaving runs second, so its VRF replaces the one that enter_core
    // put in vrf2.
    if (route[route_f::mvpn_encap] && enter_core(packet, frame)) return RC_PKT_DISPOSED;
    return route[route_f::mvpn_tunnel] ? leave_core(env, start_of(ip), route, frame) : RC_SUCCESS;
}

#define INSTANCES(F) \
    template func_rc_e l3_ing_process_ipmc_fwd_chain_mvpn(const routed_multicast<F>&, transmit_st&);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

void segmented_multicast_ing(env_t env) {
    const segmc_ing_param_st& segment = env->multipass_param.segmc_ing;
    // Restored from the earlier pass before anything else, since the label's exp bits and the
    // tunnel marking are taken from it.
    env->internal_qos_info = env->multipass_param.internal_qos_info;
    segment.v6_payload ? enter_next_segment<ipv6_family>(env, segment)
                       : enter_next_segment<ipv4_family>(env, segment);
}

}  // namespace fwd
