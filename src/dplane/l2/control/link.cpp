// The protocols between the two ends of a link. Most belong to the port, and so come untagged: a tagged
// frame is a customer's data on a circuit, and an error on a Layer 3 interface.
#include "dplane/l2/control/frame.h"
#include "dplane/punt/l2.h"
#include "npu/fabric.h"
#include "npu/transmit.h"
#include "wire/ptp.h"

namespace fwd {

namespace {

using port_f = ingress_port_st;

// Drops the frame and charges only `why`; the checks that must also charge the interface call
// `l2_ctrl_if_drop_with_stats` instead.
hvx_l2_ctrl_opcode drop(const control_frame& frame, counter why) {
    return consumed(drop_packet(frame.env, why));
}

hvx_l2_ctrl_opcode punt(const control_frame& frame, const link_punt_row& protocol) {
    return consumed(punt_link_protocol(frame.env, protocol));
}

// The answer for a frame that its protocol does not take here. On a circuit it goes on as data and
// `why` is not counted; on a Layer 3 interface it is dropped under `why`.
hvx_l2_ctrl_opcode pass_or_drop(const control_frame& frame, counter why) {
    return frame.on_circuit() ? L2_CTRL_ING_FORWARD : drop(frame, why);
}

hvx_l2_ctrl_opcode handle_tagged(const control_frame& frame) {
    return pass_or_drop(frame, counter::tagged_l3_packet_for_mstp_mvrp_lldp_udld_lacp);
}

// The subtype of a slow protocol, or 0.
u8 slow_protocol_of(const control_frame& frame) {
    // An empty payload also gives 0, because `byte` answers 0 past the end. The type field is not
    // looked at here, only the address and the first byte.
    return frame.destination == ieee_group_mac(IEEE_GROUP_SLOW_PROTOCOLS) ? frame.byte(0) : 0;
}

// The frame crosses the fabric, to leave as it is by the interface that it came in on.
packet_disposed loop_back(env_t env) {
    using lpbk = fab_f::lpbk;
    // Both interface handles are the input's own, which is what sends the frame back where it came
    // from. The frame follows the fabric header whole, from `pkt_start` and at its current length,
    // with nothing rewritten.
    fabric_hdr_st& fab = start_fabric_header(env, env->fabric_rewrite(), lpbk::layout)
                             .set(fab_f::nph_type, NPH_EFM_LOOPBACK)
                             .set(lpbk::pkt_len, env->curr_pkt_len)
                             .set(lpbk::input_if_handle, env->input_ifh)
                             .set(lpbk::parent_if_handle, env->input_ifh);
    return transmit(env, {fabric_bytes(fab, lpbk::layout), {}, env->pkt_start, env->curr_pkt_len},
                    DISP_TO_FAB);
}

}  // namespace

hvx_l2_ctrl_opcode handle_lldp(const control_frame& frame) {
    if (frame.tagged()) return handle_tagged(frame);
    // The port's enable bit matters only on a circuit. A Layer 3 interface punts untagged LLDP
    // whatever the bit says.
    if (frame.on_circuit() && !frame.port_has(port_f::port_lldp_enable)) return L2_CTRL_ING_FORWARD;
    return punt(frame, link_punt::lldp);
}

hvx_l2_ctrl_opcode check_udld_packet(const control_frame& frame) {
    // Other protocols share this address, `check_qxk_packet` among them, so the SNAP protocol has
    // to match too before the frame is claimed.
    if (frame.destination != discovery_mac || !frame.is_snap(SNAP_UDLD)) return L2_CTRL_ING_NONE;
    if (frame.tagged()) return handle_tagged(frame);
    if (!frame.port_has(port_f::port_udld_enable)) return pass_or_drop(frame, counter::unexpected_udld);
    return punt(frame, link_punt::udld);
}

hvx_l2_ctrl_opcode check_qxk_packet(const control_frame& frame) {
    if (frame.destination != discovery_mac || !frame.is_snap(SNAP_QXK)) return L2_CTRL_ING_NONE;
    // This one does not use `handle_tagged`: a Layer 3 interface punts the frame with or without
    // tags. On a circuit it must be untagged and `punt_zev_main` set, or it is data.
    if (frame.on_circuit() && (frame.tagged() || !frame.circuit_has(ing_l2_f::punt_zev_main)))
        return L2_CTRL_ING_FORWARD;
    return punt(frame, link_punt::qxk);
}

// A cross-connect carries its customer's bundle; a bridge domain cannot.
hvx_l2_ctrl_opcode check_lacp_packet(const control_frame& frame) {
    const u8 subtype = slow_protocol_of(frame);
    if (subtype != SLOW_LACP && subtype != SLOW_MARKER) return L2_CTRL_ING_NONE;
    // The order of these tests sorts the cases. An untagged frame on a bundle is punted, whether
    // the bundle routes or is a circuit, and a tagged one on a Layer 3 interface is dropped. What
    // is left, tagged on a circuit or untagged outside a bundle, goes on only over a
    // cross-connect.
    if (!frame.tagged() && frame.on_bundle()) return punt(frame, link_punt::lacp_marker);
    if (frame.tagged() && !frame.on_circuit()) return handle_tagged(frame);
    return frame.cross_connected() ? L2_CTRL_ING_FORWARD : drop(frame, counter::unexpected_lacp);
}

hvx_l2_ctrl_opcode check_synce_packet(const control_frame& frame) {
    if (slow_protocol_of(frame) != SLOW_SYNCE) return L2_CTRL_ING_NONE;
    return frame.tagged() ? handle_tagged(frame) : punt(frame, link_punt::synce);
}

hvx_l2_ctrl_opcode check_sdp_packet(const control_frame& frame) {
    if (!frame.is_snap(SNAP_SDP)) return L2_CTRL_ING_NONE;
    if (frame.tagged()) return handle_tagged(frame);
    // `satellite_IC` belongs to the Layer 3 layout of `ing_uidb`, so the circuit test must come
    // first: on a circuit the same record is read through `ing_l2_f`.
    if (frame.on_circuit() || !frame.env->ing_uidb[ing_l3_f::satellite_IC])
        return pass_or_drop(frame, counter::satellite_discovery_discard);
    return consumed(punt_sdp_ing(frame.env));
}

hvx_l2_ctrl_opcode check_efm_packet(const control_frame& frame) {
    // Claims the frame by its first byte alone and does not compare the destination. With link OAM
    // disabled, a circuit answers that the frame is not this protocol's, which leaves it to the
    // other checks, while a Layer 3 interface drops it.
    if (frame.tagged() || frame.byte(0) != SLOW_EFM) return L2_CTRL_ING_NONE;
    if (frame.port_has(port_f::port_efm_enable)) return consumed(punt_efm_ing(frame.env));
    return frame.on_circuit() ? L2_CTRL_ING_NONE : drop(frame, counter::efm_disabled);
}

// While link OAM tests a port, only its own frames, which end the test, get any further.
hvx_l2_ctrl_opcode check_efm_loopback(const control_frame& frame) {
    if (frame.type_or_len == ETHERTYPE_SLOW_PROTOCOLS || frame.byte(0) == SLOW_EFM || frame.cross_connected())
        return L2_CTRL_ING_NONE;
    // Blocking is tested before loopback, so a port with both bits set drops the frame and sends
    // nothing back.
    if (frame.port_has(port_f::port_efm_block_ingress))
        return l2_ctrl_if_drop_with_stats(frame.env, counter::efm_blocked);
    return frame.port_has(port_f::port_efm_loopback) ? consumed(loop_back(frame.env)) : L2_CTRL_ING_NONE;
}

hvx_l2_ctrl_opcode check_elmi_packet(const control_frame& frame) {
    // The address alone claims the frame. A wrong type is therefore dropped and charged even on a
    // cross-connect, since that test comes before the one that lets the customer's frames through.
    if (frame.destination != ieee_group_mac(IEEE_GROUP_ELMI)) return L2_CTRL_ING_NONE;
    if (frame.type_or_len != ETHERTYPE_ELMI)
        return l2_ctrl_if_drop_with_stats(frame.env, counter::elmi_invalid_ethertype);
    if (frame.cross_connected()) return L2_CTRL_ING_FORWARD;
    return frame.port_has(port_f::port_elmi_enable) ? consumed(punt_elmi_ing(frame.env))
                                                    : drop(frame, counter::elmi_disabled);
}

hvx_l2_ctrl_opcode check_ptp_eth_packet(const control_frame& frame) {
    if (frame.destination != ptp_mac && frame.destination != ieee_group_mac(IEEE_GROUP_NEAREST_BRIDGE))
        return L2_CTRL_ING_NONE;
    // The message type comes from the first byte of the payload. No enable bit is tested and tags
    // make no difference: a frame to either address is punted.
    return consumed(punt_ptp_eth_ing(frame.env, ptp_message_type(frame.byte(0))));
}

}  // namespace fwd
