// The feature headers that may stand between the punt/inject header and an injected packet.
#pragma once

#include "base/record.h"

namespace fwd {

// How a packet that the control plane has routed itself is to leave.
struct velderon_preroute_feature_hdr_st : record<velderon_preroute_feature_hdr_st, 32> {
    FIELD(use_vlan_tags, 1, 2, 1);
    FIELD(ll_inject, 1, 3, 1);  // the destination is link-local
    FIELD(use_src_mac, 1, 4, 1);
    FIELD(punt, 1, 5, 1);
    FIELD(nexthop_lookup, 1, 6, 1);
    FIELD(pit_lookup, 1, 7, 1);
    FIELD(etype_or_len, 4, 0, 16);
    BYTES(dst_mac, 6, 6);
    BYTES(src_mac, 12, 6);
    // In place of the source address:
    NESTED(be32, ipv4_nh_address, 12);
    BYTES(ipv6_nh_address, 12, 16);
    FIELD_BE(vlan_tag_outer, 28, 0, 16);
    FIELD_BE(vlan_tag_inner, 30, 0, 16);
};
using preroute_hdr_st = velderon_preroute_feature_hdr_st;
using preroute_f = preroute_hdr_st;

// With the flag `ts`: what to do about the time at which the packet leaves.
struct inject_ts_st : record<inject_ts_st, 12> {
    FIELD(pkt_ctx, 0, 0, 32);
    FIELD(ts_offset, 8, 0, 16);
    FIELD(stamp, 10, 0, 1);     // write it into the packet
    FIELD(followup, 10, 1, 1);  // report it, with the context
};

// What a timing or delay-measurement packet is punted with: the time at which it arrived.
struct rx_timestamp_hdr_st : record<rx_timestamp_hdr_st, 16> {
    FIELD(seconds, 4, 0, 32);
    FIELD(nanoseconds, 8, 0, 32);
};

// With this flow type: a service-level probe, and where its time goes.
inline constexpr u8 ipsla_flow_type = 72;

struct velderon_ipsla_feature_hdr_st : record<velderon_ipsla_feature_hdr_st, 14> {
    enum probe_type_e : u16 { udp_echo = 1, udp_jitter = 2, twamp = 100 };
    FIELD(is_sender, 0, 0, 1);
    FIELD(timestamp_t2, 4, 0, 32);  // milliseconds of the day
    FIELD_AS(probe_type_e, probe_type, 8, 0, 16);
    FIELD(timestamp_offset, 10, 0, 16);
    FIELD(delta_offset, 12, 0, 16);
    struct rx {  // a probe's arrival, written into the header that it is punted with
        FIELD(sec, 0, 0, 32);
        FIELD(nsec, 4, 0, 32);
    };
};
using ipsla_hdr_st = velderon_ipsla_feature_hdr_st;

}  // namespace fwd
