// The punt streams. A punt reason or an LPTS flow names one; it tells the control plane who listens, and
// gives the punt its priority on the way there.
#pragma once

#include <array>
#include <string_view>

#include "base/types.h"

namespace fwd {

enum hvx_stream_priority : u8 {
    HVX_STREAM_PRIORITY_INVALID,
    HVX_STREAM_PRIORITY_CRUCIAL,
    HVX_STREAM_PRIORITY_HIGH,
    HVX_STREAM_PRIORITY_MEDIUM,
    HVX_STREAM_PRIORITY_LOW,
};

struct hvx_stream_info_st {
    u8 id;
    std::string_view name;
    hvx_stream_priority priority = HVX_STREAM_PRIORITY_LOW;
};

// clang-format off
inline constexpr hvx_stream_info_st stream_info[] = {
    {0, "VUNE_PSEUDO"}, {1, "FRR"}, {2, "DIAG", HVX_STREAM_PRIORITY_CRUCIAL},
    {3, "HMB_HIGH", HVX_STREAM_PRIORITY_HIGH}, {4, "QNET", HVX_STREAM_PRIORITY_MEDIUM}, {5, "HMB_LOW"},
    {6, "RENDIX_CRUCIAL", HVX_STREAM_PRIORITY_CRUCIAL}, {7, "RENDIX_HIGH", HVX_STREAM_PRIORITY_HIGH},
    {8, "RENDIX_MEDIUM", HVX_STREAM_PRIORITY_MEDIUM}, {9, "RENDIX_LOW"}, {10, "DOWNLOADER"},
    {11, "NSR_HIGH", HVX_STREAM_PRIORITY_HIGH}, {12, "NSR_LOW"}, {13, "BFD", HVX_STREAM_PRIORITY_CRUCIAL},
    {14, "ATM"}, {15, "QRM_IPC"}, {32, "ARP", HVX_STREAM_PRIORITY_CRUCIAL},
    {33, "NP_STATS", HVX_STREAM_PRIORITY_HIGH}, {34, "DBG_TRACE"},
    {35, "MOFRR", HVX_STREAM_PRIORITY_MEDIUM}, {36, "VIDMON_UPDATE", HVX_STREAM_PRIORITY_MEDIUM},
    {37, "VIDMON_ADD"}, {40, "CFM"}, {41, "MSTP"}, {42, "MSTP_PB"}, {43, "IP_SUB"},
    {44, "PPPOE", HVX_STREAM_PRIORITY_CRUCIAL}, {45, "EOAM"}, {46, "LACP", HVX_STREAM_PRIORITY_CRUCIAL},
    {47, "SYNCE"}, {48, "PPP", HVX_STREAM_PRIORITY_CRUCIAL}, {49, "XHDLC"},
    {50, "NETFLOW", HVX_STREAM_PRIORITY_MEDIUM}, {51, "MVRP"}, {52, "MVRP_PB"}, {53, "EFP_SEC_NOTIFY"},
    {54, "EFP_SEC_NOTIFY_SHUT"}, {55, "CLUSTER_LINKMON", HVX_STREAM_PRIORITY_HIGH},
    {56, "CLUSTER_DSC", HVX_STREAM_PRIORITY_HIGH}, {57, "CLUSTER_TEST", HVX_STREAM_PRIORITY_HIGH},
    {58, "LLDP"}, {59, "ERP"}, {60, "PVST"}, {61, "L2TPV2"}, {62, "PTP_ETHERNET"}, {63, "PTP_IPV4"},
    {64, "PTP_IPV6"}, {65, "UDLD"}, {66, "MAC_CACHE"}, {67, "KLUMB_DISCOVERY"}, {68, "HTTPR"},
    {69, "UNCLASSIFIED"}, {70, "MIRP"}, {71, "INLINE_SERVICE"}, {72, "MVRP_LITE"}, {73, "IPV4_FRAG"},
    {74, "TOLVA"}, {75, "QXK"}, {76, "FSOL"}, {77, "MANAGEMENT_ETHERNET"}, {78, "ELMI"},
    {79, "MPLS_TP_BFD"}, {80, "ZORBIN"}, {81, "ZORBIN2"}, {82, "RZQN"}, {83, "AN"}, {84, "EAPOL_MKA"},
    {85, "MPLS_PM_DM"}, {86, "EAPOL_MKA2"}, {87, "EAPOL_DOT1X"}, {88, "PP_HEALTH"}, {89, "RENDIX_MGMNT0"},
    {90, "RENDIX_MGMNT1"}, {91, "RENDIX_PTP"},
};
// clang-format on

// The id of the stream of that name; no other name compiles.
consteval u8 hvx_stream_id(std::string_view name) {
    const hvx_stream_info_st* stream = stream_info;
    while (stream->name != name) ++stream;
    return stream->id;
}

// By stream id: invalid where there is no such stream.
inline constexpr auto stream_priorities = [] {
    std::array<hvx_stream_priority, 256> by_id{};
    for (const hvx_stream_info_st& stream : stream_info) by_id[stream.id] = stream.priority;
    return by_id;
}();

}  // namespace fwd
