// A bridged frame is put into a VXLAN tunnel by a further pass. This tells that pass where to.
#include "dplane/l2/bridge/bridge.h"
#include "lookup/hash/search.h"
#include "npu/tail.h"
#include "tables/tunnel/physical.h"

namespace fwd {

namespace {

// Asking has effects at once: the present pass will not transmit, and the tail step will start
// another. Call it only when the frame is sure to go.
vni_encap_param_st& ask_for_pass(env_t env, const bridged_frame& frame) {
    multipass_param_t& pass = env->multipass_param;
    pass.entry_code = VNI_FROM_L2_ING;
    pass.internal_qos_info = env->internal_qos_info;
    env->l3_raw_hash = frame.hash;
    env->flags.skip_xmit = true;
    enable_tail_processing(env, tail_proc_multipass);
    // The whole parameter block is replaced, so callers fill in their fields through the returned
    // reference afterwards. The counters follow the frame's origin; one that came by neither
    // circuit nor pseudowire gets 0.
    return pass.vni_encap = {.uidb_stats_p = env->l2_ing_origin == l2_origin::circuit
                                                 ? env->ing_uidb[uidb_ing_st::stats_p]
                                             : env->l2_ing_origin == l2_origin::pseudowire
                                                 ? env->label_leaf[label_leaf_f::stats_ptr]
                                                 : 0};
}

// Why the segment's group is not to get the frame from here.
std::optional<counter> refusal(const vni_info_results_st* vni, const l2_nph_info_st& info) {
    using f = vni_info_results_st;
    if (!vni) return counter::l2_vni_info_no_hash_entry_drop;
    if ((*vni)[f::egr_stp_block]) return counter::l2_egress_vni_mstp_blocking_drop;
    // A port that is not the designated forwarder still takes a frame marked `evpn_core2edge`,
    // unless that frame came with a multicast label.
    if ((*vni)[f::egr_df_block] && (!info.evpn_core2edge || info.evpn_mcast_label))
        return counter::l2_egress_vni_non_df_drop;
    // A frame is kept from the Ethernet segment it came from. Zero `ext_info` names no segment and
    // so does not match an entry whose segment is zero too.
    if (info.ext_info && info.ext_info == (*vni)[f::evpn_esi]) return counter::l2_egress_vni_esi_filter_drop;
    return std::nullopt;
}

}  // namespace

void bridge_to_vxlan(env_t env, const bridged_frame& frame, const l2_ufib_st& destination) {
    using port_f = struct xid_f::info::vni;
    using tunnel_f = struct l2_ufib_st::service;
    const xid_result_st& port = env->dst_xid;
    if (port[xid_f::egr_stp_blocked])
        return void(ing_l2_if_drop_with_stats(env, counter::l2_egress_vni_mstp_blocking_drop));

    // Such an entry names a label's leaf, and no leaf holds the addresses of tunnel endpoints.
    if (destination[l2_ufib_st::vxlan_mac_mh])
        return void(ing_l2_if_drop_with_stats(env, counter::mpls_ingress_evpn_impose_invalid_label_drop));

    // A frame from the BVI to such an entry carries the VNI that routing chose, not the port's
    // own.
    const bool routed = env->l2_ing_origin == l2_origin::bvi && destination[l2_ufib_st::l3_pexa_vni];
    count_pair(env, port[port_f::base_stats_ptr] + vni_sent_pair, env->l2_frame_len);
    // The right-hand side of an assignment is evaluated first, so `bvi_l2` is read before
    // ask_for_pass rewrites the pass parameters.
    ask_for_pass(env, frame).vni_info = {
        .vni_id = routed ? env->multipass_param.bvi_l2.remote_vni : port[port_f::vni_id],
        .tnnl_sip = be32(port[port_f::tnnl_sip]),
        .tnnl_dip = be32(destination[tunnel_f::tnnl_dip]),
        .tnnl_vrf = u16(destination[tunnel_f::tnnl_vrf])};
}

// True means that a pass has been asked for. False means that the reason was counted; the frame is
// not dropped here, which leaves its other copies to the caller.
bool flood_to_vxlan(env_t env, const bridged_frame& frame, bool bvi_copy) {
    // This is a lambda so that both branches can finish their checks before anything is asked for.
    const auto ask = [&]() -> vni_encap_param_st& {
        vni_encap_param_st& pass = ask_for_pass(env, frame);
        pass.flood = true;
        pass.bvi_fld = bvi_copy;
        pass.bvi_uidb_index = env->bd[bd_f::bvi_uidb_index];
        return pass;
    };

    // A copy for each endpoint ...
    if (env->bd[bd_f::vni_ing_replication]) {
        const u32 root = env->bd[bd_f::rep_root_vniole];
        if (!root) return count(env, counter::l2_ingress_vxlan_replication_node_miss), false;
        vni_encap_param_st& pass = ask();
        pass.vxl_ir = true;
        // The same condition as in refusal, but here it is only passed on, as the blocking state
        // belongs to each endpoint's copy.
        pass.chk_df = !frame.info.evpn_core2edge || frame.info.evpn_mcast_label;
        pass.rep_info = {frame.info.ext_info, root, frame.raw_sxid, u16(env->l2_frame_len),
                         u8(env->src_xid[xid_f::shg])};
        return true;
    }

    // ... or one for the segment's group.
    using f = vni_info_results_st;
    const u32 vni_id = env->bd[bd_f::vxlan_vnni];
    const f* const vni = hash_find<VNI_INFO_STR>(vni_info_key_st{}.set(vni_info_key_st::vni_id, vni_id));
    if (const std::optional<counter> why = refusal(vni, frame.info)) return count(env, *why), false;
    // The single copy for the group is counted here. The replicating branch above counts nothing,
    // since the number of copies is not known at this point.
    count_pair(env, (*vni)[f::base_stats_ptr] + vni_sent_pair, env->l2_frame_len);
    ask().vni_info = {vni_id, be32((*vni)[f::tnnl_sip]), be32((*vni)[f::tnnl_mcast_dip]), (*vni)[f::tnnl_ifh],
                      u16((*vni)[f::tnnl_vrf])};
    return true;
}

}  // namespace fwd
