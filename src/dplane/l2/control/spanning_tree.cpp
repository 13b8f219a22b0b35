// The protocols by which bridges keep their network free of loops, and the filters with which a circuit
// keeps such frames out. The route processor runs them for a bundle, whose members may be on any card.
#include "dplane/l2/circuit/tags.h"
#include "dplane/l2/control/frame.h"
#include "dplane/punt/l2.h"

namespace fwd {

namespace {

using ac = ing_l2_f;

hvx_l2_ctrl_opcode filtered_by_dot1q(const control_frame& frame) {
    return l2_ctrl_if_drop_with_stats(frame.env, counter::ieee_pkt_dropped_due_to_intf_dot1q_filtering);
}

hvx_l2_ctrl_opcode filtered_by_dot1ad(const control_frame& frame) {
    return l2_ctrl_if_drop_with_stats(frame.env, counter::ieee_pkt_dropped_due_to_intf_dot1ad_filtering);
}

// A Layer 3 interface takes all of these protocols, and a circuit those that it `runs`.
hvx_l2_ctrl_opcode punt_if_run(const control_frame& frame, bool runs, hvx_punt_reason reason,
                               hvx_punt_reason on_bundle) {
    // The order matters: a circuit that does not run the protocol passes the frame on as data,
    // tagged or not, before the tag is judged. On a Layer 3 interface `runs` is not consulted, and
    // a tag means a drop.
    if (frame.on_circuit() && !runs) return L2_CTRL_ING_FORWARD;
    if (!frame.on_circuit() && frame.tagged())
        return l2_ctrl_if_drop_with_stats(frame.env, counter::tagged_l3_packet_for_mstp_mvrp_lldp_udld_lacp);
    return consumed(punt_l2_mstp_mvrp_ing(frame.env, frame.on_bundle() ? on_bundle : reason));
}

hvx_l2_ctrl_opcode check_mstp(const control_frame& frame) {
    const bool runs = frame.circuit_has(ac::punt_stp_1d_main, ac::punt_stp_1d);
    // Only untagged frames are filtered. With `l2pt_en` set the frame escapes the filter and, as
    // the protocol does not run here, leaves `punt_if_run` as data.
    if (!runs && !frame.tagged() && frame.circuit_has(ac::filter_dot1q) && !frame.circuit_has(ac::l2pt_en))
        return filtered_by_dot1q(frame);
    return punt_if_run(frame, runs, PUNT_MSTP, PUNT_MSTP_MBQ);
}

hvx_l2_ctrl_opcode check_provider_mstp(const control_frame& frame) {
    const bool runs = frame.circuit_has(ac::punt_stp_1ad_main, ac::punt_stp_1ad);
    if (!runs && !frame.tagged()) {
        // With both filters set the drop is counted as dot1q. Unlike in `check_mstp`, `l2pt_en`
        // does not exempt the frame.
        if (frame.circuit_has(ac::filter_dot1q)) return filtered_by_dot1q(frame);
        if (frame.circuit_has(ac::filter_dot1ad)) return filtered_by_dot1ad(frame);
    }
    return punt_if_run(frame, runs, PUNT_MSTP_PB, PUNT_MSTP_PB_MBQ);
}

bool is_pvst(const control_frame& frame) {
    // Either address will do, but the payload must also begin with the LLC of spanning tree or one
    // of the three SNAP protocols.
    if (frame.destination != ieee_group_mac(IEEE_GROUP_STP) && frame.destination != pvst_mac) return false;
    return frame.starts_with(llc_stp) || frame.is_snap(SNAP_PVST) || frame.is_snap(SNAP_STP_QUERY) ||
           frame.is_snap(SNAP_STP_RESPONSE);
}

}  // namespace

hvx_l2_ctrl_opcode check_ieee_filtering(const control_frame& frame) {
    // `circuit_has` is false on a Layer 3 interface, so these filters never touch one.
    if (!frame.circuit_has(ac::filter_dot1q, ac::filter_dot1ad) || frame.tagged()) return L2_CTRL_ING_NONE;
    const bool dot1q = frame.circuit_has(ac::filter_dot1q), tunnelled = frame.circuit_has(ac::l2pt_en);
    // These two addresses are settled before the group test, and only the dot1q filter stops them.
    // A circuit with just `filter_dot1ad` lets them go on to the other checks.
    if (frame.destination == discovery_mac || frame.destination == pvst_mac)
        return dot1q && !tunnelled ? filtered_by_dot1q(frame) : L2_CTRL_ING_NONE;
    if (!is_ieee_group(frame.destination)) return L2_CTRL_ING_NONE;

    // A spanning tree that may run here, or be tunnelled, is left to its own check.
    const u8 group = frame.destination.back();
    // Both exemptions must come before the range tests below, which go by the last byte of the
    // address and could drop the frame first. Tunnelling exempts only the customer spanning tree;
    // the provider's is exempt only in a bridge domain.
    if (group == IEEE_GROUP_STP && (frame.bridged() || tunnelled)) return L2_CTRL_ING_NONE;
    if (group == IEEE_GROUP_PROVIDER_STP && frame.bridged()) return L2_CTRL_ING_NONE;
    // Dot1q is tested first, so a group that both filters cover is counted under it. The dot1ad
    // filter leaves out the customer spanning tree: on an untunnelled cross-connect with that
    // filter alone, such a frame passes.
    if (dot1q && group <= IEEE_GROUP_LAST_CUSTOMER_FILTERED) return filtered_by_dot1q(frame);
    if (frame.circuit_has(ac::filter_dot1ad) && group != IEEE_GROUP_STP &&
        group <= IEEE_GROUP_LAST_PROVIDER_FILTERED)
        return filtered_by_dot1ad(frame);
    return L2_CTRL_ING_NONE;
}

hvx_l2_ctrl_opcode check_pvst_packet(const control_frame& frame) {
    if (!frame.circuit_has(ac::punt_pvst) || !is_pvst(frame)) return L2_CTRL_ING_NONE;
    if (frame.tags.size() >= 2) return L2_CTRL_ING_FORWARD;
    const env_t env = frame.env;
    if (frame.circuit_has(ac::punt_stp_1d)) {
        // `ing_l2_if_drop_with_stats` picks whom to charge by this origin, so it is set before the
        // tag rewrite and the punt.
        env->l2_ing_origin = l2_origin::circuit;
        // A non-zero result means that the rewrite has disposed of the frame, so it must not be
        // punted as well.
        if (frame.circuit_has(ac::vlan_ops) && l2_ing_vlan_ops(env)) return L2_CTRL_ING_TAIL_PROCESSING;
        return consumed(
            punt_l2_pvst_ing(env, frame.on_bundle() ? PUNT_PVST_MBQ : PUNT_PVST, env->l2_frame_len));
    }
    // Here PVST is claimed but `punt_stp_1d` is not set: a frame with one tag is data, and an
    // untagged one is dropped and charged.
    return frame.tagged() ? L2_CTRL_ING_FORWARD
                          : l2_ctrl_if_drop_with_stats(env, counter::l2_ingress_pvst_packet_untagged_drop);
}

hvx_l2_ctrl_opcode check_mstp_mvrp_packet(const control_frame& frame) {
    if (!is_ieee_group(frame.destination)) return L2_CTRL_ING_NONE;
    // On a circuit MVRP is punted only if the spanning tree of the same kind is punted too:
    // `punt_stp_1d` for the customer group, `punt_stp_1ad` for the provider group.
    const bool mvrp = frame.circuit_has(ac::punt_mvrp);
    switch (frame.destination.back()) {
    case IEEE_GROUP_STP: return check_mstp(frame);
    case IEEE_GROUP_PROVIDER_STP: return check_provider_mstp(frame);
    case IEEE_GROUP_MVRP:
        return punt_if_run(frame, mvrp && frame.circuit_has(ac::punt_stp_1d), PUNT_MVRP_DOT1D,
                           PUNT_MVRP_DOT1D_MBQ);
    case IEEE_GROUP_PROVIDER_MVRP:
        return punt_if_run(frame, mvrp && frame.circuit_has(ac::punt_stp_1ad), PUNT_MVRP_DOT1AD,
                           PUNT_MVRP_DOT1AD_MBQ);
    default: return L2_CTRL_ING_NONE;
    }
}

hvx_l2_ctrl_opcode check_erp_packet(const control_frame& frame) {
    if (frame.destination != r_aps_mac) return L2_CTRL_ING_NONE;
    return frame.circuit_has(ac::r_aps_chan_en) ? consumed(punt_erp_pkt_ing(frame.env)) : L2_CTRL_ING_FORWARD;
}

}  // namespace fwd
