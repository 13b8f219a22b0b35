// The ingress header: what the input node has found out about a frame, and the pipeline it chose.
// It starts as the receiving sub-interface's template and travels in the buffer's metadata.
#pragma once

#include "base/record.h"

namespace fwd {

enum bufhdr_l3_type_e : u8 {
    bufhdr_l3_type_other_e,
    bufhdr_l3_type_ipv4_e,
    bufhdr_l3_type_ipv6_e,
    bufhdr_l3_type_mpls_e,
};

// The class of a frame's destination MAC. Bit 0 is set for those that the router takes in.
enum da_bits_e : u8 { DA_OTHER_UNICAST, DA_TO_US, DA_L2_CONTROL, DA_GROUP };

enum frame_type_e : u8 {
    FRAME_TYPE_ETHERNET,
    FRAME_TYPE_SNAP,
    FRAME_TYPE_LLC_IP,
    FRAME_TYPE_LLC,
    FRAME_TYPE_PROVIDER,  // 802.1ad or 802.1ah behind the tags that the interface matched
};

// The ingress pipelines.
enum prot_tcam_result_vector_e : u8 {
    PROT_DECODE_VECTOR_L2_CONTROL,
    PROT_DECODE_VECTOR_IPV4_RACETRACK,
    PROT_DECODE_VECTOR_IPV4_BOOTP_DHCP,
    PROT_DECODE_VECTOR_IPV4_NORMAL,
    PROT_DECODE_VECTOR_IPV4_GLOBAL_FEATURE,
    PROT_DECODE_VECTOR_IPV4_SATELLITE,
    PROT_DECODE_VECTOR_IPV4_EXCEPTION,
    PROT_DECODE_VECTOR_IPV6_RACETRACK,
    PROT_DECODE_VECTOR_IPV6_NORMAL,
    PROT_DECODE_VECTOR_IPV6_GLOBAL_FEATURE,
    PROT_DECODE_VECTOR_IPV6_SATELLITE,
    PROT_DECODE_VECTOR_IPV6_EXCEPTION,
    PROT_DECODE_VECTOR_MPLS_RACETRACK,
    PROT_DECODE_VECTOR_MPLS_NORMAL,
    PROT_DECODE_VECTOR_MPLS_GLOBAL_FEATURE,
    PROT_DECODE_VECTOR_MPLS_SATELLITE,
    PROT_DECODE_VECTOR_MPLS_EXCEPTION,
    PROT_DECODE_VECTOR_VPWS_RACETRACK,
    PROT_DECODE_VECTOR_VPWS_EXCEPTION,
    PROT_DECODE_VECTOR_VPWS_NORMAL,
    PROT_DECODE_VECTOR_VPWS_SATELLITE,
    PROT_DECODE_VECTOR_VPLS_RACETRACK,
    PROT_DECODE_VECTOR_VPLS_EXCEPTION,
    PROT_DECODE_VECTOR_VPLS_NORMAL,
    PROT_DECODE_VECTOR_VPLS_SATELLITE,
    PROT_DECODE_VECTOR_INVALID_FRAME_TCAM_MISS,
    PROT_DECODE_VECTOR_1588_FOLLOWUP_MSG,
    LAST_WIRE_PROT_DECODE_VECTOR = PROT_DECODE_VECTOR_VPLS_SATELLITE,
};

// The `baf_port` of a packet that the control plane injected.
inline constexpr u8 inject_baf_port = 200;

struct baf_hdr_ing_st : record<baf_hdr_ing_st, 16> {
    FIELD(word0, 0, 0, 32);
    FIELD(issu_vbit, 0, 0, 1);
    FIELD(diag_pkt, 0, 1, 1);
    FIELD(err_type, 0, 2, 2);
    FIELD(vlan_pbits, 0, 4, 4);
    FIELD(traffic_type, 1, 0, 1);
    FIELD(l3_offset, 1, 1, 7);
    FIELD(qfill_zone, 2, 0, 2);
    FIELD_AS(bufhdr_l3_type_e, l3_type, 2, 2, 2);

