#include "dplane/punt/injected.h"

namespace fwd {

packet_disposed punt_injected_packet(env_t env, stage direction, const punt_hdr_st& header,
                                     hvx_punt_reason reason) {
    using f = punt_hdr_f;
    punt_fields_st fields{
        .punt_reason = reason,
        .punt_subreason = header[f::punt_subreason],
        .direction = direction,
        .packet_type = header[f::pkt_type],
        .layer2_type = header[f::layer2_type],
        .layer2_proto_flags = header[f::l2_proto_flags],
        .input_ifh = header[f::input_if_handle],
        .output_ifh = header[f::output_if_handle],
        .vrf_or_xconnect_id = header[f::table_id_or_xconnect_id],
        .packet_payload = std::end(header.bytes),
        .packet_payload_length = u32{header[f::feature_hdr_len]} + header[f::pkt_len],
        .feature_header_length = header[f::feature_hdr_len],
        .network_start_offset = header[f::network_start_offset],
        .raw_hash = header[f::raw_hash],
        .lag_member_id = header[f::lagm],
        .rldi_member_id = header[f::rldim],
        .nrldi_member_id = header[f::nrldim],
        .qos_info = header[f::qos_info],
        .rp_destined = bool(header[f::mbq_punt_or_l2snoop_orig]),
        .bad_actor = bool(header[f::sc_bad_actor]),
        .remote_punt = bool(header[f::bfd_remote_punt]),
        .timestamp = bool(header[f::ts]),
        .gre_pwhe = bool(header[f::gre_pwhe]),
        .abf = bool(header[f::abf]),
        .already_forwarded = bool(header[f::already_forwarded]),
        .is_multicast = bool(header[f::is_multicast]),
    };
    if (direction == stage::egr && reason == PUNT_PTP_IPV4) fields.packet_type = HVX_PKT_IPV4;
    if (direction == stage::egr && reason == PUNT_PTP_IPV6) fields.packet_type = HVX_PKT_IPV6;
    return punt_packet(env, fields);
}

packet_disposed punt_netflow_record(env_t env, stage direction, bytes_view netflow_header,
                                    const u8* packet_payload, u32 packet_payload_length) {
    const u8 type = env->nf.status.type;
    const bool ingress = direction == stage::ing;
    const punt_fields_st fields{
        .punt_reason = PUNT_NETFLOW,
        .context = punt_context::nf,
        .direction = direction,
        .packet_type = type == NF_TYPE_MPLS     ? HVX_PKT_MPLS
                       : type == NF_TYPE_RAW_V6 ? HVX_PKT_IPV6
                                                : HVX_PKT_IPV4,
        .input_ifh = env->input_ifh,
        .output_ifh = env->output_ifh,
        .np_port = u16(ingress ? env->baf[baf_f::baf_port] : env->egr_port_id),
        .vrf_or_xconnect_id = env->vrf_id,
        .feature_payload = netflow_header,
        .packet_payload = packet_payload,
        .packet_payload_length = packet_payload_length,
        .network_start_offset = u8(ingress ? pkt_get_rx_ip_offset(env) : 0),
        .raw_hash = env->l3_raw_hash,
    };
    return punt_packet(env, fields);
}

}  // namespace fwd
