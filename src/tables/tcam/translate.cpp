// The builders of the TCAM keys, from the pieces that they share.
#include "tables/tcam/translate.h"

#include "tables/tcam/keys.h"

namespace fwd {
namespace {

using log_f = superkey_t;

vlan_st vlan_of(const hvx_tcam_vlan_st& tag) {
    using tag_f = hvx_tcam_vlan_st;
    return vlan_st{}
        .set(vlan_st::vid, tag[tag_f::vlan])
        .set(vlan_st::dei, tag[tag_f::de])
        .copy(tag, vlan_st::cos);
}

l4_ports_st ports_of(const superkey_t& in) {
    return l4_ports_st{}
        .set(l4_ports_st::src, in[log_f::src_port])
        .set(l4_ports_st::dest, in[log_f::dst_port]);
}

acl_info_st acl_info_of(const superkey_t& in) {
    return acl_info_st{}
        .set(acl_info_st::acl_id, in[log_f::acl_info::acl_id])
        .set(acl_info_st::acl_common, in[log_f::acl_info::acl_common]);
}

// What every IP key of the access-list family holds besides its addresses.
template <class Key>
void put_transport(const superkey_t& in, Key& key) {
    key.set(Key::l4_ports, ports_of(in))
        .set(Key::prot_tcp_flags / prot_tcp_flags_st::protocol, in[log_f::prot_flags])
        .set(Key::frag, in[log_f::ip_frag])
        .set(Key::tcp, in[log_f::tcp_proto])
        .copy(in, Key::dscp);
}

// The VLAN tags and the internal marks, on which QoS and policy routing both match.
template <class Key>
void put_marks(const superkey_t& in, Key& key) {
    using bf = qos_lookup_key_bf_st;
    key.ref(Key::vlan_tags)
        .set(vlan_tags_st::inner, vlan_of(in[log_f::inner_vlan]))
        .set(vlan_tags_st::outer, vlan_of(in[log_f::outer_vlan]));
    key.ref(Key::qos_bf)
        .copy(in, bf::qos_group)
        .set(bf::discard_class, in[log_f::qos_discard])
        .set(bf::inner_vlan_valid, in[log_f::vlan_in])
        .set(bf::outer_vlan_valid, in[log_f::vlan_out]);
}

template <class Key>
void put_qos_id(const superkey_t& in, Key& key) {
    key.set(Key::qos_info / qos_info_st::qos_id, in[log_f::qos_info::qos_id]);
}

template <class Key>
void put_pbr_origin(const superkey_t& in, Key& key) {
    key.set(Key::pbr_info / pbr_info_st::pbr_id, in[log_f::pbr_info::pbr_id])
        .set(Key::uidb_index, in[log_f::uidb_idx]);
}

void put_ipv4(const superkey_t& in, acl_ipv4_lookup_key_st& key) {
    using key_f = acl_ipv4_lookup_key_st;
    key.set(key_f::src_addr, in[log_f::src_ipv4]).set(key_f::dest_addr, in[log_f::dst_ipv4]);
    put_transport(in, key);
}

void put_ipv4_class(const superkey_t& in, qos_ipv4_lookup_key_st& key) {
    using key_f = qos_ipv4_lookup_key_st;
    put_ipv4(in, key.ref(key_f::part1));
    key.set(key_f::part1 / acl_ipv4_lookup_key_st::dest_port_rng_id, in[log_f::dst_gt_1023])
        .set(key_f::part1 / acl_ipv4_lookup_key_st::src_port_rng_id, in[log_f::src_gt_1023])
        .copy(in, key_f::ttl);
    put_marks(in, key);
}

void put_ipv6(const superkey_t& in, ipv6_acl_qos_lookup_key_st& key) {
    using key_f = ipv6_acl_qos_lookup_key_st;
    key.set(key_f::src_addr, in[log_f::src_ip]).set(key_f::dest_addr, in[log_f::dst_ip]);
    key.copy(in, key_f::dst_gt_1023, key_f::src_gt_1023, key_f::ttl);
    put_transport(in, key);
}

void put_extension_headers(const superkey_t& in, ipv6_acl_qos_lookup_key_st& key) {
    using eh = ipv6_acl_qos_lookup_key_st::eh_flags;
    key.set(eh::hop, in[log_f::v6_hbh])
        .set(eh::ah, in[log_f::v6_ah])
        .set(eh::routing, in[log_f::v6_rh])
        .set(eh::dest, in[log_f::v6_dh]);
}

void put_ethernet(const superkey_t& in, ES_acl_lookup_key_st& key) {
    using key_f = ES_acl_lookup_key_st;
    key.set(key_f::inner_tci, vlan_of(in[log_f::inner_vlan])[vlan_st::tci])
        .set(key_f::outer_tci, vlan_of(in[log_f::outer_vlan])[vlan_st::tci])
        .set(key_f::daddr, in[log_f::dmac])
        .set(key_f::saddr, in[log_f::smac])
        .set(key_f::ether_type, in[log_f::etype])
        .set(key_f::inner_vlan_valid, in[log_f::vlan_in])
        .set(key_f::outer_vlan_valid, in[log_f::vlan_out]);
}

template <class Key>
void put_intercept(const superkey_t& in, Key& key) {
    key.copy(in, Key::ipv4, Key::vrf_id)
        .set(Key::protocol_tcp, in[log_f::tcp_proto])
        .set(Key::fragment, in[log_f::ip_frag])
        .set(Key::app_id, in[log_f::li_info::app_id])
        .set(Key::prot_tflags, in[log_f::prot_flags])
        .set(Key::dscp, in[log_f::tos_exp])
        .set(Key::l4_ports, ports_of(in));
}

void acl_ipv4_tcam_key_xlate(const superkey_t& in, acl_ipv4_lookup_key_st& key) {
    using key_f = acl_ipv4_lookup_key_st;
    put_ipv4(in, key);
    key.set(key_f::acl_info, acl_info_of(in)).set(key_f::ttl_rng_id, in[log_f::ttl]);
}

void acl_ipv6_tcam_key_xlate(const superkey_t& in, acl_ipv6_lookup_key_st& key) {
    put_ipv6(in, key);
    put_extension_headers(in, key);
    key.set(acl_ipv6_lookup_key_st::acl_info, acl_info_of(in));
}

void acl_l2_tcam_key_xlate(const superkey_t& in, ES_acl_lookup_key_st& key) {
    put_ethernet(in, key);
    key.copy(acl_info_of(in), ES_acl_lookup_key_st::acl_id, ES_acl_lookup_key_st::acl_common);
}

void qos_ipv4_tcam_key_xlate(const superkey_t& in, qos_ipv4_lookup_key_st& key) {
    put_ipv4_class(in, key);
    put_qos_id(in, key);
}

void qos_ipv6_tcam_key_xlate(const superkey_t& in, qos_ipv6_lookup_key_st& key) {
    put_ipv6(in, key);
    put_extension_headers(in, key);
    put_marks(in, key);
    put_qos_id(in, key);
}

void qos_mpls_tcam_key_xlate(const superkey_t& in, qos_mpls_lookup_key_st& key) {
    key.copy(in, qos_mpls_lookup_key_st::ttl).set(qos_mpls_lookup_key_st::exp, in[log_f::tos_exp]);
    put_marks(in, key);
    put_qos_id(in, key);
}

void l2_qos_ipv4_tcam_key_xlate(const superkey_t& in, l2_acl_qos_lookup_key_st& key) {
    qos_ipv4_tcam_key_xlate(in, key.ref(l2_acl_qos_lookup_key_st::ipv4));
    put_ethernet(in, key);
}

void l2_qos_ipv6_tcam_key_xlate(const superkey_t& in, l2_acl_qos_lookup_key_st& key) {
    qos_ipv6_tcam_key_xlate(in, key.ref(l2_acl_qos_lookup_key_st::ipv6));
    put_ethernet(in, key);
}

void l2_qos_mpls_tcam_key_xlate(const superkey_t& in, l2_acl_qos_lookup_key_st& key) {
    qos_mpls_tcam_key_xlate(in, key.ref(l2_acl_qos_lookup_key_st::mpls));
    put_ethernet(in, key);
}

void pbr_ipv4_tcam_key_xlate(const superkey_t& in, pbr_ipv4_lookup_key_st& key) {
    using key_f = pbr_ipv4_lookup_key_st;
    put_ipv4_class(in, key);
    put_pbr_origin(in, key);
    key.copy(in, key_f::pkt_len)
        .set(key_f::src_mac, in[log_f::smac])
        .set(key_f::pbr_info / pbr_info_st::app_id, in[log_f::pbr_info::app_id]);
}

void pbr_ipv6_tcam_key_xlate(const superkey_t& in, pbr_ipv6_lookup_key_st& key) {
    put_ipv6(in, key);
    put_marks(in, key);
    put_pbr_origin(in, key);
    key.copy(in, pbr_ipv6_lookup_key_st::pkt_len).set(pbr_ipv6_lookup_key_st::src_mac, in[log_f::smac]);
}

void pbr_mpls_tcam_key_xlate(const superkey_t& in, pbr_mpls_lookup_key_st& key) {
    put_pbr_origin(in, key);
    key.copy(in, pbr_mpls_lookup_key_st::ttl).set(pbr_mpls_lookup_key_st::exp, in[log_f::tos_exp]);
}

void li_ipv4_tcam_key_xlate(const superkey_t& in, acl_ipv4_li_lookup_key_st& key) {
    using key_f = acl_ipv4_li_lookup_key_st;
    put_intercept(in, key);
    key.set(key_f::src_addr, in[log_f::src_ipv4]).set(key_f::dest_addr, in[log_f::dst_ipv4]);
}

void li_ipv6_tcam_key_xlate(const superkey_t& in, acl_ipv6_li_lookup_key_st& key) {
    using key_f = acl_ipv6_li_lookup_key_st;
    put_intercept(in, key);
    key.set(key_f::ipv6_src_addr, in[log_f::src_ip]).set(key_f::ipv6_dest_addr, in[log_f::dst_ip]);
}

void edpl_tcam_key_xlate(const superkey_t& in, edpl_lookup_key_st& key) {
    using key_f = edpl_lookup_key_st;
    key.copy(in, key_f::etype, key_f::dmac, key_f::smac)
        .set(key_f::outer_vlan, vlan_of(in[log_f::outer_vlan]))
        .set(key_f::inner_vlan, vlan_of(in[log_f::inner_vlan]))
        .set(key_f::outer_vlan_type, in[log_f::tpid1])
        .set(key_f::inner_vlan_type, in[log_f::tpid2])
        .set(key_f::outer_vlan_valid, in[log_f::edpl_info::outer_vlan_valid])
        .set(key_f::inner_vlan_valid, in[log_f::edpl_info::inner_vlan_valid])
        .set(key_f::app_id, in[log_f::edpl_info::app_id])
        .set(key_f::uidb, in[log_f::uidb_idx]);
}

template <auto Builder, class Key>
constexpr linear_attributes_t attributes_of(void (*)(const superkey_t&, Key&)) {
    return {sizeof(Key), [](u8* phy, const superkey_t& logical) {
                Key key{};
                Builder(logical, key);
                store_le<Key>(phy, key);
            }};
}

template <auto Builder>
constexpr linear_attributes_t built_by = attributes_of<Builder>(Builder);

}  // namespace

// In the order of logical_tcam_id_e and tcam_protocol_e.
constexpr linear_attributes_t linear_attributes[MAX_LOGICAL_TCAM_ID][MAX_TCAM_PROTOCOL] = {
    {built_by<acl_ipv4_tcam_key_xlate>},
    {built_by<acl_ipv6_tcam_key_xlate>},
    {built_by<acl_l2_tcam_key_xlate>},
    {built_by<qos_ipv4_tcam_key_xlate>, built_by<qos_ipv6_tcam_key_xlate>, built_by<qos_mpls_tcam_key_xlate>,
     built_by<qos_mpls_tcam_key_xlate>},
    {built_by<li_ipv4_tcam_key_xlate>},
    {built_by<li_ipv6_tcam_key_xlate>},
    {built_by<pbr_ipv4_tcam_key_xlate>,
     built_by<pbr_ipv6_tcam_key_xlate>,
     built_by<pbr_mpls_tcam_key_xlate>,
     {20, nullptr}},
    {built_by<edpl_tcam_key_xlate>},
};

constexpr linear_attributes_t l2_acl_qos_attributes[MAX_TCAM_PROTOCOL] = {
    built_by<l2_qos_ipv4_tcam_key_xlate>,
    built_by<l2_qos_ipv6_tcam_key_xlate>,
    built_by<l2_qos_mpls_tcam_key_xlate>,
    built_by<l2_qos_mpls_tcam_key_xlate>,
};

}  // namespace fwd
