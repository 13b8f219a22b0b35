// The fabric header: what the ingress stage tells the egress stage, in front of the packet.
//
// All types share ten bytes, of which `nph_type` says what follows. A header changes its type as the
// ingress learns more, so all of them are views of one record; only a type's own `length` bytes are sent.
#pragma once

#include "base/record.h"

namespace fwd {

enum nph_type_e : u8 {
    NPH_IPV4_UNICAST = 1,
    NPH_IPV4_MULTICAST = 2,
    NPH_IPV6_UNICAST = 3,
    NPH_IPV6_MULTICAST = 4,
    NPH_MPLS = 5,
    NPH_VPWS = 6,
    NPH_L2_UNICAST = 7,
    NPH_L2_FLOOD = 8,
    NPH_L2_MULTICAST_V4 = 9,
    NPH_IPC = 10,
    NPH_XC_AC_IP = 12,
    NPH_PUNT_INJECT = 15,
    NPH_EFM_LOOPBACK = 17,
    NPH_PW_SPAN = 18,
    NPH_IPV4_ABF = 19,
    NPH_XC_AC_VPDN = 21,
    NPH_IPV6_ABF = 23,
    NPH_L2_MULTICAST_V6 = 25,
    NPH_NPU_MESSAGE = 32,
    NPH_IP_NHINDEX = 35,
    NPH_MPLS_NHINDEX = 36,
    NPH_IP_UNICAST_EXT = 37,
    NPH_IPV6_UNICAST_EXT = 38,
};

// The QoS state that crosses the fabric.
struct qos_info16_st {
    u16 qos_group : 6;
    u16 qos_exp : 3;
    u16 discard_class : 3;
    u16 qos_de : 1;
    u16 qos_cos : 3;
};
static_assert(sizeof(qos_info16_st) == 2);

inline constexpr u8 default_fab_cos = 2;

// What a header of one type takes up, and what it writes in `nph_length`: a code, not a measure.
struct fabric_layout {
    u8 length;
    u8 nph_length;
};

struct fabric_hdr_st : record<fabric_hdr_st, 48> {
    // velderon_fabric_buffhdr_st
    static constexpr size_t buffhdr_length = 8;
    FIELD(buffhdr, 0, 0, 64);
    FIELD(multicast_group, 0, 0, 16);
    FIELD(fgid_or_sfp, 2, 0, 12);
    FIELD(multicast_flag, 3, 4, 1);
    SPLIT3(fgid, (2, 0, 12), (16, 2, 2),
           (16, 6, 10));  // the whole fabric group, of a type that has `ext_fgid`
    FIELD(rbh, 6, 0, 8);
    FIELD(cos, 7, 0, 5);
    FIELD(de, 7, 5, 1);
    FIELD(di_extra, 7, 6, 2);

    // velderon_nph_common_st
    FIELD(nph_flags, 8, 0, 8);
    FIELD(nph_length, 8, 0, 5);
    FIELD(remote_rack, 8, 5, 1);
    FIELD(li_enable, 8, 6, 1);
    FIELD(critical_inject, 8, 7, 1);
    FIELD_AS(nph_type_e, nph_type, 9, 0, 8);

    NESTED(qos_info16_st, qos_info, 10);

    // velderon_ip_uni_ext and velderon_mpls_ext; the views down to `uni_ext` build on these.
    struct uni {
        static constexpr fabric_layout layout{26, 13};
        FIELD(route, 10, 0, 64);  // from `qos_info` to `rldim`
        FIELD(lagm, 12, 0, 8);
        FIELD(lag_id, 12, 0, 6);
        FIELD(flags, 13, 0, 8);
        FIELD(hop_count, 13, 0, 1);
        FIELD(md, 13, 1, 1);        // MPLS
        FIELD(no_impos, 13, 3, 1);  // MPLS
        FIELD(vrf, 14, 0, 16);      // zero under MPLS
        FIELD(nrldim, 16, 0, 8);
        FIELD(nrldi_member, 16, 0, 6);
        FIELD(rldim, 17, 0, 8);
        FIELD(rldi_member, 17, 0, 6);
        FIELD(input_if_handle, 18, 0, 32);
        FIELD(raw_hash, 22, 0, 32);
    };

    // velderon_ip_nhindex_ext and velderon_mpls_nhindex_ext
    struct nhindex {
        FIELD(lbl_valid, 13, 2, 1);   // MPLS
        FIELD(v6, 13, 7, 1);          // IP
        FIELD(out_label, 14, 0, 24);  // MPLS: a label word as in the tables
        FIELD(index, 22, 0, 24);
        FIELD(raw_hash, 25, 0, 8);
    };

    // velderon_ipv4_abf_uni_ext
    struct abf4 {
        static constexpr fabric_layout layout{34, 16};
        NESTED(be32, nh_addr, 26);
        FIELD(abf_vrf, 30, 0, 16);
        FIELD(svi_uidb_index, 32, 0, 8);
        FIELD(service_flags, 33, 0, 8);
    };

    // velderon_ipv6_abf_uni_ext
    struct abf6 {
        static constexpr fabric_layout layout{46, 22};
        BYTES(nh_addr, 26, 16);
        FIELD(abf_vrf, 42, 0, 16);
        FIELD(svi_uidb_index, 44, 0, 8);
        FIELD(service_flags, 45, 0, 8);
    };

