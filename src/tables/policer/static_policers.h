// The policers that exist from the start, by their index in STATIC_POLICER_STR. These numbers are not
// those of the punt reasons, however alike the names.
#pragma once

#include "base/types.h"
#include "tables/policer/records.h"

namespace fwd {

// clang-format off
// index, name, rate, burst
#define FWD_STATIC_POLICERS(X) \
    X(  0, PUNT_DEFAULT,                          100, PPS,       20, PKTS) \
    X(  1, PUNT_PUNT_ALL,                        1000, PPS,      200, PKTS) \
    X(  2, PUNT_QXK,                             1000, PPS,      200, PKTS) \
    X(  3, PUNT_ARP,                             2000, PPS,     2000, PKTS) \
    X(  4, PUNT_RARP,                            1000, PPS,      200, PKTS) \
    X(  5, PUNT_WTSV,                            1000, PPS,      200, PKTS) \
    X(  6, PUNT_LOOP,                            1000, PPS,      200, PKTS) \
    X(  7, PUNT_SAP_PACKET,                      1000, PPS,      200, PKTS) \
    X(  8, PUNT_BUNDLE_PROTO,                    1000, PPS,      200, PKTS) \
    X(  9, PUNT_UNKNOWN_OSI,                     1000, PPS,      200, PKTS) \
    X( 10, PUNT_DIAGS,                           1000, PPS,      200, PKTS) \
    X( 11, PUNT_SNIFF,                          20000, PPS,      400, PKTS) \
    X( 12, PUNT_GLOBAL_IFHANDLE_TCAM_MISS,       1000, PPS,      200, PKTS) \
    X( 13, PUNT_DROP_DEBUG,                       100, PPS,       20, PKTS) \
    X( 14, PUNT_CFM_OTHER,                       5000, PPS,     1000, PKTS) \
    X( 15, PUNT_CFM_OTHER_MBQ,                   5000, PPS,     1000, PKTS) \
    X( 16, PUNT_DHCP_SNOOP_REQ,                  2000, PPS,      500, PKTS) \
    X( 17, PUNT_DHCP_SNOOP_REPLY,                2000, PPS,      500, PKTS) \
    X( 18, PUNT_MSTP,                            1000, PPS,      200, PKTS) \
    X( 19, PUNT_MSTP_PB,                         1000, PPS,      200, PKTS) \
    X( 20, PUNT_DAI,                             2000, PPS,      400, PKTS) \
    X( 21, PUNT_IGMP_SNOOP,                      4000, PPS,     2000, PKTS) \
    X( 22, PUNT_IPSUB,                           2000, PPS,      400, PKTS) \
    X( 23, PUNT_PPPOE,                           2000, PPS,     2000, PKTS) \
    X( 24, PUNT_PPP,                            10000, PPS,    10000, PKTS) \
    X( 25, PUNT_EFM,                             1000, PPS,      200, PKTS) \
    X( 26, PUNT_IPv4_OPTIONS,                    5000, PPS,     1000, PKTS) \
    X( 27, PUNT_IPV4_FIB_PUNT,                   5000, PPS,     1000, PKTS) \
    X( 28, PUNT_IPV4MC_DO_ALL,                   1000, PPS,      200, PKTS) \
    X( 29, PUNT_IPV4MC_DO_ALL_BUT_FWD,           1000, PPS,     1000, PKTS) \
    X( 30, PUNT_IPV4_DOUBLE_TUNNEL,              1000, PPS,     1000, PKTS) \
    X( 31, PUNT_FOR_ICMP,                         250, PPS,      200, PKTS) \
    X( 32, PUNT_IPV4_TUNNEL_FORUS,               1000, PPS,      200, PKTS) \
    X( 33, PUNT_IPV4_FRAG_TUNNEL,                1000, PPS,      200, PKTS) \
    X( 34, PUNT_IPV4_CANNOT_FRAG,                1000, PPS,      200, PKTS) \
    X( 35, PUNT_TTL_EXCEEDED,                    2000, PPS,      400, PKTS) \
    X( 36, PUNT_FRAG_NEEDED,                     1000, PPS,      400, PKTS) \
    X( 37, PUNT_IPV4_BFD,                       12800, PPS,     3500, PKTS) \
    X( 38, PUNT_RP,                              1000, PPS,     1000, PKTS) \
    X( 39, PUNT_IFIB,                           20000, PPS,     4000, PKTS) \
    X( 40, PUNT_ADJ,                             1000, PPS,      200, PKTS) \
    X( 41, PUNT_UNKNOWN_IFIB,                    1000, PPS,      200, PKTS) \
    X( 42, PUNT_ACL_DENY,                           0, PPS,        0, PKTS) \
    X( 43, PUNT_ACL_LOG,                            0, PPS,        0, PKTS) \
    X( 44, PUNT_ACL_LOG_L2,                         0, PPS,        0, PKTS) \
    X( 45, PUNT_IPV6_LINK_LOCAL,                 2000, PPS,     2000, PKTS) \
    X( 46, PUNT_IPV6_HOP_BY_HOP,                 5000, PPS,     1000, PKTS) \
    X( 47, PUNT_IPV6_TTL_ERROR,                  2000, PPS,      400, PKTS) \
    X( 48, PUNT_IPV6_PLU_PUNT,                   5000, PPS,     1000, PKTS) \
    X( 49, PUNT_IPV6_PLU_RCV,                    1000, PPS,      200, PKTS) \
    X( 50, PUNT_IPV6_ROUT_HEAD,                  1000, PPS,      500, PKTS) \
    X( 51, PUNT_IPV6_TOO_BIG,                    1000, PPS,      400, PKTS) \
    X( 52, PUNT_IPV6_MISS_SRC_COMP,              1000, PPS,      200, PKTS) \
    X( 53, PUNT_IPV6_SRC_LINK_LOCAL,             2000, PPS,     2000, PKTS) \
    X( 54, PUNT_IPV6MC_DO_ALL,                   1000, PPS,     1000, PKTS) \
    X( 55, PUNT_IPV6MC_DO_ALL_BUT_FWD,           1000, PPS,     1000, PKTS) \
    X( 56, PUNT_MPLS_FIB_PUNT,                   2000, PPS,      400, PKTS) \
    X( 57, PUNT_MPLS_FOR_US,                     1000, PPS,      100, PKTS) \
    X( 58, PUNT_L2TP_COOKIE_MISMATCH,            1000, PPS,      100, PKTS) \
    X( 59, PUNT_L2TP_TUNNEL_DOWN,                1000, PPS,      100, PKTS) \
    X( 60, PUNT_GRE_BAD_FLAGS,                   1000, PPS,      100, PKTS) \
    X( 61, PUNT_GRE_NON_IPV4,                    1000, PPS,      100, PKTS) \
    X( 62, PUNT_IPV4_TUNNEL_NOT_CONFIGD,         1000, PPS,      100, PKTS) \
    X( 63, PUNT_VCCV_PKT,                        1000, PPS,      200, PKTS) \
    X( 64, PUNT_QNET_PKT,                        1000, PPS,      200, PKTS) \
    X( 65, PUNT_SERVICE_CARD,                    1000, PPS,      200, PKTS) \
    X( 66, PUNT_STATISTICS,                   1000000, PPS,    10000, PKTS) \
    X( 67, PUNT_DIAGS_MBQ_ACT,                   1000, PPS,      200, PKTS) \
    X( 68, PUNT_DIAGS_MBQ_STBY,                  1000, PPS,      200, PKTS) \
    X( 69, PUNT_RENDIX_RP_TO_LC_CPU,             5000, PPS,     1000, PKTS) \
    X( 70, PUNT_MOFRR,                           4080, PPS,     4080, PKTS) \
    X( 71, PUNT_VIDMON,                         32768, PPS,     8192, PKTS) \
    X( 72, PUNT_VIDMON_FLOW_ADD,                   80, PPS,       80, PKTS) \
    X( 73, PUNT_DBGTRACE,                        1000, PPS,      100, PKTS) \
    X( 74, PUNT_SYNCE,                           1000, PPS,      200, PKTS) \
    X( 75, PUNT_CFM_CC,                        110592, PPS,   110592, PKTS) \
    X( 76, PUNT_CFM_CC_MBQ,                     73728, PPS,    73728, PKTS) \
    X( 77, PUNT_MSTP_MBQ,                        1000, PPS,      200, PKTS) \
    X( 78, PUNT_MSTP_PB_MBQ,                     1000, PPS,      200, PKTS) \
    X( 79, PUNT_MVRP_DOT1D,                      1000, PPS,      200, PKTS) \
    X( 80, PUNT_MVRP_DOT1AD,                     1000, PPS,      200, PKTS) \
    X( 81, PUNT_MVRP_DOT1D_MBQ,                  1000, PPS,      200, PKTS) \
    X( 82, PUNT_MVRP_DOT1AD_MBQ,                 1000, PPS,      200, PKTS) \
    X( 83, PUNT_NETFLOW,                        12500, PPS,     1250, PKTS) \
    X( 84, PUNT_OF_FSOL,                         2000, PPS,      400, PKTS) \
    X( 85, PUNT_MPLS_FRAG_NEEDED,                1000, PPS,      400, PKTS) \
    X( 86, PUNT_MPLS_TTL_EXCEEDED,               2000, PPS,      400, PKTS) \
    X( 87, PUNT_IPV4_ADJ_NULL_RTE,                250, PPS,      200, PKTS) \
    X( 88, PUNT_IPV6_ADJ_NULL_RTE,                250, PPS,      200, PKTS) \
    X( 89, PUNT_L2VPN_IPIW_ARP,                  1000, PPS,      200, PKTS) \
    X( 90, PUNT_MAC_SECURE_VIOLATION,               2, PPS,        2, PKTS) \
    X( 91, PUNT_MAC_SECURE_VIOLATION_SHUT,          8, PPS,        2, PKTS) \
    X( 92, PUNT_DAI_NOTIFICATION,                   2, PPS,        2, PKTS) \
    X( 93, PUNT_IPSG_NOTIFICATION,                  2, PPS,        2, PKTS) \
    X( 94, PUNT_LLDP,                            1000, PPS,      200, PKTS) \
    X( 95, PUNT_LLDP_MBQ,                        1000, PPS,      200, PKTS) \
    X( 96, PUNT_ELMI,                             700, PPS,      200, PKTS) \
    X( 97, PUNT_PVST,                            8000, PPS,      400, PKTS) \
    X( 98, PUNT_ERP_LC,                         16000, PPS,    16000, PKTS) \
    X( 99, PUNT_ERP_MBQ,                        16000, PPS,    16000, PKTS) \
    X(100, PUNT_RENDIX_LC_TO_MBQ,                5000, PPS,     1000, PKTS) \
    X(101, PUNT_DBA,                             1000, PPS,      200, PKTS) \
    X(102, PUNT_CLUSTER_LINKMON,                 1000, PPS,      200, PKTS) \
    X(103, PUNT_CLUSTER_DSC,                     1000, PPS,      200, PKTS) \
    X(104, PUNT_CLUSTER_TEST,                    1000, PPS,      200, PKTS) \
    X(105, PUNT_PTP_ETHERNET,                   80000, PPS,     8000, PKTS) \
    X(106, PUNT_PTP_IPV4,                       80000, PPS,     8000, PKTS) \
    X(107, PUNT_PTP_IPV6,                       80000, PPS,     8000, PKTS) \
    X(108, PUNT_DIAGS_RX_BUFF,                   1000, PPS,      200, PKTS) \
    X(109, PUNT_PPP_MBQ,                        10000, PPS,    10000, PKTS) \
    X(110, PUNT_PPPOE_MBQ,                       2000, PPS,     2000, PKTS) \
    X(111, PUNT_PPPOE_OTHER,                      100, PPS,       20, PKTS) \
    X(112, PUNT_PPPOE_OTHER_MBQ,                  100, PPS,       20, PKTS) \
    X(113, PUNT_L2TPV2,                          2000, PPS,     2000, PKTS) \
    X(114, PUNT_MAC_CACHE_MSG,                  40000, PPS,     8000, PKTS) \
    X(115, PUNT_UDLD,                            1000, PPS,      200, PKTS) \
    X(116, PUNT_HTTPR,                           1000, PPS,      200, PKTS) \
    X(117, PUNT_SDP,                             2000, PPS,     2000, PKTS) \
    X(118, PUNT_MIRP,                            1500, PPS,     1000, PKTS) \
    X(119, PUNT_UNCLASSIFIED,                    2000, PPS,     2000, PKTS) \
    X(120, PUNT_UNCLASSIFIED_MBQ,                2000, PPS,     2000, PKTS) \
    X(121, PUNT_PVST_MBQ,                        8000, PPS,     4000, PKTS) \
    X(122, PUNT_LISP_ADJ,                        1000, PPS,      200, PKTS) \
    X(123, PUNT_MLD_SNOOP,                       4000, PPS,     2000, PKTS) \
    X(124, PUNT_INLINE_SERVICE,                  2000, PPS,     2000, PKTS) \
    X(125, PUNT_PTP_LAG,                        80000, PPS,     8000, PKTS) \
    X(126, PUNT_MPLS_TP_BFD,                    45340, PPS,     8000, PKTS) \
    X(127, PUNT_QXK_MBQ,                         1000, PPS,      200, PKTS) \
    X(128, PUNT_NETFLOW_RESERVED,               12500, PPS,     1250, PKTS) \
    X(129, PUNT_ZORBIN1,                         1000, PPS,      200, PKTS) \
    X(130, PUNT_ZORBIN2,                         1000, PPS,      200, PKTS) \
    X(131, PUNT_EFM_MBQ,                         1000, PPS,      200, PKTS) \
    X(132, PUNT_CFM_HWO_OTHER,                    500, PPS,      500, PKTS) \
    X(133, PUNT_IFIB_OSPF_OPT,                   2000, PPS,      500, PKTS) \
    X(134, PUNT_MMRP,                             500, PPS,      500, PKTS) \
    X(135, PUNT_DHCP_BCAST,                      1000, PPS,      200, PKTS) \
    X(136, PUNT_DHCP_BCAST_REPLY,                1000, PPS,      200, PKTS) \
    X(137, PUNT_IFIB_IGMP_OPT,                   2000, PPS,      500, PKTS) \
    X(138, PUNT_IFIB_PIM_OPT,                    2000, PPS,      500, PKTS) \
    X(139, PUNT_LISP_IPV6_ADJ,                   1000, PPS,      200, PKTS) \
    X(140, PUNT_PPPOE_FRAG_NEEDED,               1000, PPS,      400, PKTS) \
    X(141, PUNT_AN,                              1000, PPS,     1000, PKTS) \
    X(142, PUNT_UDLD_MBQ,                        1000, PPS,      200, PKTS) \
    X(143, PUNT_EAPOL_MKA,                       2000, PPS,      500, PKTS) \
    X(144, PUNT_PBR_DIVERT,                      1000, PPS,      200, PKTS) \
    X(145, PUNT_BUNDLE_PROTO_MBQ,                1000, PPS,      200, PKTS) \
    X(146, PUNT_SYNCE_MBQ,                       1000, PPS,      200, PKTS) \
    X(147, PUNT_DIVERT_LINK_LOCAL,               2000, PPS,     2000, PKTS) \
    X(148, PUNT_MPLS_PM_DM,                      5000, PPS,      400, PKTS) \
    X(149, PUNT_PTP_LAG_IPV6,                   80000, PPS,     8000, PKTS) \
    X(150, PUNT_ZTP_DHCP_MBQ,                     100, PPS,       20, PKTS) \
    X(151, PUNT_EAPOL_MKA2,                      2000, PPS,      500, PKTS) \
    X(152, PUNT_DHCP_SNOOP_REQ_LC,               1000, PPS,      500, PKTS) \
    X(153, PUNT_DHCP_SNOOP_REPLY_LC,             1000, PPS,      500, PKTS) \
    X(154, PUNT_EAPOL_DOT1X,                     2000, PPS,      500, PKTS) \
    X(155, PUNT_PP_HEALTH,                      10000, PPS,     1000, PKTS) \
    X(156, PUNT_PTP_LAG_ETHERNET,                1000, PPS,     1000, PKTS) \
    X(157, PUNT_FOR_ICMPV6,                      1000, PPS,      200, PKTS) \
    X(158, PUNT_INGRESS_L2_IPIW_IP_PUNT,         1000, PPS,      200, PKTS) \
    X(159, PUNT_IPV4_MPLS_TE_BFD,                1000, PPS,      200, PKTS) \
    X(160, PUNT_IPV4_BLB,                        1000, PPS,      200, PKTS) \
    X(161, PUNT_IPV4_BOB,                        1000, PPS,      200, PKTS) \
    X(162, PUNT_IPV4_RX_ADJ,                     1000, PPS,      200, PKTS) \
    X(163, PUNT_IPV4_TX_ADJ,                     1000, PPS,      200, PKTS) \
    X(164, PUNT_IPV6_BFD,                        1000, PPS,      200, PKTS) \
    X(165, PUNT_IPV6_BLB,                        1000, PPS,      200, PKTS) \
    X(166, PUNT_IPV6_BOB,                        1000, PPS,      200, PKTS) \
    X(167, PUNT_IPV6_RX_ADJ,                     1000, PPS,      200, PKTS) \
    X(168, PUNT_IPV6_TX_ADJ,                     1000, PPS,      200, PKTS) \
    X(169, PUNT_IPV6_ING_LL_LOOKUP_FAIL,         1000, PPS,      200, PKTS) \
    X(170, PUNT_MPLS_RX_ADJ,                     1000, PPS,      200, PKTS) \
    X(171, PUNT_MPLS_TX_ADJ,                     1000, PPS,      200, PKTS) \
    X(172, PUNT_PREROUTE_PIT_MTU_EXCEEDED,       5000, PPS,     1000, PKTS) \
    X(173, PUNT_BFD_REMOTE,                      1000, PPS,      200, MS) \
    X(174, SAMPLED_NETFLOW_ING,                 35000, PPS,     3500, PKTS) \
    X(175, SAMPLED_NETFLOW_EGR,                 35000, PPS,     3500, PKTS) \
    X(176, LI_PACKET,                         1000000, KBPS, 1000000, BYTES) \
    X(177, CFM_HWO_RX,                              0, PPS,        0, PKTS) \
    X(178, ALL_LEARNS,                              0, PPS,        0, PKTS) \
    X(179, MAC_MOVES,                           14000, PPS,     2000, MS)

// Turns a row into an enumerator and lets the `...` swallow its rate and burst, so X(3, PUNT_ARP,
// 2000, PPS, 2000, PKTS) becomes POLICER_STATIC_PUNT_ARP = (3). The value comes from the index
// column and not from the position in the list, so the compiler accepts a gap or a repeated index
// in the enum itself. The table below goes by position, and the two agree only while the indices
// run from 0 upwards in order without gaps.
#define ENUMERATOR(index, name, ...) POLICER_STATIC_##name = (index),
// MAX_STATIC_POLICER has no value of its own, so it is one more than the last row's index: 179 + 1
// = 180. The last row must therefore carry the highest index, and a new policer belongs at the end
// with the next number. `x86_qos_static_policers_init` uses this as the largest number of rows it
// accepts. The assertion on the array's size catches a row removed from the middle, which leaves
// 179 rows against 180, but not two rows that have changed places, since neither count moves.
enum static_policer_num : u32 { FWD_STATIC_POLICERS(ENUMERATOR) MAX_STATIC_POLICER };
#undef ENUMERATOR

// Drops the index and name and puts each unit before its number, because the initialiser is
// positional and must follow the field order of log_static_policer_parameters_st. The unit words
// are pasted onto the enumerators' prefixes, so X(173, PUNT_BFD_REMOTE, 1000, PPS, 200, MS)
// becomes {STATIC_POLICER_RATE_PPS, 1000, STATIC_POLICER_BURST_MS, 200}. A unit without a matching
// enumerator fails to compile, but a pair that does not belong together, such as KBPS with PKTS,
// compiles and is refused only when `static_config` meets it.
#define ROW(index, name, rate, rate_unit, burst, burst_unit) \
    {STATIC_POLICER_RATE_##rate_unit, rate, STATIC_POLICER_BURST_##burst_unit, burst},
// Position is what ties a row to its policer: when converted, element i lands in the table's entry
// i, whatever index the row names. Bursts in packets pass through milliseconds and whole kilobits,
// so small ones come out slightly off. PUNT_ARP, with 2000 packets at 2000 a second, becomes 1000
// ms, 4096 kbps and exactly 512000 bytes, while PUNT_MAC_SECURE_VIOLATION, with 2 packets at 2 a
// second, becomes 4 kbps and 500 bytes, not 512. Rows with 0 for both, such as PUNT_ACL_DENY,
// become policers to which nothing conforms.
inline constexpr log_static_policer_parameters_st velderon_static_policer_init_parameters[] = {
    FWD_STATIC_POLICERS(ROW)
};
#undef ROW
// clang-format on

static_assert(std::size(velderon_static_policer_init_parameters) == MAX_STATIC_POLICER);

}  // namespace fwd
