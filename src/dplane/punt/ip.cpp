#include "dplane/punt/ip.h"

#include "dplane/family.h"
#include "npu/fabric.h"

namespace fwd {

namespace {

// The feature header of a packet that a policy has given its next hop.
template <class Family>
struct abf_feature_header {
    typename Family::address nh_addr;
    u16 abf_vrf;
    u16 zero;
};
static_assert(sizeof(abf_feature_header<ipv4_family>) == 8 && sizeof(abf_feature_header<ipv6_family>) == 20);

void set_next_hop_index(env_t env, punt_fields_st& fields) {
    const fabric_hdr_st& fab = received_fabric_header(env);
    fields.nhid_valid = fab[fab_f::nph_type] == (env->flags.mpls_to_ip ? NPH_MPLS_NHINDEX : NPH_IP_NHINDEX);
    fields.nhid = fab[fab_f::nhindex::index];
}

template <class Family>
packet_disposed punt_with_abf_next_hop(env_t env, punt_fields_st& fields) {
    using abf = typename Family::abf;
    const fabric_hdr_st& fab = received_fabric_header(env);
    const abf_feature_header<Family> feature{fab[abf::nh_addr], fab[abf::abf_vrf]};
    fields.set_feature_header(bytes_of(feature));
    fields.abf = true;
    fields.vrf_or_xconnect_id = feature.abf_vrf;
    return punt_packet(env, fields);
}

}  // namespace

template <class Header>
packet_disposed punt_process_ip_ing(env_t env, Header& ip, const ing_punt_row& cause, ip_pass pass) {
    using Family = family_of<Header>;
    cause.fate.record(env);
    const as_received guard(env, ip);
    punt_fields_st fields = ip_ingress_fill<Family>(env, by_family<Family>(cause.ipv4, cause.ipv6), pass);
    if (cause.names_subscriber && !Family::is_v6) set_subscriber_parent(env, fields);
    return punt_packet(env, fields);
}
template packet_disposed punt_process_ip_ing(env_t, ipv4_hdr_st&, const ing_punt_row&, ip_pass);
template packet_disposed punt_process_ip_ing(env_t, ipv6_hdr_st&, const ing_punt_row&, ip_pass);

template <class Header>
packet_disposed punt_process_ip_egr(env_t env, Header& ip, const egr_punt_row& cause) {
    using Family = family_of<Header>;
    cause.fate.record(env);
    const hvx_punt_reason reason = by_family<Family>(cause.ipv4, cause.ipv6);
    const bool labelled = env->flags.mpls_to_ip;
    punt_fields_st fields = labelled ? mpls_egress_fill(env, cause.labelled ? cause.labelled : reason)
                                     : ip_egress_fill(env, reason, Family::punt_packet_type, start_of(ip));
    fields.context = dplane_family<Family>::ip_context;
    set_next_hop_index(env, fields);
    if (labelled) {
        const as_received guard(env, ip);
        return punt_packet(env, fields);
    }
    const bool has_abf = received_fabric_header(env)[fab_f::nph_type] == Family::nph_abf;
    return has_abf && cause.names_abf ? punt_with_abf_next_hop<Family>(env, fields)
                                      : punt_packet(env, fields);
}
template packet_disposed punt_process_ip_egr(env_t, ipv4_hdr_st&, const egr_punt_row&);
template packet_disposed punt_process_ip_egr(env_t, ipv6_hdr_st&, const egr_punt_row&);

template <class Header>
packet_disposed punt_process_ip_egr_forus(env_t env, const Header& ip) {
    using Family = family_of<Header>;
    const u8* const payload =
        env->flags.mpls_to_ip ? env->pkt_start + fab_f::uni::layout.length : start_of(ip);
    punt_fields_st fields = ip_egress_fill(env, Family::route_punt, Family::punt_packet_type, payload);
    fields.context = dplane_family<Family>::ip_context;
    set_next_hop_index(env, fields);
    if (Family::is_v6) fields.output_ifh = env->output_ifh;
    return punt_packet(env, fields);
}
template packet_disposed punt_process_ip_egr_forus(env_t, const ipv4_hdr_st&);
template packet_disposed punt_process_ip_egr_forus(env_t, const ipv6_hdr_st&);

packet_disposed punt_process_gre_v4_decap_ing_fragment(env_t env, ipv4_hdr_st& ip) {
    record_netflow_consume_reason(env, NF_CONSUME_REASON_FOR_US);
    const as_received guard(env, ip);
    punt_fields_st fields = ip_ingress_fill<ipv4_family>(env, PUNT_IPV4_FRAG_TUNNEL);
    fields.context = punt_context::other;
    return punt_packet(env, fields);
}

}  // namespace fwd
