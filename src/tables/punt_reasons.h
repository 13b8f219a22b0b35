// Why a packet is punted. The reason indexes PUNT_REASON_STR, owns three static counters and travels to
// the control plane in the punt header, so the order of the list is part of the protocol.
#pragma once

#include <string_view>

#include "base/types.h"

namespace fwd {

// clang-format off
#define FWD_PUNT_REASONS(X) \
    X(PUNT_INVALID, "Invalid punt reason") \
    X(PUNT_PUNT_ALL, "All") \
    X(PUNT_QXK, "QXK") \
    X(PUNT_ARP, "ARP") \
    X(PUNT_RARP, "RARP") \
    X(PUNT_WTSV, "WTSV") \
    X(PUNT_LOOP, "Loop") \
    X(PUNT_SAP_PACKET, "SAP") \
    X(PUNT_BUNDLE_PROTO, "Bundle protocol") \
    X(PUNT_UNKNOWN_OSI, "Unknown OSI") \
    X(PUNT_DIAGS, "Diags") \
    X(PUNT_SNIFF, "Sniff") \
    X(PUNT_GLOBAL_IFHANDLE_TCAM_MISS, "Global interface handle TCAM miss") \
    X(PUNT_DROP_DEBUG, "Drop debug") \
    X(PUNT_CFM_OTHER, "CFM none CCM packet") \
    X(PUNT_CFM_OTHER_MBQ, "CFM none CCM packet to RP") \
    X(PUNT_DHCP_SNOOP_REQ, "DHCP snoop request") \
    X(PUNT_DHCP_SNOOP_REPLY, "DHCP snoop reply") \
    X(PUNT_MSTP, "MSTP") \
    X(PUNT_MSTP_PB, "MSTP provider bridge") \
    X(PUNT_DAI, "DAI") \
    X(PUNT_IGMP_SNOOP, "IGMP snoop") \
    X(PUNT_IPSUB, "IP subscriber") \
    X(PUNT_PPPOE, "PPPoE") \
    X(PUNT_PPP, "PPP") \
    X(PUNT_EFM, "EFM packet to local LC") \
    X(PUNT_IPv4_OPTIONS, "IPv4 options") \
    X(PUNT_IPV4_FIB_PUNT, "IPv4 FIB") \
    X(PUNT_IPV4MC_DO_ALL, "IPv4 multicast do all") \
    X(PUNT_IPV4MC_DO_ALL_BUT_FWD, "IPv4 multicast do all but forward") \
    X(PUNT_IPV4_DOUBLE_TUNNEL, "IPv4 double tunnel") \
    X(PUNT_FOR_ICMP, "ICMP generation needed") \
    X(PUNT_IPV4_TUNNEL_FORUS, "IPv4 tunnel for us") \
    X(PUNT_IPV4_FRAG_TUNNEL, "IPv4 fragment tunnel") \
    X(PUNT_IPV4_CANNOT_FRAG, "IPv4 cannot fragment") \
    X(PUNT_TTL_EXCEEDED, "TTL exceeded") \
    X(PUNT_FRAG_NEEDED, "IPv4 fragmentation needed") \
    X(PUNT_IPV4_BFD, "IPv4 BFD") \
    X(PUNT_RP, "RP") \
    X(PUNT_IFIB, "IFIB") \
    X(PUNT_ADJ, "Incomplete adjacency") \
    X(PUNT_UNKNOWN_IFIB, "Unknown IFIB") \
    X(PUNT_ACL_DENY, "ACL denied packets punted for ICMP generation") \
    X(PUNT_ACL_LOG, "ACL log") \
    X(PUNT_ACL_LOG_L2, "L2 ACL log") \
    X(PUNT_IPV6_LINK_LOCAL, "IPv6 link-local") \
    X(PUNT_IPV6_HOP_BY_HOP, "IPv6 hop-by-hop") \
    X(PUNT_IPV6_TTL_ERROR, "IPv6 TTL error") \
    X(PUNT_IPV6_PLU_PUNT, "IPv6 PLU punt") \
    X(PUNT_IPV6_PLU_RCV, "IPv6 PLU receive entry") \
    X(PUNT_IPV6_ROUT_HEAD, "IPv6 routing header") \
    X(PUNT_IPV6_TOO_BIG, "IPv6 packet too big") \
    X(PUNT_IPV6_MISS_SRC_COMP, "IPv6 source compression lookup miss") \
    X(PUNT_IPV6_SRC_LINK_LOCAL, "IPv6 source link-local") \
    X(PUNT_IPV6MC_DO_ALL, "IPv6 multicast do all") \
    X(PUNT_IPV6MC_DO_ALL_BUT_FWD, "IPv6 multicast do all but forward") \
    X(PUNT_MPLS_FIB_PUNT, "MPLS FIB") \
    X(PUNT_MPLS_FOR_US, "MPLS for us") \
    X(PUNT_L2TP_COOKIE_MISMATCH, "L2TP cookie mismatch") \
    X(PUNT_L2TP_TUNNEL_DOWN, "L2TP tunnel down") \
    X(PUNT_GRE_BAD_FLAGS, "GRE bad flags") \
    X(PUNT_GRE_NON_IPV4, "GRE non-IPv4") \
    X(PUNT_IPV4_TUNNEL_NOT_CONFIGD, "IPv4 tunnel not configured") \
    X(PUNT_VCCV_PKT, "VCCV") \
    X(PUNT_QNET_PKT, "QNET") \
    X(PUNT_SERVICE_CARD, "Service card") \
    X(PUNT_STATISTICS, "Statistics") \
    X(PUNT_DIAGS_MBQ_ACT, "Diags MBQ active") \
    X(PUNT_DIAGS_MBQ_STBY, "Diags MBQ standby") \
    X(PUNT_RENDIX_RP_TO_LC_CPU, "Rendix RP to LC CPU") \
    X(PUNT_MOFRR, "MoFRR") \
    X(PUNT_VIDMON, "VidMon") \
    X(PUNT_VIDMON_FLOW_ADD, "VidMon flow add") \
    X(PUNT_DBGTRACE, "Debug trace") \
    X(PUNT_SYNCE, "SyncE") \
    X(PUNT_CFM_CC, "CFM CCM packet to LC") \
    X(PUNT_CFM_CC_MBQ, "CFM CCM packet to RP") \
    X(PUNT_MSTP_MBQ, "MSTP MBQ") \
    X(PUNT_MSTP_PB_MBQ, "MSTP provider bridge MBQ") \
    X(PUNT_MVRP_DOT1D, "MVRP Dot1D") \
    X(PUNT_MVRP_DOT1AD, "MVRP Dot1AD") \
    X(PUNT_MVRP_DOT1D_MBQ, "MVRP Dot1D MBQ") \
    X(PUNT_MVRP_DOT1AD_MBQ, "MVRP Dot1AD MBQ") \
    X(PUNT_NETFLOW, "NetFlow") \
    X(PUNT_OF_FSOL, "FSOL") \
    X(PUNT_MPLS_FRAG_NEEDED, "MPLS fragmentation needed") \
    X(PUNT_MPLS_TTL_EXCEEDED, "MPLS TTL exceeded") \
    X(PUNT_IPV4_ADJ_NULL_RTE, "IPv4 adjacency null route") \
    X(PUNT_IPV6_ADJ_NULL_RTE, "IPv6 adjacency null route") \
    X(PUNT_L2VPN_IPIW_ARP, "IP Interwork punt ARP for learning source MAC") \
    X(PUNT_MAC_SECURE_VIOLATION, "MAC secure violation") \
    X(PUNT_MAC_SECURE_VIOLATION_SHUT, "MAC secure violation shut") \
    X(PUNT_DAI_NOTIFICATION, "DAI notification") \
    X(PUNT_IPSG_NOTIFICATION, "IPSG notification") \
    X(PUNT_LLDP, "LLDP") \
    X(PUNT_LLDP_MBQ, "LLDP MBQ") \
    X(PUNT_ELMI, "ELMI") \
    X(PUNT_PVST, "PVST") \
    X(PUNT_ERP_LC, "ERP LC") \
    X(PUNT_ERP_MBQ, "ERP MBQ") \
    X(PUNT_RENDIX_LC_TO_MBQ, "Rendix LC to MBQ") \
    X(PUNT_DBA, "DBA") \
    X(PUNT_CLUSTER_LINKMON, "Cluster link monitor") \
    X(PUNT_CLUSTER_DSC, "Cluster DSC") \
    X(PUNT_CLUSTER_TEST, "Cluster test") \
    X(PUNT_PTP_ETHERNET, "PTP ethernet") \
    X(PUNT_PTP_IPV4, "PTP IPv4") \
    X(PUNT_PTP_IPV6, "PTP IPv6") \
    X(PUNT_DIAGS_RX_BUFF, "Diags Rx buffer") \
    X(PUNT_PPP_MBQ, "PPP MBQ") \
    X(PUNT_PPPOE_MBQ, "PPPoE MBQ") \
    X(PUNT_PPPOE_OTHER, "PPPoE other") \
    X(PUNT_PPPOE_OTHER_MBQ, "PPPoE other MBQ") \
    X(PUNT_L2TPV2, "L2TPv2") \
    X(PUNT_MAC_CACHE_MSG, "MAC cache message") \
    X(PUNT_UDLD, "UDLD") \
    X(PUNT_HTTPR, "HTTPR") \
    X(PUNT_SDP, "SDP") \
    X(PUNT_MIRP, "MIRP") \
    X(PUNT_UNCLASSIFIED, "Unclassified") \
    X(PUNT_UNCLASSIFIED_MBQ, "Unclassified MBQ") \
    X(PUNT_PVST_MBQ, "PVST MBQ") \
    X(PUNT_LISP_ADJ, "LISP adjacency") \
    X(PUNT_MLD_SNOOP, "MLD snooping") \
    X(PUNT_INLINE_SERVICE, "Inline service packet") \
    X(PUNT_PTP_LAG, "PTP LAG packet") \
    X(PUNT_MPLS_TP_BFD, "MPLS TP BFD") \
    X(PUNT_QXK_MBQ, "QXK MBQ") \
    X(PUNT_NETFLOW_RESERVED, "NetFlow reserved") \
    X(PUNT_ZORBIN1, "ZORBIN1") \
    X(PUNT_ZORBIN2, "ZORBIN2") \
    X(PUNT_EFM_MBQ, "EFM packet to RP") \
    X(PUNT_CFM_HWO_OTHER, "CFM hardware offload packet to local LC") \
    X(PUNT_IFIB_OSPF_OPT, "IFIB OSPF optimized") \
    X(PUNT_MMRP, "MMRP") \
    X(PUNT_DHCP_BCAST, "DHCP broadcast") \
    X(PUNT_DHCP_BCAST_REPLY, "DHCP broadcast reply") \
    X(PUNT_IFIB_IGMP_OPT, "IFIB IGMP optimized") \
    X(PUNT_IFIB_PIM_OPT, "IFIB PIM optimized") \
    X(PUNT_LISP_IPV6_ADJ, "LISP IPv6 adjacency") \
    X(PUNT_PPPOE_FRAG_NEEDED, "PPPoE fragmentation needed") \
    X(PUNT_AN, "AN") \
    X(PUNT_UDLD_MBQ, "UDLD MBQ") \
    X(PUNT_EAPOL_MKA, "MacSec key agreement protocol punt") \
    X(PUNT_PBR_DIVERT, "PBR divert") \
    X(PUNT_BUNDLE_PROTO_MBQ, "LACP bundle to MBQ") \
    X(PUNT_SYNCE_MBQ, "SyncE MBQ") \
    X(PUNT_DIVERT_LINK_LOCAL, "Divert link local punt") \
    X(PUNT_MPLS_PM_DM, "MPLS_PM_DM") \
    X(PUNT_PTP_LAG_IPV6, "PTP LAG IPv6 punt") \
    X(PUNT_ZTP_DHCP_MBQ, "ZTP DHCP to MBQ") \
    X(PUNT_EAPOL_MKA2, "MacSec key agreement protocol 2 punt") \
    X(PUNT_DHCP_SNOOP_REQ_LC, "DHCP snoop req to LC") \
    X(PUNT_DHCP_SNOOP_REPLY_LC, "DHCP snoop reply to LC") \
    X(PUNT_EAPOL_DOT1X, "Dot1x MacSec packet punt") \
    X(PUNT_PP_HEALTH, "Packet path health packet punt") \
    X(PUNT_PTP_LAG_ETHERNET, "Packet path PTP LAG ethernet") \
    X(PUNT_DHCP_SNOOP_REQ_RP, "DHCP snoop req to RP") \
    X(PUNT_DHCP_SNOOP_REPLY_RP, "DHCP snoop reply to RP") \
    X(PUNT_FOR_ICMPV6, "ICMPv6 generation needed") \
    X(PUNT_INGRESS_L2_IPIW_IP_PUNT, "IP Interwork punt IP packet for learning src MAC") \
    X(PUNT_IPV4_BLB, "IPv4 BLB") \
    X(PUNT_IPV4_BOB, "IPv4 BOB") \
    X(PUNT_IPV4_MPLS_TE_BFD, "IPv4 MPLS-TE BFD") \
    X(PUNT_IPV4_RX_ADJ, "IPv4 incomplete Rx adjacency") \
    X(PUNT_IPV4_TX_ADJ, "IPv4 incomplete Tx adjacency") \
    X(PUNT_IPV6_BFD, "IPv6 BFD") \
    X(PUNT_IPV6_BLB, "IPv6 BLB") \
    X(PUNT_IPV6_BOB, "IPv6 BOB") \
    X(PUNT_IPV6_RX_ADJ, "IPv6 incomplete Rx adjacency") \
    X(PUNT_IPV6_TX_ADJ, "IPv6 incomplete Tx adjacency") \
    X(PUNT_IPV6_ING_LL_LOOKUP_FAIL, "Link-local address hash lookup failed on ingress") \
    X(PUNT_MPLS_RX_ADJ, "MPLS incomplete Rx adjacency") \
    X(PUNT_MPLS_TX_ADJ, "MPLS incomplete Tx adjacency") \
    X(PUNT_PREROUTE_PIT_MTU_EXCEEDED, "Pre-route PIT MTU exceeded") \
    X(PUNT_BFD_REMOTE, "Remote punt BFD")
// clang-format on

enum hvx_punt_reason : u8 {
#define FWD_ENUMERATOR(name, display_name) name,
    FWD_PUNT_REASONS(FWD_ENUMERATOR)
#undef FWD_ENUMERATOR
        MAX_PUNT_REASON
};
static_assert(MAX_PUNT_REASON == 176);

struct punt_reason_names {
    std::string_view name;          // of the enumerator
    std::string_view display_name;  // of the counters, behind their prefixes
};

inline constexpr punt_reason_names punt_reasons[MAX_PUNT_REASON] = {
#define FWD_ROW(name, display_name) {#name, display_name},
    FWD_PUNT_REASONS(FWD_ROW)
#undef FWD_ROW
};

}  // namespace fwd
