#include "dplane/l2/control/control.h"

#include "dplane/entries.h"
#include "dplane/l2/bridge/bridge.h"
#include "dplane/l2/circuit/l2pt.h"
#include "dplane/l2/control/frame.h"
#include "dplane/l2/xconnect/xconnect.h"
#include "dplane/monitor/intercept.h"
#include "dplane/monitor/span.h"
#include "dplane/mpls/ingress/ingress.h"
#include "dplane/punt/l2.h"
#include "dplane/qos/initial.h"
#include "npu/cast_class.h"
#include "npu/tail.h"
#include "tables/memory.h"

namespace fwd {

namespace {

constexpr size_t max_tags = 4;

// The input node stopped at the tags that the interface matches; here all of them count as header.
control_frame take_frame(env_t env) {
    const bytes_view bytes = env->bytes_from(env->pkt_start);
    const vlan_walk walk = walk_vlan_tags(bytes, max_tags);
    env->l2_frame_len = env->curr_pkt_len;
    env->l2_hdr_len = walk.l2_length();
    env->network_start = env->pkt_start + env->l2_hdr_len;
    env->baf.set(baf_f::l3_offset, env->l2_hdr_len);
    init_internal_qos_l2_ing(env, !walk.tags.empty());

    // With so many tags a frame is of no protocol.
    const u16 type = walk.tags.size() == max_tags ? walk.tags.back().tpid.value() : walk.type;
    return {env, header_at<ether_hdr>(env->pkt_start).dst, walk.tags, type, skip(bytes, env->l2_hdr_len)};
}

// False if the records say another kind of circuit than the ingress header does.
bool read_interface(const control_frame& frame) {
    const env_t env = frame.env;
    read_entry<ING_UIDB_STR>(env->baf[baf_f::uidb_index], env->ing_uidb);
    if (frame.on_circuit()) {
        if (!env->ing_uidb[uidb_ing_st::l2_uidb] || env->ing_uidb[ing_l2_f::vpls] != frame.bridged())
            return false;
        read_entry<ING_UIDB_EXT_STR>(env->baf[baf_f::uidb_index], env->ing_uidb_ext);
    }
    env->input_ifh = receiving_ifhandle(env);
    return true;
}

// The answer of the first check that knows the frame.
hvx_l2_ctrl_opcode first_of(const control_frame& frame, auto... checks) {
    hvx_l2_ctrl_opcode rc = L2_CTRL_ING_NONE;
    (void)((rc = checks(frame)) || ...);
    return rc;
}

hvx_l2_ctrl_opcode check_by_type(const control_frame& frame) {
    switch (frame.type_or_len) {
    case ETHERTYPE_ARP: return check_arp_packet(frame);
    case ETHERTYPE_SLOW_PROTOCOLS:
        return first_of(frame, check_lacp_packet, check_efm_packet, check_synce_packet);
    case ETHERTYPE_PPPOE_DISCOVERY: return check_pppoe_packet(frame);
    case ETHERTYPE_PPPOE_SESSION: return check_ppp_packet(frame);
    case ETHERTYPE_LLDP: return handle_lldp(frame);
    case ETHERTYPE_PTP: return check_ptp_eth_packet(frame);
    case ETHERTYPE_CFM: return first_of(frame, check_erp_packet, check_cfm_packet);
    default: return L2_CTRL_ING_NONE;
    }
}

// A frame whose tunnel ends here is the customer's, whatever its protocol.
hvx_l2_ctrl_opcode check_l2pt_processing(const control_frame& frame) {
    const bool tunnel_ends = frame.circuit_has(ing_l2_f::l2pt_en) && frame.circuit_has(ing_l2_f::l2pt_rev) &&
                             l2_l2pt_decap_parse(frame.env->bytes_from(frame.env->pkt_start));
    return tunnel_ends ? L2_CTRL_ING_FORWARD : L2_CTRL_ING_NONE;
}

hvx_l2_ctrl_opcode check_protocols(const control_frame& frame) {
    return first_of(frame, check_l2pt_processing, check_by_type, check_pvst_packet, check_elmi_packet,
                    check_mstp_mvrp_packet, check_udld_packet, check_qxk_packet, check_clns_isis_packet,
                    check_sdp_packet);
}

// Labels are mirrored by their own pipeline.
void monitor_frame(const control_frame& frame) {
    if (frame.on_circuit() || frame.type_or_len != ETHERTYPE_MPLS)
        l2_ing_span(frame.env, frame.env->baf[baf_f::l3_type]);
    if (frame.on_circuit() && frame.bridged()) l2_ing_li(frame.env);
}

hvx_l2_ctrl_opcode forward_as_data(const control_frame& frame) {
    if (!frame.on_circuit())
        return l2_ctrl_if_drop_with_stats(frame.env, counter::l2_ingress_on_l3_uidb_drop);
    frame.cross_connected() ? l2_ctrl_fwd_vpws(frame.env) : l2_ctrl_fwd_vpls(frame.env);
    return L2_CTRL_ING_FORWARD;
}

}  // namespace

hvx_l2_ctrl_opcode l2_ctrl_if_drop_with_stats(env_t env, counter why) {
    count_pair(env, env->ing_uidb[uidb_ing_st::stats_p] + STATS_IF_DROP_INPUT_CNT, env->curr_pkt_len);
    return consumed(drop_packet(env, why));
}

hvx_l2_ctrl_opcode l2_ctrl_ing_base(env_t env, bool global_feature_enabled) {
    if (global_feature_enabled)
        read_entry<ING_PORT_STR>(env->baf[baf_f::baf_port], env->ing_port);
    else
        env->ing_port = {};

    const control_frame frame = take_frame(env);
    if (!read_interface(frame)) {
        drop_packet(env, counter::uidb_structs_are_not_in_sync);
        return L2_CTRL_ING_NONE;
    }
    if (!frame.on_circuit() && check_bfd_over_bundle(frame)) return L2_CTRL_ING_NONE;
    monitor_frame(frame);
    count_pair(env, env->ing_uidb[uidb_ing_st::stats_p] + cast_class(frame.destination), env->curr_pkt_len);

    if (const auto rc = first_of(frame, check_efm_loopback, check_ieee_filtering)) return rc;
    if (frame.type_or_len == ETHERTYPE_MPLS && !frame.on_circuit()) {
        // No address lets labels in where the interface takes none.
        if (!env->baf[baf_f::mark_l3::mpls_en])
            return l2_ctrl_if_drop_with_stats(env, counter::mpls_disabled_in_uidb);
        mpls_ing_nonperf(env, mpls_ing_path::main);
        return L2_CTRL_ING_FORWARD;
    }
    if (check_protocols(frame) == L2_CTRL_ING_TAIL_PROCESSING) return L2_CTRL_ING_TAIL_PROCESSING;
    return forward_as_data(frame);
}

void l2_ctrl_ing(env_t env) {
    if (l2_ctrl_ing_base(env, true) == L2_CTRL_ING_TAIL_PROCESSING)
        do_tail_processing(env, pipeline::l2_ctrl_ing);
}

}  // namespace fwd
