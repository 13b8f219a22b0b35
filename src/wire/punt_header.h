// The header in front of every packet that is punted to the control plane or injected by it.
#pragma once

#include "wire/fabric.h"

namespace fwd {

// Which stage punted a packet, or where an injected one is to go.
enum pkt_dir_e : u8 {
    PKT_DIR_PUNT_INGRESS = 1,
    PKT_DIR_PUNT_EGRESS = 2,
    PKT_DIR_INJECT_FABRIC = 3,
    PKT_DIR_INJECT_NP_PORT = 4,
    PKT_DIR_INJECT_L2_EGRESS = 5,
    PKT_DIR_INJECT_L2_BRIDGE = 6,
    PKT_DIR_INJECT_L2_PREROUTE = 7,
    PKT_DIR_INJECT_DIAG_LOOPBACK = 8,
    PKT_DIR_INJECT_IPV4_INWARD = 9,
};

// What follows the header.
enum hvx_pkt_type : u8 {
    HVX_PKT_IPV4 = 1,
    HVX_PKT_IPV6 = 2,
    HVX_PKT_MPLS = 3,
    HVX_PKT_OSI = 4,
    HVX_PKT_LPTS = 6,
    HVX_PKT_IPV4_PREROUTE = 12,
    HVX_PKT_IPV6_PREROUTE = 13,
    HVX_PKT_L2SNOOP = 17,
    HVX_PKT_PTP_LAG = 20,
    HVX_PKT_ING_CFM_LAG = 21,
    HVX_PKT_EGR_CFM_LAG = 22,
    HVX_PKT_CFM_CCM = 31,
    HVX_PKT_CFM_OTHER = 32,
    HVX_PKT_CCM_HW_OFF = 33,
    HVX_PKT_SLOWP = 35,
    HVX_PKT_L2 = 36,
    HVX_PKT_HWBFD_TIMEOUT = 37,
};

struct velderon_nph_punt_inject_st : record<velderon_nph_punt_inject_st, 54> {
    // velderon_nph_common_st
    FIELD(nph_length, 0, 0, 5);
    FIELD(remote_rack, 0, 5, 1);
    FIELD(critical_inject, 0, 7, 1);
    FIELD_AS(nph_type_e, nph_type, 1, 0, 8);

    // velderon_nph_punt_inject_ext_st
    NESTED(qos_info16_st, qos_info, 2);
    FIELD(flow_type, 5, 0, 8);
    FIELD(hop_count, 6, 0, 1);
    FIELD(md, 6, 1, 1);
    FIELD(mbq_punt_or_l2snoop_orig, 6, 2, 1);
    FIELD(nhid_punt, 6, 3, 1);
    FIELD(nph_cts_flag, 6, 6, 1);
    FIELD(li_enable, 6, 7, 1);
    FIELD(lagm, 7, 0, 8);
    FIELD(ext_fgid, 8, 0, 16);
    FIELD(raw_hash, 10, 0, 32);
    FIELD(rldim, 14, 0, 8);
    FIELD(nrldim, 15, 0, 8);
    FIELD(nhid, 11, 0, 24);  // these two in place of the three above
    FIELD(outgoing_label, 15, 0, 24);
    FIELD(input_if_handle, 18, 0, 32);

    // velderon_punt_inject_buffhdr_st
    FIELD(punt_subreason, 22, 0, 8);
    FIELD(punt_reason, 23, 0, 8);
    FIELD_AS(pkt_dir_e, pkt_dir, 24, 0, 8);
    FIELD(sid, 25, 0, 8);
    FIELD(feature_hdr_len, 26, 0, 8);
    FIELD(pkt_type, 27, 0, 8);
    FIELD(network_start_offset, 28, 0, 8);
    FIELD(layer2_type, 29, 0, 8);
    FIELD(fwd_to_bvi, 30, 14, 1);
    FIELD(local_punt, 30, 15, 1);
    FIELD(is_multicast, 32, 0, 1);
    FIELD(already_forwarded, 32, 1, 1);
    FIELD(abf, 32, 2, 1);
    FIELD(gre_pwhe, 32, 3, 1);
    FIELD(ts, 32, 4, 1);
    FIELD(bfd_remote_punt, 32, 5, 1);
    FIELD(sc_bad_actor, 32, 6, 1);
    FIELD(srv6, 32, 7, 1);
    FIELD(l2_proto_flags, 33, 0, 8);
    FIELD(l2_proto_igmp, 33, 5, 1);
    FIELD(np_port, 34, 0, 16);
    FIELD(pkt_len, 36, 0, 16);
    FIELD(table_id_or_xconnect_id, 38, 0, 32);
    FIELD(output_if_handle, 42, 0, 32);
    FIELD(port_if_handle, 46, 0, 32);
    FIELD(pbr_class_id, 52, 0, 16);
};
using punt_hdr_st = velderon_nph_punt_inject_st;
using punt_hdr_f = punt_hdr_st;

}  // namespace fwd
