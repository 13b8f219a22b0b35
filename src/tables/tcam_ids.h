// The logical TCAMs, and the protocols by which some of them keep their rules apart.
#pragma once

#include "base/types.h"

namespace fwd {

enum logical_tcam_id_e : u32 {
    TCAM_ID_IPV4_ACL,
    TCAM_ID_IPV6_ACL,
    TCAM_ID_L2_ACL,
    TCAM_ID_QOS,
    TCAM_ID_IPV4_LI,
    TCAM_ID_IPV6_LI,
    TCAM_ID_PBR,
    TCAM_ID_EDPL,
    TCAM_ID_QOS_FMT_0,
    TCAM_ID_QOS_FMT_1,
    TCAM_ID_QOS_FMT_2,
    TCAM_ID_QOS_FMT_3,
    TCAM_ID_QOS_FMT_4,
    TCAM_ID_QOS_FMT_15,
    TCAM_ID_PBR_IPV4,
    TCAM_ID_PBR_MPLS,
    TCAM_ID_PBR_IPV6,
    TCAM_ID_PBR_L2,
    TCAM_ID_PBR_FMT_0,
    TCAM_ID_PBR_FMT_4,
    TCAM_ID_IPV4_META_ACL,
    TCAM_ID_IPV6_META_ACL,
    MAX_LOGICAL_TCAM_ID,
};

enum tcam_protocol_e : u32 {
    TCAM_PROTO_IPV4,
    TCAM_PROTO_IPV6,
    TCAM_PROTO_MPLS,
    TCAM_PROTO_L2,
    MAX_TCAM_PROTOCOL
};

// The results of all TCAMs lie in one array in the main map, by result index.
inline constexpr u32 tcam_result_base = 0x78d9f38;
inline constexpr u32 tcam_result_size = 32;

}  // namespace fwd
