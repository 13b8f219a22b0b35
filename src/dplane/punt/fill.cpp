#include "dplane/punt/fill.h"

#include "dplane/family.h"
#include "npu/fabric.h"
#include "tables/memory.h"

namespace fwd {

as_received::as_received(env_t env, bytes_span header) : env_(env), header_(header) {
    std::memcpy(saved_, header.data(), header.size());
}

// The checksum follows the TTL and is not itself put back: a feature may have changed more of the header.
as_received::as_received(env_t env, ipv4_hdr_st& ip, u8 ttl)
    : as_received(env, {start_of(ip), sizeof saved_}) {
    if (ip.ttl == ttl) return;
    ip.set_ttl(ttl);
    if (ip.checksum == be16(0xffff)) ip.checksum = be16(0);  // the zero that a sender writes
}

as_received::as_received(env_t env, ipv6_hdr_st& ip, u8 hop_limit)
    : as_received(env, {start_of(ip), offsetof(ipv6_hdr_st, src)}) {
    ip.set_ttl(hop_limit);
}

as_received::as_received(env_t env, mpls_hdr_st& top) : as_received(env, {start_of(top), sizeof top}) {
    if (env->flags.orig_mpls_hdr_valid) top = env->mpls.orig_mpls_hdr;
}

as_received transport_as_received(env_t env) {
    const gre_decap_param_st& gre = env->multipass_param.gre_decap;
    u8* const outer = env->pkt_start + pkt_get_rx_ip_offset(env);
    if (gre.transport_is_ipv4) return {env, header_at<ipv4_hdr_st>(outer), gre.transport_orig_ttl_or_hlim};
    return {env, header_at<ipv6_hdr_st>(outer), gre.transport_orig_ttl_or_hlim};
}

punt_fields_st frame_fill(env_t env, hvx_punt_reason reason, hvx_pkt_type type) {
    return {.punt_reason = reason,
            .packet_type = type,
            .np_port = env->baf[baf_f::baf_port],
            .packet_payload = env->pkt_start,
            .packet_payload_length = env->curr_pkt_len};
}

void set_receiving_interface(env_t env, punt_fields_st& fields) {
    fields.input_ifh = env->ing_uidb[ing_l3_f::uidb_ifhandle];
    fields.vrf_or_xconnect_id = env->ing_uidb[ing_l3_f::table_id];
}

void set_packet_source(env_t env, punt_fields_st& fields) {
    if (env->inject_flags.injected_pkt)
        fields.vrf_or_xconnect_id = env->vrf_id;
    else
        set_receiving_interface(env, fields);
}

void set_subscriber_parent(env_t env, punt_fields_st& fields) {
    if (!env->baf[baf_f::mark_l3::read_bng_uidb_ext] || env->inject_flags.injected_pkt) return;
    if (const auto* const subscriber = table_entry<BNG_ING_UIDB_EXT_STR>(env->baf[baf_f::uidb_index]))
        fields.output_ifh = (*subscriber)[uidb_bng_ext_l3_ing_st::parent_ifhandle];
}

template <class Family>
punt_fields_st ip_ingress_fill(env_t env, hvx_punt_reason reason, ip_pass pass) {
    punt_fields_st fields = frame_fill(env, reason, Family::punt_packet_type);
    fields.network_start_offset = pkt_get_rx_ip_offset(env);
    fields.raw_hash = env->l3_raw_hash;
    set_packet_source(env, fields);
    if (pass == ip_pass::second && !Family::is_v6) return fields;

    fields.context = dplane_family<Family>::ip_context;
    if (env->flags.mpls_to_ip && !env->flags.mpls_expnull_eos)
        fields.vrf_or_xconnect_id = env->vrf_id;  // the label's
    return fields;
}

template <class Family>
punt_fields_st multicast_ingress_fill(env_t env, hvx_punt_reason reason) {
    punt_fields_st fields = frame_fill(env, reason, Family::punt_packet_type);
    fields.network_start_offset = env->l2_hdr_len;
    fields.raw_hash = env->l3_raw_hash;
    if (env->from_gre_tunnel) {
        fields.input_ifh = env->multipass_param.gre_decap.transport_ifhandle;
        fields.vrf_or_xconnect_id = env->multipass_param.gre_decap.transport_vrf_id;
        fields.gre_pwhe = true;
    } else {
        set_packet_source(env, fields);
    }
    return fields;
}

#define INSTANCES(F)                                                             \
    template punt_fields_st ip_ingress_fill<F>(env_t, hvx_punt_reason, ip_pass); \
    template punt_fields_st multicast_ingress_fill<F>(env_t, hvx_punt_reason);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

punt_fields_st ip_egress_fill(env_t env, hvx_punt_reason reason, hvx_pkt_type type, const u8* payload) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    punt_fields_st fields{
        .punt_reason = reason,
        .direction = stage::egr,
        .packet_type = type,
        .input_ifh = fab[fab_f::uni::input_if_handle],
        .vrf_or_xconnect_id = fab[fab_f::uni::vrf],
        .raw_hash = fab[fab_f::uni::raw_hash],
        .lag_member_id = fab[fab_f::uni::lagm],
        .rldi_member_id = fab[fab_f::uni::rldim],
        .nrldi_member_id = fab[fab_f::uni::nrldim],
    };
    fields.set_payload(env, payload);
    return fields;
}

punt_fields_st mpls_egress_fill(env_t env, hvx_punt_reason reason) {
    punt_fields_st fields =
        ip_egress_fill(env, reason, HVX_PKT_MPLS, env->pkt_start + fab_f::uni::layout.length);
    fields.vrf_or_xconnect_id = 0;
    if (fields.input_ifh & 1) fields.input_ifh = 0;  // the word is then no handle
    return fields;
}

punt_fields_st multicast_egress_fill(env_t env, hvx_punt_reason reason, hvx_pkt_type type) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    const ipmc_rep_data_st& copy = env->ipmc_rep_data;
    const bool decapsulated = copy.ipmc_vrf_type == DECAP_VRF;
    punt_fields_st fields{
        .punt_reason = reason,
        .direction = stage::egr,
        .packet_type = type,
        .input_ifh = decapsulated ? fab[fab_f::mc::tunnel_ifh] : fab[fab_f::mc::input_if_handle],
        .output_ifh = env->output_ifh,
        .vrf_or_xconnect_id = copy.ipmc_vrf_type == GLOBAL_VRF ? fab[fab_f::mc::vrf] : fab[fab_f::mc::vrf2],
        .raw_hash = env->l3_raw_hash,
    };
    fields.set_payload(env, env->pkt_start + fab_f::mc::layout.length + (decapsulated ? copy.decap_size : 0));
    return fields;
}

}  // namespace fwd
