/*
 * Takes frames that a bridge domain gives to its BVI up into routing. The first pass decides
 * whether a frame may go there, and `ask_for_pass` stores its lengths, hash and class in
 * `multipass_param`. `bvi_l2_l3_tail_processing` then rebuilds the ingress header `baf` as the
 * BVI's, and the next pass restores the frame's state and picks IPv4, IPv6, MPLS or control
 * handling by the L3 type in that header. With `pw_o_irb` set, it may also ask for a further pass
 * to flood the pseudowires.
 */
#include "dplane/entries.h"
#include "dplane/ingress_drop.h"
#include "dplane/ip/ingress/unicast.h"
#include "dplane/l2/bvi/bvi.h"
#include "dplane/l2/circuit/xid.h"
#include "dplane/l2/control/control.h"
#include "dplane/mpls/ingress/ingress.h"
#include "dplane/qos/initial.h"
#include "dplane/replication/engine.h"
#include "npu/decode.h"
#include "npu/flow_hash.h"
#include "npu/tail.h"

namespace fwd {

namespace {

using bd_f = bridge_domain_results_st;

// The present pass may yet send the frame elsewhere too.
void ask_for_pass(env_t env, multipass_entry_e code, u32 hash, bvi_l2_param_st frame) {
    frame.l2_frame_len = env->l2_frame_len;
    frame.l2_hdr_len = env->l2_hdr_len;
    // The split-horizon group is read from `src_xid` now, so that the later passes need not look
    // the source up again.
    frame.ing_shg = env->src_xid[xid_f::shg];
    frame.hash = hash;
    env->multipass_param.entry_code = code;
    env->multipass_param.bvi_l2 = frame;
    env->multipass_param.internal_qos_info = env->internal_qos_info;
    env->flags.skip_xmit = true;
    enable_tail_processing(env, tail_proc_multipass);
}

// A nonzero answer means that the packet is dropped. A line that is down goes under the same
// counter as a protocol that is not enabled.
func_rc_e require_enabled(env_t env, bool enabled, counter otherwise) {
    if (enabled && env->baf[baf_f::line_status_up]) return RC_SUCCESS;
    return l3_ing_drop(env, otherwise, NF_DROP_REASON_UNKNOWN, false);
}

template <class Family>
void route_ip(env_t env) {
    const auto& ip = ip_header<Family>(env);
    if (env->baf[Family::is_mcast] && !is_link_local_group(ip.dst))
        return ipmc_ing_nonperf<Family>(env, ipmc_ing_type_e::bvi);
    if (require_enabled(env, env->baf[Family::enabled], Family::disabled_in_uidb)) return;
    init_internal_qos_ing_from_bvi(env, ip.traffic_class());
    ip_ing_nonperf<Family>(env, ip_ing_path::bvi);
}

void switch_labels(env_t env) {
    if (require_enabled(env, env->baf[baf_f::mark_l3::mpls_en], counter::mpls_disabled_in_uidb)) return;
    // A frame too short for one label entry keeps the priority it has and is still handed on.
    if (const auto* const top = header_in<mpls_hdr_st>(env->bytes_from(env->network_start)))
        take_priority_unless_marked(env->internal_qos_info, top->exp());
    mpls_ing_nonperf(env, mpls_ing_path::bvi);
}

void route(env_t env) {
    switch (env->baf[baf_f::l3_type]) {
    case bufhdr_l3_type_ipv4_e: return route_ip<ipv4_family>(env);
    case bufhdr_l3_type_ipv6_e: return route_ip<ipv6_family>(env);
    case bufhdr_l3_type_mpls_e: return switch_labels(env);
    default:
        if (l2_ctrl_ing_base(env, false) == L2_CTRL_ING_TAIL_PROCESSING)
            do_tail_processing(env, pipeline::l2_ctrl_ing);
    }
}

// Routing works on the packet in place, and the pseudowires are to get the frame as it came. A packet that
// needs another pass of its own is given up to that.
void route_and_flood(env_t env) {
    // Set aside because routing takes the class anew from the packet, while the copies are to have
    // the frame's.
    const internal_qos_info_st qos = env->internal_qos_info;
    keep_packet_for_copies(env);
    {
        const inline_replication_state_st as_it_came(env);
        route(env);
        // If routing has armed a pass, restoring would put the old state back over what it
        // prepared for that pass.
        if (!env->flags.do_multipass) as_it_came.restore_inline_state();
    }
    if (env->flags.do_multipass) {
        env->flags.keep_gpm = false;
        env->next_flowlock_id = 0;
        return;
    }
    env->multipass_param.entry_code = L2_PWOIRB_ING;
    env->multipass_param.internal_qos_info = qos;
    env->flags.do_multipass = true;
}

}  // namespace

void bvi_l2_l3_first_pass_processing(env_t env, u16 uidb_index, bool unicast, u32 hash, bool skip_shg_drop) {
    const u8 shg = env->src_xid[xid_f::shg];
    // Group 0 stands for no group. With the BVI in group 1, a frame from group 1 is refused, and
    // one from group 2 or 0 goes on. A refused flood is merely counted, as other members may still
    // get it, while a refused unicast frame is dropped.
    if (shg == 0 || shg != env->bd[bd_f::bvi_shg] || skip_shg_drop)
        ask_for_pass(env, BVI_FROM_L2_ING, hash, {.uidb_index = uidb_index});
    else if (unicast)
        drop_packet(env, counter::l2_bvi_unicast_shg_drop);
    else
        count_drop(env, counter::l2_bvi_flood_shg_drop);
}

void bvi_l2_flood_pwoirb_first_pass_processing(env_t env, u32 bd_id, u32 sxid, u32 hash, bool has_bvi) {
    // Without a BVI the frame goes straight to the flooding pass. With one, `pw_o_irb` leads it
    // through `route_and_flood`, which asks for the flooding afterwards.
    ask_for_pass(
        env, has_bvi ? BVI_FROM_L2_ING : ING_FLD_PWOIRB, hash,
        {.bd_id = bd_id, .sxid = sxid, .uidb_index = env->bd[bd_f::bvi_uidb_index], .pw_o_irb = true});
}

// False leaves the frame to the caller; true means it has been dealt with, by a pass to the BVI or
// by a drop. `src_xid` and `bd` must be filled before.
bool bvi_takes_pw_frame(env_t env) {
    const bridge_domain_results_st& bd = env->bd;
    if (env->src_xid[xid_f::unbound] || !bd[bd_f::valid] || !bd[bd_f::bvi_pw_optimized]) return false;
    const ether_hdr& eth = header_at<ether_hdr>(env->pkt_start);
    if (is_group_mac(eth.dst) || eth.dst == bd[bd_f::bvi_mac_addr])
        bvi_l2_l3_first_pass_processing(env, bd[bd_f::bvi_uidb_index], false, hash_lb_mac(eth), true);
    else
        drop_packet(env, counter::dmac_of_packet_from_pw_did_not_match_bvi_drop);
    return true;
}

// Gives the frame the ingress header that it would have, had the BVI received it on no port.
void bvi_l2_l3_tail_processing(env_t env) {
    const bvi_l2_param_st& frame = env->multipass_param.bvi_l2;
    env->multipass_param.entry_code = BVI_L3_ING;
    env->inject_flags.injected_pkt = false;
    env->curr_pkt_len = frame.l2_frame_len;

    const mac_addr_t& destination = header_at<ether_hdr>(env->pkt_start).dst;
    // This replaces the whole header, so the index and the decoded fields have to be written after
    // it.
    env->baf = port_maps.precreate_uidb_config[frame.uidb_index].baf_hdr;
    env->baf.set(baf_f::uidb_index, frame.uidb_index);
    decode_frame(env->bytes_from(env->pkt_start), frame.l2_frame_len, frame.l2_hdr_len)
        .write_to(env->baf, is_group_mac(destination) ? classify_group_mac(destination) : DA_TO_US);
}

void bvi_l2_l3_ing_pass_processing(env_t env) {
    const bvi_l2_param_st& frame = env->multipass_param.bvi_l2;
    env->flags.virtual_interface = true;
    env->l2_hdr_len = frame.l2_hdr_len;
    env->l2_frame_len = frame.l2_frame_len;
    env->network_start = env->pkt_start + frame.l2_hdr_len;
    env->internal_qos_info = env->multipass_param.internal_qos_info;
    if (frame.pw_o_irb) return route_and_flood(env);
    env->flags2.xid_enabled = true;
    route(env);
}

}  // namespace fwd