    // l3_uni_ext_st: a head-end's virtual path, a GRE key, or a policy next hop, with or without a key.
    struct uni_ext {
        static constexpr fabric_layout layout{34, 16};
        static constexpr fabric_layout keyed_layout{38, 18};
        enum subtype_e : u8 { virtual_path, plain, keyed };
        FIELD_AS(subtype_e, nph_subtype, 26, 0, 8);
        FIELD(vpath_egr_np_port, 27, 0, 16);
        FIELD(vpath_nrldim, 29, 0, 8);
        FIELD(vpath_rldim, 30, 0, 8);
        FIELD(vpath_lagm, 31, 0, 8);
        FIELD(vpath_flags, 32, 0, 8);
        FIELD_BE(vpath_ether_type, 46, 0, 16);  // of the Ethernet header that follows
        FIELD(gre_key, 30, 0, 32);
        FIELD(abf_vrf, 28, 0, 16);
        NESTED(be32, ipv4_nh_addr, 30);
        FIELD(ext_gre_key, 34, 0, 32);
    };

    // velderon_ip_mc_ext
    struct mc {
        static constexpr fabric_layout layout{38, 19};
        FIELD(vrf, 12, 0, 16);
        FIELD(vrf2, 14, 0, 16);
        FIELD(ext_fgid, 16, 0, 16);
        FIELD(input_if_handle, 18, 0, 32);
        FIELD(encap_id, 22, 0, 24);
        FIELD(flags, 25, 0, 8);
        FIELD(seg_mc, 25, 0, 1);
        FIELD(encap, 25, 2, 1);
        FIELD(cond_decap, 25, 3, 1);
        FIELD(p2mp, 25, 4, 1);
        FIELD(local_receivers, 25, 5, 1);
        FIELD(raw_hash, 26, 0, 32);
        FIELD(tunnel_ifh, 30, 0, 32);
        FIELD(rpf_id, 34, 0, 24);
        FIELD(segment_ttl, 36, 0, 8);  // with `seg_mc`
        FIELD(tunnel_qos, 37, 0, 8);
    };

    // velderon_fab_nph_lpbk_uni_st: a frame that link OAM sends back.
    struct lpbk {
        static constexpr fabric_layout layout{26, 13};
        FIELD(pkt_len, 14, 0, 32);
        FIELD(input_if_handle, 18, 0, 32);
        FIELD(parent_if_handle, 22, 0, 32);
    };

    // velderon_l2_ext
    struct l2 {
        static constexpr fabric_layout layout{34, 15};
        FIELD(l2_encaps_sz, 12, 0, 8);
        FIELD(lagm, 13, 0, 8);
        FIELD(l2_protocols, 14, 0, 8);
        FIELD(dhcp_reply, 14, 0, 1);  // these two with `dhcp`
        FIELD(dhcp_req, 14, 1, 1);
        FIELD(dhcp, 14, 6, 1);
        FIELD(shg_rackid, 15, 0, 8);
        FIELD(shg, 15, 0, 4);
        FIELD(flags, 16, 0, 8);
        FIELD(skip_bh_detect, 16, 2, 1);
        FIELD(evpn_mc_label, 16, 3, 1);
        FIELD(control_word, 16, 6, 1);
        FIELD(efb, 16, 7, 1);        // the circuit's filters are bypassed
        FIELD(flood_efb, 13, 7, 1);  // likewise, of a frame that is flooded
        FIELD(xid_learn_key, 17, 0, 8);
        FIELD(subtype, 18, 0, 8);
        FIELD(bd_id, 19, 0, 24);
        FIELD(sxid, 22, 0, 32);
        FIELD(dxid, 26, 0, 32);
        FIELD(raw_hash, 26, 0, 32);  // of a frame that is replicated
        FIELD(egr_np_port, 30, 0, 32);
        enum : u8 { head_end = 1, large_domain = 2 };  // the subtypes of a unicast frame

        // Of a frame that is replicated.
        enum : u8 { tree = 1, group_and_tree = 2, evpn = 4 };
        FIELD(evpn_e2c, 13, 0, 1);
        FIELD(flood_evpn_mc_label, 13, 1, 1);
        FIELD(evpn_c2e, 13, 2, 1);
        FIELD(mrouter, 13, 6, 1);
        FIELD(igmp, 14, 5, 1);
        FIELD(etree_leaf, 30, 5, 1);
        FIELD(from_bvi, 30, 6, 1);
        FIELD(native_evpn, 30, 7, 1);
        FIELD(lsm_label, 31, 0, 24);  // a label word as in the tables
        FIELD(evpn_esi, 31, 0, 24);
    };

    // velderon_fab_enc_mac_notify_st
    struct mn {
        static constexpr fabric_layout layout{42, 19};
        FIELD(source_np, 10, 0, 16);
        FIELD(learn_key, 12, 0, 8);
        FIELD(ipc_type, 13, 0, 8);
        FIELD(evpn_local_lrn, 14, 6, 1);
        FIELD(thresh_mac_secure, 14, 7, 1);
        FIELD(mr, 15, 0, 1);  // from the egress stage
        FIELD(mac_delete, 15, 1, 1);
        FIELD(mac_secure_actions, 15, 3, 2);
        FIELD(mac_secure_enable, 15, 5, 1);
        FIELD(sxid, 18, 0, 32);
        FIELD(bd_id, 23, 0, 24);
        SPLIT_BYTES(mac, 26, 4, 32, 2);
        FIELD_BE(tnnl_dip, 34, 0, 32);
        FIELD_BE(tnnl_vrf, 40, 0, 16);
    };
};
using fab_f = fabric_hdr_st;

}  // namespace fwd
