// What one pass of a packet leaves for the next, within the same node call.
//
// To ask for a pass, set `entry_code` and its record, then either set `do_multipass` or, if the tail work
// of this pass must see the packet first, arm `tail_proc_multipass`.
#pragma once

#include "npu/feature_state.h"

namespace fwd {

enum multipass_entry_e : u8 {
    BVI_L2_ING,
    BVI_L3_ING,
    BVI_L3_EGR,
    BVI_L3_EGR_MPLS,
    L2_PWOIRB_ING,
    VNI_V4_ENCAP_ING,
    GRE_ENCAP_EGR_OVER_MPLS,
    GRE_V4_ENCAP_ING,
    GRE_V4_ENCAP_EGR,
    GRE_V6_ENCAP_ING,
    GRE_V6_ENCAP_EGR,
    GRE_DECAP_IPV4_ING,
    GRE_DECAP_IPV6_ING,
    GRE_DECAP_MPLS_ING,
    GRE_DECAP_CLNS_ING,
    PWHE_DECAP_ING,
    VNI_V4_DECAP_ING,
    PKT_REPLICATION,
    SEGMC_ING,
    SRV6_EGR_FUNC,
    PWHE_ENCAP,

    // Deferred: the last tail step turns these into the code of a real pass.
    BVI_FROM_L3_ING,
    BVI_FROM_L3_L2_EGR,
    BVI_FROM_L3_EGR,
    BVI_FROM_L2_ING,
    VNI_FROM_L2_ING,
    ING_FLD_PWOIRB,
    GRE_V4_ENCAP_FROM_ING,
    GRE_V6_ENCAP_FROM_ING,
    MPLS_PWHE_DECAP_ING,
};

struct l3_bf_st {
    bool store_nph : 1;
    bool store_l3_info : 1;
    bool from_mpls : 1;
    bool abf : 1;
};

// The fabric header that the packet would have left with.
struct l3_ucst_nph_bkup_st {
    u8 pkt_type;
    u8 nrldim;
    u8 rldim;
    u8 flags;  // MPLS
    u16 vrf;   // IP
    u16 l3_offset;
    u16 l3_size;
    u32 input_ifhandle;
};

// A routed packet on its way into a bridge domain.
struct bvi_l3_egr_param_st {
    u32 tx_adj_ptr;
};

// A frame that is bridged again, routed, or flooded to pseudowires.
struct bvi_l2_param_st {
    u32 bd_id;
    u32 sxid;
    u32 remote_vni;
    u32 hash;
    u16 uidb_index;  // the BVI's
    u16 l2_frame_len;
    u16 l2_hdr_len;
    u8 ing_shg;
    bool pw_o_irb;
};

struct gre_encap_ing_param_st {
    ipv4_addr_t dst_ip;
    u32 gre_encap_index;
    u32 gre_multikey;
    u32 tx_adj_ptr;
    u16 tunnel_vrf;
    u8 payload_type;
    bool gre_multikey_en;
    bool preferred_path;
};

struct gre_encap_egr_param_st {
    bool df_copy : 1;
    bool df : 1;
    bool key_present : 1;
    bool tos_reflect : 1;
    bool ipinip : 1;
    bool use_lag_sel : 1;
    bool preroute : 1;
    u8 payload_type;
    u8 tos;
    u8 ttl;
    u16 l3_offset;
    u16 checksum;
    u16 vrf_id;
    u16 payload_length;
    u32 gre_key;
    u32 hash;
    ipv4_addr_t ip_src, ip_dst;  // over IPv4
    u32 gre_encap_index;         // over IPv6
    u32 raw_hash;                // over MPLS
    u8 encap_len;                // likewise
};

struct gre_decap_param_st {
    u16 gre_uidb_index;
    u16 gre_protocol;
    u16 l3_offset;
    bool nested_gre_ka;
    bool transport_is_ipv4;
    bool transport_mpls_to_ip;
    u8 transport_orig_ttl_or_hlim;
    u16 transport_orig_ipv4_checksum;
    u16 transport_vrf_id;
    u32 transport_ifhandle;
    u32 transport_l3_raw_hash;
};

struct vni_encap_param_st {
    bool flood, bvi_fld, vxl_ir, chk_df;
    u16 bvi_uidb_index;
    u32 uidb_stats_p;
    struct {
        u32 vni_id;
        ipv4_addr_t tnnl_sip, tnnl_dip;
        u32 tnnl_ifh;
        u16 tnnl_vrf;
    } vni_info;
    struct {
        u32 evpn_esi;
        u32 rep_root_vniole;
        u32 sxid;
        u16 l2_frm_len;
        u8 ing_shg;
    } rep_info;
};

struct vni_decap_param_st {
    u32 vni_id;
    ipv4_addr_t ul_src_ip, ul_dst_ip;
    u32 ing_ifh;
    u16 tnnl_vrf;
    u16 l2_hdr_len;
    u16 orig_ipv4_checksum;
    u8 orig_ttl_or_hlim;
    bool bundle_int, bum;
};

struct pwhe_decap_param_st {
    u16 pwhe_uidb_index;
    u16 l3_offset;
    u8 vc_type;
    u32 vport_key;
    u32 mpls_value;
    u32 input_handle;
};

struct segmc_ing_param_st {
    u32 encap_id;
    u32 ip_offset;
    u32 input_ifh;
    u8 mpls_ttl;
    bool v6_payload;
};

struct multipass_param_t {
    multipass_entry_e entry_code;

    // Written by one kind of pass and read by another.
    l3_bf_st bf;
    l3_ucst_nph_bkup_st nph_bkup;
    internal_qos_info_st internal_qos_info;

    bvi_l3_egr_param_st bvi_l3_egr;
    bvi_l2_param_st bvi_l2;
    gre_encap_ing_param_st gre_encap_ing;
    gre_encap_egr_param_st gre_encap_egr;
    gre_decap_param_st gre_decap;
    vni_encap_param_st vni_encap;
    vni_decap_param_st vni_decap;
    pwhe_decap_param_st pwhe_decap;
    segmc_ing_param_st segmc_ing;
};

}  // namespace fwd
