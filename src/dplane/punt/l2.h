// The punts of frames: the control protocols of a link, and what bridging finds worth reporting. At
// ingress `ing_uidb` is the frame's, and on a Layer 2 interface `ing_uidb_ext` too.
#pragma once

#include "dplane/punt/fill.h"

namespace fwd {

// The handle of the receiving interface, which the two kinds keep in different records.
inline u32 receiving_ifhandle(env_t env) {
    return env->baf[baf_f::l2_uidb] ? env->ing_uidb_ext[ing_ext_l2_f::uidb_ifhandle]
                                    : env->ing_uidb[ing_l3_f::uidb_ifhandle];
}

// The whole frame, from `input_ifh` on its port.
punt_fields_st l2_fill(env_t env, hvx_punt_reason reason, punt_layer2_type_e layer2_type);

// ---- Protocols between the two ends of a link

struct link_punt_row {
    hvx_punt_reason reason;
    hvx_punt_reason icl_reason;  // on a member of a satellite's bundle, where the port speaks for itself
    punt_layer2_type_e layer2_type;
    bool slow_protocol = false;  // its payload is pointed out
};

// clang-format off
namespace link_punt {
inline constexpr link_punt_row
    lldp        {PUNT_LLDP,         PUNT_LLDP_MBQ,         PUNT_L2_ETHERNET},
    udld        {PUNT_UDLD,         PUNT_UDLD_MBQ,         PUNT_L2_PROTOCOL},
    qxk         {PUNT_QXK,          PUNT_QXK_MBQ,          PUNT_L2_PROTOCOL},
    lacp_marker {PUNT_BUNDLE_PROTO, PUNT_BUNDLE_PROTO_MBQ, PUNT_L2_ETHERNET, true},
    synce       {PUNT_SYNCE,        PUNT_SYNCE_MBQ,        PUNT_L2_ETHERNET, true};
}
// clang-format on

// These read `ing_port`.
packet_disposed punt_link_protocol(env_t env, const link_punt_row& protocol);
packet_disposed punt_efm_ing(env_t env);

packet_disposed punt_elmi_ing(env_t env);
packet_disposed punt_sdp_ing(env_t env);
packet_disposed punt_arp_ing(env_t env);
packet_disposed punt_pppoe_ing(env_t env);
packet_disposed punt_ppp_ing(env_t env);
packet_disposed punt_ptp_eth_ing(env_t env, u8 message_type);
packet_disposed punt_unknown_osi_ing(env_t env);

// The record of an OSI packet behind its LLC header, on a Layer 3 interface.
punt_fields_st osi_fill(env_t env, hvx_punt_reason reason);

// ---- Loop prevention

packet_disposed punt_l2_pvst_ing(env_t env, hvx_punt_reason reason, u32 pkt_len);
packet_disposed punt_l2_mstp_mvrp_ing(env_t env, hvx_punt_reason reason);
packet_disposed punt_l2_egr_stp(env_t env, hvx_punt_reason reason);
packet_disposed punt_erp_pkt_ing(env_t env);

// ---- Bridging and cross-connects

// A frame from which the control plane learns the address of an interworked circuit's device.
packet_disposed punt_ipiw_ip_arp(env_t env, u32 raw_xid);

// Notes a violation of MAC security, and arms the tail step that reports it.
void punt_process_l2_ing_mac_secure(env_t env, u32 raw_xid, u32 orig_sxid, hvx_punt_reason reason);
void punt_mac_security_ing(env_t env);

// What a snooped frame is, as `layer2_proto_flags`.
enum class snooped : u8 { membership = 0x20, dhcp_reply = 0x41, dhcp_req = 0x42 };

// As `l2_punt` says. The second is for a frame that has been forwarded as well.
packet_disposed punt_l2snoop_ing(env_t env, snooped what);
void punt_l2snoop_ing_punt_and_fwd(env_t env);

}  // namespace fwd
