// What each feature leaves in the packet state for its later steps and for tail processing. None of it
// is cleared between packets: a flag says when it is valid.
#pragma once

#include "tables/mac/physical.h"
#include "tables/punt_reasons.h"
#include "tables/srv6/physical.h"
#include "wire/fabric.h"
#include "wire/ip.h"
#include "wire/mpls.h"

namespace fwd {

// ---- The forwarding chain at ingress

// What kind of pass walks the chain (dplane/ip/ingress/chain.h has the rows).
struct ing_fwd_thread_st {
    bool ipv4 : 1;
    bool ipv6 : 1;
    bool mpls : 1;
    bool may_hash_addresses : 1;  // for a bundle that asks for it
    bool may_enter_bvi : 1;
    bool may_enter_tunnel : 1;
    bool may_follow_sr_te : 1;
    bool gre_encap : 1;  // the route is the tunnel's, and the packet only its payload
    bool intercept : 1;  // a lawful-intercept copy, which must leave no trace
    bool pw_span : 1;    // a mirror copy on its way into a pseudowire
    bool vpws_span : 1;  // a mirror copy of cross-connected traffic
    bool pass2 : 1;      // the packet as it stands was never on a wire
};

// Why the chain does not forward a packet.
enum class ing_fwd_punt : u8 {
    rp_destined,
    rx_punt,
    null_adjacency,
    rx_drop,
    no_rx_adj,
    bkup_tx_adj_drop,
    collapsed_drop,
    te_nh_incomplete,
};

// ---- QoS

struct internal_qos_info_st {
    u8 fab_cos : 2;
    bool cos_mark : 1;
    bool exp_i_mark : 1;
    bool cos_inner : 1;
    u8 icos_value : 3;
    u8 tunnel_marking;
    qos_info16_st info16;
};
static_assert(sizeof(internal_qos_info_st) == 4);

// ---- Access lists and policy routing

// What one stage of a feature's classification leaves for the next (dplane/classify/step.h).
struct classification_st {
    u32 match;  // the result index of the line, or 0
    u32 bucket_addr;
    std::array<u8, 8> class_key;
    u8 bucket_hash_value;
};

struct classify_state_st {
    classification_st acl, qos, pbr;
    u8 fwd_class_id;

    // The front of the frame as it was received, with `egr_wred_valid_or_ing_l2_saved`.
    u8 saved_pkt_hdr_len;
    u8 saved_pkt_l2_hdr_len;
    held_ptr<u8> orig_pkt_start;
    std::array<u8, 64> packet_save_area;
};

// The next hop that an access list or a policy chose.
struct abf_state_st {
    u16 vrf_id;
    bool vrf_valid;
    ipv4_addr_t ipv4_nh;
    ipv6_addr_t ipv6_nh;
};

// The service chain that `tail_proc_nsh` takes the packet along.
struct nsh_state_st {
    std::array<u8, 3> spi;  // in wire order
    u8 si;
    std::array<u8, 16> mdata;
    u32 ifhandle;
    u32 hash;
    u16 vrf_id;
    u16 outer_l3_offset, inner_l3_offset;  // from the buffer's `pre_data`
    bool classify;                         // a policy put the packet on the chain; it has no outer header yet
};

// ---- Flow records

enum nfpkt_fwdg_status_e : u8 {
    NF_FWD_STATUS_UNKNOWN,
    NF_FWD_STATUS_FORWARD,
    NF_FWD_STATUS_DROP,
    NF_FWD_STATUS_CONSUME,
};

enum nfpkt_type_e : u8 { NF_TYPE_RAW_V4, NF_TYPE_RAW_V6, NF_TYPE_MPLS };

struct nfpkt_cmn_hdr_status_st {
    u32 reason : 6;
    u32 fwdg_status : 2;
    u32 fm_id : 8;
    u32 scheme : 6;
    u32 sub_type : 5;
    u32 type : 4;
    u32 direction : 1;
};

struct netflow_state_st {
    nfpkt_cmn_hdr_status_st status;
    bool drop_reason_set;
    u8 dst_prefix_len;
    u8 stack_length;  // of a labelled packet, as received
    u32 bgp_next_hop;
    u32 dst_as_number;
    held_ptr<u8> l3_hdr;
};

// ---- Mirroring and lawful intercept

struct span_state_st {
    bool egr_not_xmitted;
    bool header_saved;  // at ingress, with `span_capturing`
    u16 src_index;
    u8 src_type;
    u32 frame_len;
    bytes_view egr_header;  // at egress the frame is this, and then the packet from `egr_rest` on
    const u8* egr_rest;
};

struct intercept_state_st {
    u32 tcam_result_ptr;  // these two with `li_matched`
    u32 tail_bit;
    u32 sub_li_tap_index;  // of a frame
    const u8* payload;
    u32 length;
    std::array<u8, offsetof(ipv4_hdr_st, src)> front;  // of an IP packet, as received
};

// ---- Labels

struct mpls_state_st {
    u8 label_state;  // these two are reached through npu/label_stack.h
    std::array<u32, 8> l3_encaps;
    mpls_hdr_st orig_mpls_hdr;                  // the top label as received
    std::array<mpls_hdr_st, 2> orig_l3_encaps;  // the first two, as they reached the egress stage
    mpls_hdr_st lookup_label;
    mpls_hdr_st flow_or_shg_label_value;
    u32 sr_te_nh_stats_ptr;  // these two at egress, with `ing_te_nh_bkup_egr_sr_te_thread`
    u32 sr_te_input_ifh;
    struct {
        bool label_1_valid, te_ip_frr_adj;
    } latest_nrldi;  // of a labelled packet's route, before any tunnel's own
};

// ---- SRv6

// Valid with `srv6_thread`.
struct l3_sid_encaps_st {
    srv6_sid_entry_st sid;  // the service's, with `sr6a_sid_valid`
    bool sr6a_sid_valid : 1;
    bool sr6i_sid_valid : 1;
    bool srv6_punt : 1;     // the packet has been put back as it came, to be punted
    bool pkt_modified : 1;  // an endpoint has changed it in place
    srv6_function_type srv6_function;
    u32 srv6i_ptr;  // the path's segment list, with `sr6i_sid_valid`

