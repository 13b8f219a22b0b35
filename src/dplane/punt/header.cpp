#include "dplane/punt/header.h"

#include "npu/hash_bits.h"

namespace fwd {

namespace {

using f = punt_hdr_f;

constexpr u8 punt_nph_length = 12;

void write_path(punt_hdr_st& header, const punt_fields_st& fields) {
    header.set(f::raw_hash, fields.raw_hash);
    if (fields.direction == stage::ing) {
        header.set(f::pkt_dir, PKT_DIR_PUNT_INGRESS)
            .set(f::lagm, hash_get_lag_bits(fields.raw_hash))
            .set(f::nrldim, hash_get_base_nrldi_bits(fields.raw_hash))
            .set(f::rldim, hash_get_1st_rldi_bits(fields.raw_hash));
        return;
    }
    header.set(f::pkt_dir, PKT_DIR_PUNT_EGRESS)
        .set(f::lagm, fields.lag_member_id)
        .set(f::nrldim, fields.nrldi_member_id)
        .set(f::rldim, fields.rldi_member_id);
    if (fields.nhid_valid) header.set(f::nhid_punt, true).set(f::nhid, fields.nhid);
}

void write_interfaces(punt_hdr_st& header, const punt_fields_st& fields, bool local) {
    const bool overridden = local && fields.override_if_local;
    header.set(f::local_punt, local)
        .set(f::input_if_handle, overridden ? fields.input_ifh_override : fields.input_ifh)
        .set(f::table_id_or_xconnect_id, overridden ? fields.vrf_override : fields.vrf_or_xconnect_id)
        .set(f::output_if_handle, fields.output_ifh)
        .set(f::port_if_handle, fields.port_ifh)
        .set(f::np_port, fields.np_port);
}

void write_flags(env_t env, punt_hdr_st& header, const punt_fields_st& fields) {
    const bool is_ip = fields.context == punt_context::ipv4 || fields.context == punt_context::ipv6;
    header.set(f::srv6, is_ip && env->flags.srv6_thread && env->l3_sid_encaps.srv6_punt)
        .set(f::mbq_punt_or_l2snoop_orig, fields.rp_destined)
        .set(f::sc_bad_actor, fields.bad_actor)
        .set(f::bfd_remote_punt, fields.remote_punt)
        .set(f::ts, fields.timestamp)
        .set(f::gre_pwhe, fields.gre_pwhe)
        .set(f::abf, fields.abf)
        .set(f::already_forwarded, fields.already_forwarded)
        .set(f::is_multicast, fields.is_multicast)
        .set(f::l2_proto_flags, fields.layer2_proto_flags);
}

}  // namespace

punt_hdr_st plat_build_punt_header(env_t env, const punt_fields_st& fields,
                                   const punt_reason_entry_st& entry) {
    punt_hdr_st header{};
    header.set(f::nph_length, punt_nph_length)
        .set(f::nph_type, NPH_PUNT_INJECT)
        .set(f::sid, entry[punt_reason_entry_st::stream_id])
        .set(f::punt_reason, fields.punt_reason)
        .set(f::punt_subreason, fields.punt_subreason)
        .set(f::flow_type, fields.flow_type)
        .set(f::qos_info, fields.qos_info)
        .set(f::pbr_class_id, fields.pbr_class_id)
        .set(f::pkt_type, fields.packet_type)
        .set(f::layer2_type, fields.layer2_type)
        .set(f::network_start_offset, fields.network_start_offset)
        .set(f::feature_hdr_len, fields.feature_header_length)
        .set(f::pkt_len, fields.packet_length());
    write_path(header, fields);
    write_interfaces(header, fields, entry[punt_reason_entry_st::lpts_action] == LPTS_ACTION_LOCAL);
    write_flags(env, header, fields);
    return header;
}

}  // namespace fwd
