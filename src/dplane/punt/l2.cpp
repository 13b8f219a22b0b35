/*
 * Turns frames into punt records and passes them to `punt_packet`, which polices and sends them. A
 * fill helper lays down the common fields, then the entry point overrides what differs for its
 * protocol, so these assignments have to stay behind the fill. The interface reported is the
 * recurring choice: the plain input handle, the port's own on a satellite bundle member, or the
 * handle from the Layer 2 or Layer 3 record. A MAC security violation takes two steps, being noted
 * in `env` first and punted from there by a later tail step.
 */
#include "dplane/punt/l2.h"

#include "npu/fabric.h"
#include "npu/tail.h"
#include "tables/memory.h"
#include "wire/l2_protocols.h"
#include "wire/ptp.h"

namespace fwd {

namespace {

// Link OAM and E-LMI.
punt_fields_st slow_protocol_fill(env_t env, hvx_punt_reason reason, u32 input_ifh) {
    punt_fields_st fields = frame_fill(env, reason, HVX_PKT_SLOWP);
    fields.input_ifh = input_ifh;
    // Marks where the protocol's own data begins, so that the control plane need not parse the
    // link header again.
    fields.network_start_offset = env->baf[baf_f::l3_offset];
    return fields;
}

// A frame that bridging has looked at, and may have rewritten.
punt_fields_st bridged_fill(env_t env, hvx_punt_reason reason, hvx_pkt_type type, u32 xid) {
    punt_fields_st fields = frame_fill(env, reason, type);
    fields.vrf_or_xconnect_id = xid;
    // Length and header size come from bridging's own fields, since a rewrite may have left the
    // frame different from what was received.
    fields.packet_payload_length = env->l2_frame_len;
    fields.network_start_offset = env->l2_hdr_len;
    return fields;
}

punt_fields_st snoop_fill(env_t env, snooped what) {
    const l2_punt_state_st& snoop = env->l2_punt;
    // `receiving_ifhandle` below reads `ing_uidb` on a Layer 3 interface and `ing_uidb_ext` on a
    // Layer 2 one, so the right record must be in place before it is called. Layer 3 reads it
    // afresh each time; Layer 2 does so only if the snooping state asks, and otherwise uses what
    // `ing_uidb_ext` already holds.
    if (!env->baf[baf_f::l2_uidb])
        read_entry<ING_UIDB_STR>(env->baf[baf_f::uidb_index], env->ing_uidb);
    else if (snoop.l2snoop_read_l2_uidb_ext)
        read_entry<ING_UIDB_EXT_STR>(env->baf[baf_f::uidb_index], env->ing_uidb_ext);

    punt_fields_st fields =
        bridged_fill(env, snoop.l2snoop_punt_reason, HVX_PKT_L2SNOOP, snoop.l2snoop_rawSXID);
    fields.input_ifh = receiving_ifhandle(env);
    fields.layer2_proto_flags = u8(what);
    return fields;
}

}  // namespace

punt_fields_st l2_fill(env_t env, hvx_punt_reason reason, punt_layer2_type_e layer2_type) {
    punt_fields_st fields = frame_fill(env, reason, HVX_PKT_L2);
    fields.layer2_type = layer2_type;
    fields.input_ifh = env->input_ifh;
    // Needs the `np_port` that `frame_fill` has set. The handle is 0 for a virtual interface or a
    // port without an entry.
    fields.port_ifh = punt_get_port_ifh(env, fields.np_port);
    return fields;
}

packet_disposed punt_link_protocol(env_t env, const link_punt_row& protocol) {
    // A bundle member reports under a reason and a handle of its own. LLDP there goes out as
    // PUNT_LLDP_MBQ with the port's handle, elsewhere as PUNT_LLDP with `input_ifh`.
    const bool icl_bundle = env->ing_port[ingress_port_st::port_member_iclbundle];
    punt_fields_st fields =
        l2_fill(env, icl_bundle ? protocol.icl_reason : protocol.reason, protocol.layer2_type);
    if (icl_bundle) fields.input_ifh = env->ing_port[ingress_port_st::port_if_handle];
    if (protocol.slow_protocol) fields.network_start_offset = env->baf[baf_f::l3_offset];
    return punt_packet(env, fields);
}

packet_disposed punt_efm_ing(env_t env) {
    // The same choice as in `punt_link_protocol`, made here because this punt is a slow-protocol
    // record without a `layer2_type`.
    if (env->ing_port[ingress_port_st::port_member_iclbundle])
        return punt_packet(
            env, slow_protocol_fill(env, PUNT_EFM_MBQ, env->ing_port[ingress_port_st::port_if_handle]));
    return punt_packet(env, slow_protocol_fill(env, PUNT_EFM, env->input_ifh));
}

packet_disposed punt_elmi_ing(env_t env) {
    return punt_packet(env, slow_protocol_fill(env, PUNT_ELMI, env->input_ifh));
}
packet_disposed punt_sdp_ing(env_t env) { return punt_packet(env, l2_fill(env, PUNT_SDP, PUNT_L2_PROTOCOL)); }
packet_disposed punt_arp_ing(env_t env) { return punt_packet(env, l2_fill(env, PUNT_ARP, PUNT_L2_PROTOCOL)); }
packet_disposed punt_pppoe_ing(env_t env) { return punt_packet(env, l2_fill(env, PUNT_PPPOE, PUNT_L2_NONE)); }

// The punt starts at the PPP protocol field, behind at most a subscriber's two tags.
packet_disposed punt_ppp_ing(env_t env) {
    const auto* const tags = &header_at<vlan_tag_st>(env->pkt_start + ether_type_offset);
    // The first tag may be of either type, the second only 802.1Q. The second is looked at only if
    // the first is a tag, as otherwise those bytes belong to the payload.
    u32 num_tags = tags[0].tpid == be16(ETHERTYPE_DOT1AD) || tags[0].tpid == be16(ETHERTYPE_VLAN);
    if (num_tags && tags[1].tpid == be16(ETHERTYPE_VLAN)) ++num_tags;

    punt_fields_st fields = l2_fill(env, PUNT_PPP, PUNT_L2_NONE);
    // The tags sit between the addresses and the EtherType, so each moves the PPPoE header by one
    // tag. With two tags the payload starts at 14 + 2 * 4 + 6 = 28, with none at 20.
    fields.set_payload(
        env, env->pkt_start + sizeof(ether_hdr) + num_tags * sizeof *tags + offsetof(pppoe_hdr_st, protocol));
    return punt_packet(env, fields);
}

packet_disposed punt_ptp_eth_ing(env_t env, u8 message_type) {
    punt_fields_st fields = l2_fill(env, PUNT_PTP_ETHERNET, PUNT_L2_PROTOCOL);
    // Of the message types only these three get a receive timestamp, which the feature code makes
    // `deliver` append. An Announce message, for instance, is punted without one.
    fields.timestamp =
        message_type == PTP_SYNC || message_type == PTP_DELAY_REQ || message_type == PTP_DELAY_RESP;
    if (fields.timestamp) fields.feature_codepoint = PUNT_PTP_RX_APPEND_TIMESTAMP;
    return punt_packet(env, fields);
}

punt_fields_st osi_fill(env_t env, hvx_punt_reason reason) {
    punt_fields_st fields = l2_fill(env, reason, PUNT_L2_PROTOCOL);
    // Replaces the Layer 2 type from `l2_fill`, so that the record is that of a network-layer
    // packet and its offset skips the LLC header.
    fields.packet_type = HVX_PKT_LPTS;
    fields.network_start_offset = env->baf[baf_f::l3_offset] + llc_header_length;
    // Read with the Layer 3 layout, hence valid only if `ing_uidb` holds a Layer 3 record.
    fields.vrf_or_xconnect_id = env->ing_uidb[ing_l3_f::table_id];
    return fields;
}

packet_disposed punt_unknown_osi_ing(env_t env) { return punt_packet(env, osi_fill(env, PUNT_UNKNOWN_OSI)); }

packet_disposed punt_l2_pvst_ing(env_t env, hvx_punt_reason reason, u32 pkt_len) {
    punt_fields_st fields = l2_fill(env, reason, PUNT_L2_ETHERNET);
    // Replaces the `input_ifh` of `l2_fill` by the handle in the interface's record.
    fields.input_ifh = receiving_ifhandle(env);
    fields.packet_payload_length = pkt_len;
    return punt_packet(env, fields);
}

// The spanning tree may run on the main interface, though a sub-interface takes its frames.
packet_disposed punt_l2_mstp_mvrp_ing(env_t env, hvx_punt_reason reason) {
    // `l2_uidb` is tested first because the two spanning tree bits exist only in the Layer 2
    // layout of `ing_uidb`. Either bit is enough to report the main interface.
    const bool on_main = env->baf[baf_f::l2_uidb] &&
                         any_set(env->ing_uidb, ing_l2_f::punt_stp_1d_main, ing_l2_f::punt_stp_1ad_main);
    punt_fields_st fields = l2_fill(env, reason, PUNT_L2_ETHERNET);
    fields.input_ifh =
        on_main ? env->ing_uidb_ext[ing_ext_l2_f::uidb_ifhandle_main] : receiving_ifhandle(env);
    return punt_packet(env, fields);
}

packet_disposed punt_l2_egr_stp(env_t env, hvx_punt_reason reason) {
    punt_fields_st fields = l2_fill(env, reason, PUNT_L2_ETHERNET);
    fields.direction = stage::egr;
    // Clears what `l2_fill` has put in, as at egress the frame is reported by its outgoing
    // interface.
    fields.input_ifh = 0;
    fields.output_ifh = env->output_ifh;
    fields.vrf_or_xconnect_id = received_fabric_header(env)[fab_f::l2::sxid];
    // At egress the fabric header still precedes the frame, so the payload starts behind it.
    fields.set_payload(env, env->pkt_start + fab_f::l2::layout.length);
    return punt_packet(env, fields);
}

packet_disposed punt_erp_pkt_ing(env_t env) {
    count(env, counter::ethernet_ring_protection_switching_protocol);
    // The same flag lies in different places in the two record layouts, so the interface's kind
    // must pick the field.
    const bool global =
        env->baf[baf_f::l2_uidb] ? env->ing_uidb[ing_l2_f::global_int] : env->ing_uidb[ing_l3_f::global_int];
    punt_fields_st fields = frame_fill(env, global ? PUNT_ERP_MBQ : PUNT_ERP_LC, HVX_PKT_L2);
    fields.input_ifh = receiving_ifhandle(env);
    fields.network_start_offset = env->baf[baf_f::l3_offset];
    return punt_packet(env, fields);
}

packet_disposed punt_ipiw_ip_arp(env_t env, u32 raw_xid) {
    punt_fields_st fields = frame_fill(env, PUNT_L2VPN_IPIW_ARP, HVX_PKT_L2);
    // A Layer 3 interface is reported as 0, leaving `raw_xid` to identify the circuit.
    fields.input_ifh = env->baf[baf_f::l2_uidb] ? receiving_ifhandle(env) : 0;
    fields.vrf_or_xconnect_id = raw_xid;
    fields.network_start_offset = env->network_start - env->pkt_start;
    return punt_packet(env, fields);
}

// The punt is put off, so its inputs wait in `env`: `output_ifh` carries `orig_sxid`, not an
// interface. Nothing may overwrite these three fields before `punt_mac_security_ing` has read
// them.
void punt_process_l2_ing_mac_secure(env_t env, u32 raw_xid, u32 orig_sxid, hvx_punt_reason reason) {
    env->xconnect_id = raw_xid;
    env->output_ifh = orig_sxid;
    env->l2_punt.ms_punt_reason = reason;
    enable_tail_processing(env, tail_proc_l2_punt_ms);
}

void punt_mac_security_ing(env_t env) {
    punt_fields_st fields = bridged_fill(env, env->l2_punt.ms_punt_reason, HVX_PKT_L2, env->xconnect_id);
    fields.output_ifh = env->output_ifh;
    punt_packet(env, fields);
}

packet_disposed punt_l2snoop_ing(env_t env, snooped what) { return punt_packet(env, snoop_fill(env, what)); }

void punt_l2snoop_ing_punt_and_fwd(env_t env) {
    punt_fields_st fields = snoop_fill(env, snooped::membership);
    // Tells the control plane not to forward the frame a second time.
    fields.already_forwarded = true;
    punt_packet(env, fields);
}

}  // namespace fwd
