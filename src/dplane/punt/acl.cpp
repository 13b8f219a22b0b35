#include "dplane/punt/acl.h"

#include "dplane/family.h"
#include "npu/fabric.h"

namespace fwd {

namespace {

template <class Family>
punt_fields_st logged_at_ingress(env_t env, acl_log_point point, hvx_punt_reason reason) {
    punt_fields_st fields = ip_ingress_fill<Family>(env, reason);
    if (point == acl_log_point::multicast) {
        fields.context = punt_context::other;
        set_packet_source(env, fields);
    } else if (point == acl_log_point::l2) {
        fields.input_ifh = env->input_ifh;
        fields.vrf_or_xconnect_id = 0;
    }
    return fields;
}

// An SRv6 endpoint has put its packet back in place.
bytes_view received_l2_header(env_t env) {
    const classify_state_st& saved = env->classify;
    if (env->flags.srv6_thread) return {env->pkt_start.get(), saved.saved_pkt_l2_hdr_len};
    return {saved.packet_save_area.data(),
            std::min<size_t>(saved.saved_pkt_l2_hdr_len, saved.packet_save_area.size())};
}

template <class Family>
punt_fields_st logged_at_egress(env_t env, hvx_punt_reason reason) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    punt_fields_st fields{
        .punt_reason = reason,
        .direction = stage::egr,
        .packet_type = Family::punt_packet_type,
        .input_ifh = fab[fab_f::uni::input_if_handle],
        .vrf_or_xconnect_id = env->flags.mpls_to_ip ? env->vrf_id : fab[fab_f::uni::vrf],
        .raw_hash = env->l3_raw_hash,
    };
    fields.set_payload(env, env->network_start);
    return fields;
}

}  // namespace

template <class Header>
packet_disposed punt_process_acl_ing(env_t env, Header& ip, acl_log_point point, hvx_punt_reason reason) {
    const as_received guard(env, ip);
    if (ip.traffic_class() != env->orig_dscp) ip.set_traffic_class(env->orig_dscp);

    punt_fields_st fields = logged_at_ingress<family_of<Header>>(env, point, reason);
    fields.feature_payload = received_l2_header(env);
    fields.set_payload(env, env->pkt_start + fields.network_start_offset);
    return punt_packet(env, fields);
}
template packet_disposed punt_process_acl_ing(env_t, ipv4_hdr_st&, acl_log_point, hvx_punt_reason);
template packet_disposed punt_process_acl_ing(env_t, ipv6_hdr_st&, acl_log_point, hvx_punt_reason);

template <class Family>
packet_disposed punt_process_acl_egr(env_t env, hvx_punt_reason reason) {
    punt_fields_st fields = logged_at_egress<Family>(env, reason);
    fields.context = dplane_family<Family>::ip_context;
    return punt_packet(env, fields);
}

template <class Family>
packet_disposed punt_process_acl_egr_ipmc(env_t env, hvx_punt_reason reason) {
    punt_fields_st fields = logged_at_egress<Family>(env, reason);
    if (!env->flags.mpls_to_ip) {
        fields.set_payload(env, env->pkt_start + fab_f::mc::layout.length);
        fields.vrf_or_xconnect_id = received_fabric_header(env)[fab_f::mc::vrf];
        fields.output_ifh = env->output_ifh;
    }
    return punt_packet(env, fields);
}

#define INSTANCES(F)                                                          \
    template packet_disposed punt_process_acl_egr<F>(env_t, hvx_punt_reason); \
    template packet_disposed punt_process_acl_egr_ipmc<F>(env_t, hvx_punt_reason);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

void punt_process_acl_egr_mpls_L3(env_t env) {
    if (!env->flags.mpls_to_ip) return;
    punt_fields_st fields = mpls_egress_fill(env, PUNT_ACL_LOG);
    fields.packet_type = ip_header<ipv6_family>(env).version() == 6 ? HVX_PKT_IPV6 : HVX_PKT_IPV4;
    fields.vrf_or_xconnect_id = env->vrf_id;
    fields.set_payload(env, env->network_start);
    punt_packet(env, fields);
}

packet_disposed punt_process_acl_egr_ip_nhindex(env_t env) {
    return received_fabric_header(env)[fab_f::nhindex::v6] ? punt_process_acl_egr<ipv6_family>(env)
                                                           : punt_process_acl_egr<ipv4_family>(env);
}

}  // namespace fwd