    // The header before the step to the next segment.
    struct {
        ipv6_addr_t dst;
        be16 payload_length;
        u8 protocol;
    } saved;
};

// ---- Multicast

enum ipmc_vrf_type_e : u8 { GLOBAL_VRF = 0, ENCAP_CORE = 0, DECAP_CORE = 0, ENCAP_VRF = 1, DECAP_VRF = 2 };

// How a packet to a group came to the ingress stage. One out of a tunnel or a pseudowire lies `l2_hdr_len`
// bytes in, and has its interface in `multipass_param`; one just wrapped in VXLAN has it in `ing_uidb`.
enum class ipmc_ing_type_e : u8 { reg, vni_encap, pwhe_decap, gre_decap, bvi };

// What was done to a packet before its route is looked up at egress.
enum class ipmc_egr_type_e : u8 { reg, encap, decap };

struct ipmc_rep_data_st {
    ipmc_vrf_type_e ipmc_vrf_type;
    u8 encap_size;
    u8 decap_size;
};

struct mvpn_decap_data_st {
    u32 tunnel_ifh;
    u16 encap_size;
    u16 vrf_id;
};

// ---- Bridging

// How a frame came to the ingress stage of a bridge domain or a cross-connect.
enum class l2_origin : u8 {
    circuit,
    pseudowire,       // whose VC label has the leaf `label_leaf`
    bridge_inject,    // from the control plane, to be bridged
    xconnect_inject,  // likewise, for one given destination
    vxlan,
    bvi,
    mac_notify,
};

// Why the egress stage sends a frame out of a circuit.
enum class l2_exit : u8 {
    known_unicast,
    flood_copy,
    single_member,  // a flood that has only this receiver
    multicast_copy,
    cross_connect,
    interworking,  // the frame's header is yet to get its addresses
    inject,
};

// The address that `tail_proc_l2_learn` is to learn at ingress, or to have forgotten at egress.
struct l2_learn_info_st {
    l2_ufib_key_st key;
    l2_ufib_st entry;
};

// Punts that may be put off until the frame has been forwarded.
struct l2_punt_state_st {
    hvx_punt_reason ms_punt_reason;  // of a MAC security violation
    hvx_punt_reason l2snoop_punt_reason;
    bool l2snoop_read_l2_uidb_ext;  // `ing_uidb_ext` is not yet this frame's
    u32 l2snoop_rawSXID;
};

// ---- Time stamps

struct timing_ts_data_st {
    u32 timing_pkt_ctx;
    u16 timing_ts_offset;
};

}  // namespace fwd
