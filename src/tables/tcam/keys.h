// The keys of the software TCAMs. The classifiers build them from a packet; the agent builds a rule's
// value and mask in the same layout.
#pragma once

#include "tables/uidb/physical.h"

namespace fwd {

// A tag control word in host order.
struct vlan_st : record<vlan_st, 2> {
    FIELD(tci, 0, 0, 16);
    FIELD(vid, 0, 0, 12);
    FIELD(dei, 0, 12, 1);
    FIELD(cos, 0, 13, 3);
};

struct vlan_tags_st : record<vlan_tags_st, 4> {
    NESTED(vlan_st, inner, 0);
    NESTED(vlan_st, outer, 2);
};

// The first word of a TCP or UDP header, as it lies there.
struct l4_ports_st : record<l4_ports_st, 4> {
    FIELD_BE(src, 0, 0, 16);
    FIELD_BE(dest, 2, 0, 16);
};

// The flags of a TCP segment; the protocol number of anything else.
struct prot_tcp_flags_st : record<prot_tcp_flags_st, 1> {
    FIELD(protocol, 0, 0, 8);
    FIELD(tcp_fin, 0, 0, 1);
    FIELD(tcp_syn, 0, 1, 1);
    FIELD(tcp_rst, 0, 2, 1);
    FIELD(tcp_psh, 0, 3, 1);
    FIELD(tcp_ack, 0, 4, 1);
    FIELD(tcp_urg, 0, 5, 1);
};

struct qos_lookup_key_bf_st : record<qos_lookup_key_bf_st, 2> {
    FIELD(qos_group, 0, 0, 8);
    FIELD(discard_class, 1, 0, 3);
    FIELD(inner_vlan_valid, 1, 3, 1);
    FIELD(outer_vlan_valid, 1, 4, 1);
};

struct acl_ipv4_lookup_key_st : record<acl_ipv4_lookup_key_st, 20> {
    FIELD_BE(src_addr, 0, 0, 32);
    FIELD_BE(dest_addr, 4, 0, 32);
    NESTED(l4_ports_st, l4_ports, 8);
    FIELD(dest_port_rng_id, 12, 0, 8);  // 1 for a port above 1023
    FIELD(src_port_rng_id, 13, 0, 8);
    NESTED(prot_tcp_flags_st, prot_tcp_flags, 14);
    FIELD(dscp, 15, 0, 6);
    FIELD(frag, 15, 6, 1);
    FIELD(tcp, 15, 7, 1);
    NESTED(acl_info_st, acl_info, 16);
    FIELD(ttl_rng_id, 18, 0, 8);  // the TTL itself
    FIELD(pkt_len_rng_id, 19, 0, 8);
};

struct qos_ipv4_lookup_key_st : record<qos_ipv4_lookup_key_st, 40> {
    NESTED(acl_ipv4_lookup_key_st, part1, 0);
    FIELD(pkt_len, 28, 0, 16);
    FIELD(ttl, 30, 0, 8);
    NESTED(vlan_tags_st, vlan_tags, 32);
    NESTED(qos_info_st, qos_info, 36);
    NESTED(qos_lookup_key_bf_st, qos_bf, 38);
};

// The QoS key with the packet's origin, and its own policy in the place of `qos_info`.
struct pbr_ipv4_lookup_key_st : qos_ipv4_lookup_key_st {
    SPLIT_BYTES(src_mac, 20, 2, 24, 4);
    FIELD(src_mac_hi, 20, 0, 16);
    FIELD(uidb_index, 22, 0, 16);
    FIELD(src_mac_lo, 24, 0, 32);
    NESTED(pbr_info_st, pbr_info, 36);
};

struct ipv6_acl_qos_lookup_key_st : record<ipv6_acl_qos_lookup_key_st, 80> {
    NESTED(qos_info_st, qos_info, 0);
    NESTED(acl_info_st, acl_info, 2);
    BYTES(src_addr, 4, 16);
    BYTES(dest_addr, 20, 16);
    NESTED(l4_ports_st, l4_ports, 36);
    NESTED(prot_tcp_flags_st, prot_tcp_flags, 40);
    FIELD(dst_gt_1023, 41, 4, 1);
    FIELD(src_gt_1023, 41, 5, 1);
    FIELD(frag, 41, 6, 1);
    FIELD(tcp, 41, 7, 1);
    FIELD(ttl, 42, 0, 8);
    FIELD(tc, 43, 0, 8);
    FIELD(dscp, 43, 2, 6);
    struct eh_flags {  // the extension headers present
        FIELD(value, 47, 0, 8);
        FIELD(spare, 47, 0, 2);
        FIELD(hop, 47, 2, 1);
        FIELD(ah, 47, 3, 1);
        FIELD(srh, 47, 4, 1);
        FIELD(routing, 47, 5, 1);
        FIELD(dest, 47, 6, 1);
        FIELD(frag, 47, 7, 1);
    };
    NESTED(qos_lookup_key_bf_st, qos_bf, 48);
    FIELD(pkt_len, 50, 0, 16);
    NESTED(vlan_tags_st, vlan_tags, 52);
    FIELD(ttl_rng_id, 56, 0, 8);
    FIELD(pkt_len_rng_id, 57, 0, 8);
    FIELD(dest_port_rng_id, 58, 0, 8);
    FIELD(src_port_rng_id, 59, 0, 8);
};
using acl_ipv6_lookup_key_st = ipv6_acl_qos_lookup_key_st;
using qos_ipv6_lookup_key_st = ipv6_acl_qos_lookup_key_st;

// The first two fields take the places of `qos_info` and `acl_info`.
struct pbr_ipv6_lookup_key_st : ipv6_acl_qos_lookup_key_st {
    FIELD(uidb_index, 0, 0, 16);
    NESTED(pbr_info_st, pbr_info, 2);
    SPLIT_BYTES(src_mac, 60, 2, 64, 4);
};

struct qos_mpls_lookup_key_st : record<qos_mpls_lookup_key_st, 16> {
    FIELD(ttl, 0, 0, 8);
    FIELD(exp, 1, 0, 8);
    NESTED(vlan_tags_st, vlan_tags, 4);
    NESTED(qos_info_st, qos_info, 8);
    NESTED(qos_lookup_key_bf_st, qos_bf, 10);
};

struct pbr_mpls_lookup_key_st : record<pbr_mpls_lookup_key_st, 20> {
    FIELD(uidb_index, 0, 0, 16);
    NESTED(pbr_info_st, pbr_info, 2);
    FIELD(mpls_hdr, 4, 0, 32);  // the top label stack entry, unswapped
    FIELD(exp, 6, 1, 3);
    FIELD(ttl, 7, 0, 8);
    FIELD(ttl_rng_id, 11, 0, 8);
};

// The Ethernet header, behind room for any QoS key: the key of a Layer 2 access list, and with one of the
// three views in front that of a QoS policy which also matches Layer 2 fields.
struct ES_acl_lookup_key_st : record<ES_acl_lookup_key_st, 80> {
    NESTED(qos_ipv4_lookup_key_st, ipv4, 0);
    NESTED(qos_ipv6_lookup_key_st, ipv6, 0);  // of which QoS uses 56 bytes
    NESTED(qos_mpls_lookup_key_st, mpls, 0);
    FIELD_BE(inner_tci, 56, 0, 16);
    FIELD_BE(outer_tci, 58, 0, 16);
    BYTES(daddr, 60, 6);
    BYTES(saddr, 66, 6);
    FIELD_BE(ether_type, 72, 0, 16);
    FIELD(acl_id, 74, 0, 13);
    FIELD(inner_vlan_valid, 74, 13, 1);
    FIELD(outer_vlan_valid, 74, 14, 1);
    FIELD(acl_common, 74, 15, 1);
};
using l2_acl_qos_lookup_key_st = ES_acl_lookup_key_st;

struct acl_ipv4_li_lookup_key_st : record<acl_ipv4_li_lookup_key_st, 20> {
    FIELD(protocol_tcp, 0, 0, 1);
    FIELD(ipv4, 0, 1, 1);
    FIELD(fragment, 0, 2, 1);
    FIELD(app_id, 3, 5, 3);
    FIELD(prot_tflags, 4, 0, 8);
    FIELD(dscp, 5, 0, 8);  // the whole TOS byte
    FIELD(vrf_id, 6, 0, 16);
    NESTED(l4_ports_st, l4_ports, 8);
    FIELD_BE(src_addr, 12, 0, 32);
    FIELD_BE(dest_addr, 16, 0, 32);
};

struct acl_ipv6_li_lookup_key_st : record<acl_ipv6_li_lookup_key_st, 80> {
    FIELD(flow_label, 0, 0, 20);
    FIELD(dscp, 0, 20, 8);  // the whole traffic class
    FIELD(app_id, 3, 5, 3);
    FIELD(vrf_id, 4, 0, 16);
    FIELD(prot_tflags, 6, 0, 8);
    FIELD(protocol_tcp, 7, 0, 1);
    FIELD(ipv4, 7, 1, 1);
    FIELD(fragment, 7, 2, 1);
    NESTED(l4_ports_st, l4_ports, 8);
    BYTES(ipv6_src_addr, 12, 16);
    BYTES(ipv6_dest_addr, 28, 16);
};

struct edpl_lookup_key_st : record<edpl_lookup_key_st, 40> {
    NESTED(vlan_st, outer_vlan, 0);
    FIELD(outer_vlan_type, 2, 2, 2);
    FIELD(inner_vlan_type, 2, 4, 2);
    FIELD(outer_vlan_valid, 2, 6, 1);
    FIELD(inner_vlan_valid, 2, 7, 1);
    FIELD(app_id, 3, 5, 3);
    FIELD(etype, 4, 0, 16);
    NESTED(vlan_st, inner_vlan, 6);
    SPLIT_BYTES(dmac, 8, 4, 14, 2);
    SPLIT_BYTES(smac, 12, 2, 16, 4);
    FIELD(uidb, 22, 0, 16);
};

}  // namespace fwd
