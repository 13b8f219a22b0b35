// The record of a sampled packet, as the control plane receives it: a common header, the data of the
// packet's protocol, and for IPv6 and MPLS the front of the packet.
#pragma once

#include "wire/ip.h"
#include "wire/mpls.h"

namespace fwd {

inline constexpr u32 nfpkt_max_payload = 128;

// An AS number stands in the top 20 bits of its word.
constexpr be32 nfpkt_as_word(u32 as_number) { return be32(as_number << 12); }

struct [[gnu::may_alias]] nfpkt_cmn_hdr_st {
    be32 status;
    be32 timestamp;
    be32 if_id;  // the interface that took the sample
    be32 ifh_in;
    be32 ifh_out;
    be16 byte_count;
    be16 payload_byte_count;
};
static_assert(sizeof(nfpkt_cmn_hdr_st) == 24);

struct [[gnu::may_alias]] nfpkt_data_ipv4_st {
    ipv4_addr_t src_ipaddr;
    ipv4_addr_t dst_ipaddr;
    be16 src_port;
    be16 dst_port;
    be32 bgp_next_hop;
    be32 dst_as;
    be32 src_as;
    u8 dst_prefix_len;
    u8 src_prefix_len;
    u8 protocol;
    u8 tos;
    u8 tcp_flags : 6;
    u8 ip_frag : 1;
    u8 ip_opt : 1;
    u8 rsvd[3];
    be32 vrf_id;
};
static_assert(sizeof(nfpkt_data_ipv4_st) == 36);

struct [[gnu::may_alias]] nfpkt_data_ipv6_st {
    be32 bgp_next_hop;
    be32 dst_as;
    be32 src_as;
    be32 vrf_id;
    u8 dst_prefix_len;
    u8 src_prefix_len;
    be16 rsvd;
};
static_assert(sizeof(nfpkt_data_ipv6_st) == 20);

struct [[gnu::may_alias]] nfpkt_data_mpls_st {
    mpls_hdr_st lookup_label;
    std::array<mpls_hdr_st, 6> label;
    u8 rsvd_low : 4;
    u8 num_labels : 4;
    u8 rsvd[3];
};
static_assert(sizeof(nfpkt_data_mpls_st) == 32);

}  // namespace fwd
