/*
 * Takes a finished punt record through policing, feature handling and transmission. The entry that
 * governs this comes from the punt reason table or, for LPTS, from the flow that was matched; from
 * there both share one path. A packet is either refused and counted as policed, dropped for an
 * entry that cannot be delivered, or counted as punted and sent to each destination of the entry.
 */
#include "dplane/punt/punt.h"

#include "dplane/punt/header.h"
#include "dplane/timing.h"
#include "npu/policer.h"
#include "npu/transmit.h"
#include "tables/punt_streams.h"
#include "wire/control_ethernet.h"
#include "wire/inject_headers.h"

namespace fwd {

namespace {

using entry_f = punt_reason_entry_st;
using dest_f = punt_dest_info_st;

// The listener tag of the hosted applications, which have a channel of their own.
constexpr u8 tpa_listener_tag = 24;

// A flow may refuse IP precedences, a bit for each. In a tunnel it is the transport header's that counts.
bool precedence_refused(env_t env, const punt_fields_st& fields, const lpts_hash_result_t& flow) {
    if (fields.context != punt_context::ipv4 && fields.context != punt_context::ipv6) return false;
    const u8* const ip = env->pkt_start + pkt_get_rx_ip_offset(env);
    const auto& ipv6 = header_at<ipv6_hdr_st>(ip);
    // Both families keep the version in the same first bits, so reading it through the IPv6 view
    // is valid for IPv4 too.
    const u8 traffic_class =
        ipv6.version() == 6 ? ipv6.traffic_class() : header_at<ipv4_hdr_st>(ip).traffic_class();
    // The top three bits of the traffic class are the precedence. A class of 0xB8 gives 0xB8 >> 5
    // = 5, so bit 5 of `ip_tos` decides.
    return flow[entry_f::ip_tos] >> (traffic_class >> 5) & 1;
}

bool passes_policer(env_t env, const punt_fields_st& fields, const punt_reason_entry_st& entry) {
    // A zero policer refuses everything, so it comes before the exemption of the `nf` context,
    // which skips only the rate check.
    if (entry[entry_f::zero_policer]) return false;
    return fields.context == punt_context::nf || punt_policer_conforms(env, entry);
}

// The continuity checks of a bundle are run by the line card, wherever their reason would send them.
void punt_feature_bundle_offload(const punt_fields_st& fields, punt_reason_entry_st& entry) {
    if (fields.punt_reason != PUNT_CFM_CC_MBQ) return;
    if (fields.packet_type != HVX_PKT_ING_CFM_LAG && fields.packet_type != HVX_PKT_EGR_CFM_LAG) return;
    for (u32 i = 0; i < entry[entry_f::dest_count]; ++i) {
        // Only the node's type changes; the node is written back whole into `deliver`'s own copy
        // of the entry.
        punt_dest_info_st node = entry[entry_f::dest_nodes[i]];
        entry.set(entry_f::dest_nodes[i], node.set(dest_f::node_type, HVX_PUNT_DEST_NODE_LC_ACTIVE));
    }
}

bool is_served(hvx_punt_dest_node node) {
    return node == HVX_PUNT_DEST_NODE_LC_ACTIVE || node == HVX_PUNT_DEST_NODE_LC_STANDBY ||
           node == HVX_PUNT_DEST_NODE_RP_ACTIVE || node == HVX_PUNT_DEST_NODE_RP_STANDBY;
}

// One destination of another type refuses the whole punt, so a packet is not sent to some of its
// destinations and then found undeliverable.
bool is_deliverable(const punt_reason_entry_st& entry) {
    for (u32 i = 0; i < entry[entry_f::dest_count]; ++i)
        if (!is_served(entry[entry_f::dest_nodes[i]][dest_f::node_type])) return false;
    return stream_priorities[entry[entry_f::stream_id]] != HVX_STREAM_PRIORITY_INVALID;
}

// Sets the metadata for one destination and overwrites that of the one before, so it has to run
// right before each transmission. The priority counts from HVX_STREAM_PRIORITY_CRUCIAL, which
// itself becomes 0.
void plat_prepare_punt_state(env_t env, const punt_reason_entry_st& entry, u32 dest_index) {
    const punt_dest_info_st node = entry[entry_f::dest_nodes[dest_index]];
    vek_vnet_buffer_st& metadata = env->metadata();
    metadata.dpa_priority = stream_priorities[entry[entry_f::stream_id]] - HVX_STREAM_PRIORITY_CRUCIAL;
    metadata.punt_destination =
        ce_rsi_to_ip(node[dest_f::ce::rack], node[dest_f::ce::slot], node[dest_f::ce::instance]);
}

// The last destination may have the packet itself.
void send_to_destinations(env_t env, const punt_fields_st& fields, const punt_reason_entry_st& entry) {
    const punt_hdr_st header = plat_build_punt_header(env, fields, entry);
    // Without a payload of its own the punt starts at the beginning of the packet.
    const transmit_st punt{header.bytes, fields.feature_payload,
                           fields.packet_payload ? fields.packet_payload : env->pkt_start,
                           fields.packet_payload_length};
    const vek_disp_e disposition = punt_disposition(entry);
    for (u32 i = 0, destinations = entry[entry_f::dest_count]; i < destinations; ++i) {
        plat_prepare_punt_state(env, entry, i);
        // Earlier destinations must leave the packet memory in place for the next. With two, the
        // first send keeps it and the second gives it up.
        if (i + 1 < destinations)
            npu_xmit_pkt_keep_gpm(env, punt, disposition);
        else
            transmit(env, punt, disposition);
    }
}

// The record and the entry are this punt's own copies, for its feature to change.
packet_disposed deliver(env_t env, punt_fields_st fields, punt_reason_entry_st entry) {
    // Declared outside the switch so that the stamp still exists when the feature header is sent.
    u8 stamp[rx_timestamp_hdr_st::size] = {};
    switch (fields.feature_codepoint) {
    case PUNT_NO_FEATURES: break;
    case PUNT_BUNDLE_OFFLOAD: punt_feature_bundle_offload(fields, entry); break;
    case PUNT_IPSLA_RX_APPEND_TIMESTAMP:
        ipsla_rx_append_timestamp({stamp, sizeof(ipsla_hdr_st)});
        fields.set_feature_header({stamp, sizeof(ipsla_hdr_st)});
        break;
    case PUNT_PTP_RX_APPEND_TIMESTAMP:
    case PUNT_MPLS_PM_RX_APPEND_TIMESTAMP:
        cmn_timing_rx_append_timestamp(stamp);
        fields.set_feature_header(stamp);
        break;
    }
    // Checked after the switch because the bundle offload may have changed the node types, and
    // before counting so that an undeliverable packet does not count as punted.
    if (!is_deliverable(entry)) return drop_packet(env, counter::drop_due_to_invalid_table_content);

    count_punt(env, fields, entry, punt_event::punted);
    send_to_destinations(env, fields, entry);
    return {};
}

packet_disposed police_and_deliver(env_t env, const punt_fields_st& fields,
                                   const punt_reason_entry_st& entry) {
    if (passes_policer(env, fields, entry)) return deliver(env, fields, entry);
    count_punt(env, fields, entry, punt_event::policed);
    // `count_punt` has already accounted for the packet, so the drop adds no counter.
    return drop_packet_no_counter(env);
}

}  // namespace

packet_disposed punt_packet(env_t env, const punt_fields_st& fields) {
    punt_reason_entry_st entry;
    if (!read_entry<PUNT_REASON_STR>(fields.punt_reason, entry))
        return drop_packet(env, counter::drop_due_to_invalid_table_content);
    return police_and_deliver(env, fields, entry);
}

packet_disposed punt_packet_lpts(env_t env, const punt_fields_st& fields, const lpts_hash_result_t& flow) {
    // A flow with a zero policer skips the precedence check, so that its packets count as policed
    // and not as `lpts_ip_tos_check`.
    if (!flow[entry_f::zero_policer] && precedence_refused(env, fields, flow))
        return drop_packet(env, counter::lpts_ip_tos_check);
    return police_and_deliver(env, fields, flow);
}

vek_disp_e punt_disposition(const punt_reason_entry_st& entry) {
    return entry[entry_f::lpts_listener_tag] == tpa_listener_tag ? DISP_PUNT_TPA : DISP_PUNT;
}

// The flag selects the table, so index 7 names two different policers. The charge is the same
// whatever the packet's length, and any result but POLICE_CONFORM refuses.
bool punt_policer_conforms(env_t env, const punt_reason_entry_st& entry) {
    const u32 index = entry[entry_f::policer_index];
    return (entry[entry_f::is_dynamic_policer]
                ? police_lookup<DYN_POLICER_STR>(env, police_one_packet, index)
                : police_lookup<STATIC_POLICER_STR>(env, police_one_packet, index)) == POLICE_CONFORM;
}

void count_punt(env_t env, const punt_fields_st& fields, const punt_reason_entry_st& entry,
                punt_event event) {
    count_on_entry(env, entry, event, fields.packet_length());
    count_in_node(env, punt_counter(fields.punt_reason, event));
    // With static statistics `count_on_entry` has already used a global counter, so only dynamic
    // entries add the one of the reason. A delivered punt with PUNT_INVALID has none, though a
    // policed one is still counted.
    if (entry[entry_f::is_dynamic_stats] &&
        (fields.punt_reason != PUNT_INVALID || event != punt_event::punted))
        count(env, punt_counter(fields.punt_reason, event));
}

void count_on_entry(env_t env, const punt_reason_entry_st& entry, punt_event event, u32 bytes) {
    // An entry's counters lie side by side, one for each event. Static indices are checked against
    // the table's size, and one beyond it is not counted.
    const u32 index = entry[entry_f::stats_index] + u32(event);
    if (entry[entry_f::is_dynamic_stats])
        count_pair(env, index, bytes);
    else if (index < num_static_counters)
        count(env, counter(index));
}

// Returns 0 if the port has no entry or the packet came from a virtual interface, where the port's
// handle would mislead.
u32 punt_get_port_ifh(env_t env, u16 np_port) {
    const ingress_port_st* const port = table_entry<ING_PORT_STR>(np_port);
    return port && !env->flags.virtual_interface ? (*port)[ingress_port_st::port_if_handle] : 0;
}

}  // namespace fwd