    // The sub-interface's marks.
    FIELD(mark_bits_high, 0, 20, 12);
    FIELD(mark_bits_low, 4, 0, 8);
    FIELD(l2_uidb, 0, 23, 1);
    FIELD(line_status_up, 0, 24, 1);
    FIELD(ext_req, 0, 29, 1);
    struct mark_l3 {
        FIELD(rt_v4, 0, 20, 1);
        FIELD(rt_v6, 0, 21, 1);
        FIELD(rt_mpls, 0, 22, 1);
        FIELD(ipv4_en, 0, 25, 1);
        FIELD(ipv6_en, 0, 26, 1);
        FIELD(mpls_en, 0, 27, 1);
        FIELD(fast_ext_req, 0, 28, 1);
        FIELD(read_bng_uidb_ext, 0, 30, 1);
        FIELD(global_vrf, 0, 31, 1);
    };
    struct mark_l2 {
        FIELD(rt, 0, 20, 1);
        FIELD(vpls, 0, 21, 1);
        FIELD(mark_21, 0, 22, 1);
        FIELD(mark_13_12, 0, 30, 2);
    };

    // The port's marks.
    FIELD(word1, 4, 0, 32);
    FIELD(portbits, 4, 8, 12);
    FIELD(port_bits_l3_lb_hash, 4, 8, 1);
    FIELD(port_bits_ext, 4, 9, 1);
    FIELD(port_bits_sat_encap, 4, 10, 2);
    FIELD(port_bits_sat, 4, 12, 1);
    FIELD(port_bits_rt_l2, 4, 13, 1);
    FIELD(port_bits_rt_l3, 4, 14, 1);
    FIELD(port_bits_gbl_feature, 4, 15, 1);
    FIELD(port_bits_force_l2_ctrl_vector, 4, 16, 1);
    FIELD(port_bits_2_0, 4, 17, 3);
    FIELD_AS(frame_type_e, frame_type, 4, 20, 4);
    FIELD(baf_port, 7, 0, 8);

    FIELD(uidb_index, 8, 0, 16);

    // What the decoder found. Once a pipeline is chosen, `rt_result` takes the place of byte 11.
    FIELD(decode, 10, 0, 16);
    FIELD_AS(da_bits_e, da_bits, 10, 0, 2);
    FIELD(to_us, 10, 0, 1);
    FIELD(rt_result_valid, 10, 2, 1);
    FIELD_AS(prot_tcam_result_vector_e, rt_result, 11, 0, 8);
    struct v4 {
        FIELD(is_mcast, 10, 3, 1);
        FIELD(no_more_frags, 10, 4, 1);
        FIELD(frag_offset_0, 10, 5, 1);
        FIELD(not_gre, 10, 6, 1);
        FIELD(payloadlen_gte_4, 10, 7, 1);
        FIELD(frame_gte_hdrtotlen, 11, 0, 1);
        FIELD(frame_gte_hdrlen, 11, 1, 1);
        FIELD(addr_bootp_dhcp, 11, 2, 1);
        FIELD(hdrlen_vld, 11, 3, 1);
        FIELD(no_ip_options, 11, 4, 1);
        FIELD(hdr_chksum_vld, 11, 5, 1);
        FIELD(addr_sane, 11, 6, 1);
        FIELD(ttl_gt_1, 11, 7, 1);
    };
    struct v6 {
        FIELD(dip_is_multicast, 10, 3, 1);
        FIELD(sip_is_link_local, 10, 4, 1);
        FIELD(dip_is_link_local, 10, 5, 1);
        FIELD(nxthdr_is_gre, 10, 6, 1);
        FIELD(payloadlen_gte_4, 10, 7, 1);
        FIELD(frame_gte_hdrtotlen, 11, 0, 1);
        FIELD(frame_gte_40, 11, 1, 1);
        FIELD(nxthdr_is_icmp_v6, 11, 2, 1);
        FIELD(nxthdr_is_sctp, 11, 3, 1);
        FIELD(nxthdr_is_udp, 11, 4, 1);
        FIELD(nxthdr_is_tcp, 11, 5, 1);
        FIELD(addr_sane, 11, 6, 1);
        FIELD(hop_limit_gt_1, 11, 7, 1);
    };
    struct mpls {
        FIELD(mpls_is_multicast, 10, 3, 1);
        FIELD(mpls_lt_5_labels, 10, 4, 1);
        FIELD(mpls_num_labels, 10, 5, 3);
        FIELD(mpls_gt_1_label, 11, 0, 1);
        FIELD(found_entropy_label, 11, 1, 1);
        FIELD(entropy_label_offset, 11, 2, 3);
        FIELD(mpls_inner_label_not_gal, 11, 5, 1);
        FIELD(mpls_outer_label_gt_15, 11, 6, 1);
        FIELD(mpls_ttl_gt_1, 11, 7, 1);
    };

    FIELD(full_timestamp, 12, 0, 32);
    FIELD(logical_port, 12, 0, 12);
    FIELD(short_timestamp, 12, 12, 20);
};
using baf_f = baf_hdr_ing_st;

}  // namespace fwd
