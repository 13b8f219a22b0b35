// A TCAM rule as the control plane sends it. One key format serves every logical TCAM.
#pragma once

#include "base/record.h"

namespace fwd {

struct hvx_tcam_vlan_st : record<hvx_tcam_vlan_st, 4> {
    FIELD(cos, 0, 0, 8);
    FIELD(de, 1, 0, 8);
    FIELD(vlan, 2, 0, 16);
};

struct hvx_tcam_mask_key_info_st : record<hvx_tcam_mask_key_info_st, 164> {
    // The first five bytes name the policy, each TCAM in its own way.
    struct acl_info {
        FIELD(acl_common, 2, 0, 1);
        FIELD(acl_id, 2, 1, 15);
    };
    struct qos_info {
        FIELD(qos_id, 1, 0, 16);
    };
    struct pbr_info {
        FIELD(app_id, 0, 0, 8);
        FIELD(pbr_id, 1, 0, 16);
    };
    struct li_info {
        FIELD(app_id, 1, 0, 8);
    };
    struct edpl_info {
        FIELD(outer_vlan_valid, 0, 0, 1);
        FIELD(inner_vlan_valid, 0, 1, 1);
        FIELD(app_id, 1, 0, 8);
    };
    BYTES(vmr_base_info, 0, 5);
    FIELD(l3_type, 3, 0, 8);  // of QoS and PBR: a tcam_protocol_e
    FIELD(tpid1, 5, 0, 16);
    NESTED(hvx_tcam_vlan_st, outer_vlan, 7);
    FIELD(tpid2, 11, 0, 16);
    NESTED(hvx_tcam_vlan_st, inner_vlan, 13);
    FIELD(etype, 17, 0, 16);
    FIELD(v6_ah, 20, 0, 1);
    FIELD(v6_rh, 20, 1, 1);
    FIELD(v6_dh, 20, 2, 1);
    FIELD(v6_hbh, 20, 3, 1);
    FIELD(v_out, 20, 4, 1);
    FIELD(vlan_out, 21, 1, 1);
    FIELD(vlan_in, 21, 2, 1);
    FIELD(ipv4, 26, 1, 1);
    FIELD(src_gt_1023, 26, 4, 1);
    FIELD(dst_gt_1023, 26, 5, 1);
    FIELD(ip_frag, 26, 6, 1);
    FIELD(tcp_proto, 26, 7, 1);
    FIELD(prot_flags, 27, 0, 8);  // the TCP flags with `tcp_proto`, else the IP protocol
    FIELD(pkt_len, 28, 0, 16);
    FIELD(ttl, 31, 0, 8);
    FIELD(tos_exp, 33, 0, 8);  // the TOS or traffic class, or the EXP in the low bits
    FIELD(dscp, 33, 2, 6);
    FIELD(qos_discard, 34, 0, 8);
    FIELD(qos_group, 35, 0, 8);
    FIELD(vrf_id, 36, 0, 16);
    FIELD(uidb_idx, 38, 0, 24);
    FIELD(src_port, 44, 0, 16);
    FIELD(dst_port, 47, 0, 16);
    BYTES(src_ip, 50, 16);
    FIELD_BE(src_ipv4, 50, 0, 32);
    BYTES(dst_ip, 66, 16);
    FIELD_BE(dst_ipv4, 66, 0, 32);
    BYTES(dmac, 82, 6);
    BYTES(smac, 88, 6);
};
using superkey_t = hvx_tcam_mask_key_info_st;

// Begins with the logical result of the rule's TCAM (the logical.h of acl/, qos/, pbr/ and monitor/).
struct hvx_tcam_result_info_st : record<hvx_tcam_result_info_st, 51> {};

struct superkey_vmr_t : record<superkey_vmr_t, 379> {
    NESTED(superkey_t, value, 0);
    NESTED(superkey_t, mask, 164);
    NESTED(hvx_tcam_result_info_st, result, 328);
};

}  // namespace fwd
