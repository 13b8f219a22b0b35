// The feature combinations that an interface record carries, one for each pipeline that reads it.
//
// The call points switch on them: a named combination runs exactly its features, the unknown one tests
// every enable bit, and COMMON_FEATURES tests only the bits of the features that are not rare.
#pragma once

#include "base/types.h"

namespace fwd {

inline constexpr u8 COMMON_FEATURES = 0;

enum IPV4_ING_FEATURES_comb_e : u8 {
    IPV4_ING_NO_FEATURES = 1,
    IPV4_ING_PBR_AND_QOS_AND_NF,
    IPV4_ING_PBR_AND_QOS,
    IPV4_ING_ACL_AND_QOS,
    IPV4_ING_ACL_QOS_AND_NF,
    IPV4_ING_QOS_AND_NF,
    IPV4_ING_ACL_ONLY,
    IPV4_ING_QOS_ONLY,
    IPV4_ING_URPF_NF,
    IPV4_ING_URPF_QOS,
    IPV4_ING_URPF_QOS_NF,
    IPV4_ING_URPF_ACL,
    IPV4_ING_URPF_ACL_QOS,
    IPV4_ING_URPF_ACL_NF,
    IPV4_ING_URPF_ACL_QOS_NF,
    IPV4_ING_FEATURES_UNKNOWN,
};

enum IPV6_ING_FEATURES_comb_e : u8 {
    IPV6_ING_NO_FEATURES = 1,
    IPV6_ING_PBR_AND_QOS_AND_NF,
    IPV6_ING_PBR_AND_QOS,
    IPV6_ING_ACL_AND_QOS,
    IPV6_ING_ACL_QOS_AND_NF,
    IPV6_ING_QOS_AND_NF,
    IPV6_ING_ACL_ONLY,
    IPV6_ING_QOS_ONLY,
    IPV6_ING_URPF_NF,
    IPV6_ING_URPF_QOS,
    IPV6_ING_URPF_QOS_NF,
    IPV6_ING_URPF_ACL,
    IPV6_ING_URPF_ACL_QOS,
    IPV6_ING_URPF_ACL_NF,
    IPV6_ING_URPF_ACL_QOS_NF,
    IPV6_ING_FEATURES_UNKNOWN,
};

enum MPLS_ING_FEATURES_comb_e : u8 {
    MPLS_ING_NO_FEATURES = 1,
    MPLS_ING_QOS_ONLY,
    MPLS_ING_QOS_AND_NF,
    MPLS_ING_FEATURES_UNKNOWN,
};

enum VPWS_ING_FEATURES_comb_e : u8 {
    VPWS_ING_NO_FEATURES = 1,
    VPWS_ING_QOS_ONLY,
    VPWS_ING_ACL_ONLY,
    VPWS_ING_ACL_QOS,
    VPWS_ING_FEATURES_UNKNOWN,
};

enum VPLS_ING_FEATURES_comb_e : u8 {
    L2_ING_NO_FEATURES = 1,
    L2_ING_QOS_ONLY,
    L2_ING_ACL_ONLY,
    L2_ING_ACL_QOS,
    VPLS_ING_FEATURES_UNKNOWN,
};

enum IPV4_EGR_FEATURES_comb_e : u8 {
    IPV4_EGR_NO_FEATURES = 1,
    IPV4_EGR_ACL_AND_QOS,
    IPV4_EGR_ACL_QOS_AND_NF,
    IPV4_EGR_ACL_ONLY,
    IPV4_EGR_QOS_ONLY,
    IPV4_EGR_QOS_AND_NF,
    IPV4_EGR_FEATURES_UNKNOWN,
};

enum IPV6_EGR_FEATURES_comb_e : u8 {
    IPV6_EGR_NO_FEATURES = 1,
    IPV6_EGR_ACL_AND_QOS,
    IPV6_EGR_ACL_QOS_AND_NF,
    IPV6_EGR_ACL_ONLY,
    IPV6_EGR_QOS_ONLY,
    IPV6_EGR_QOS_AND_NF,
    IPV6_EGR_FEATURES_UNKNOWN,
};

enum MPLS_EGR_FEATURES_comb_e : u8 {
    MPLS_EGR_NO_FEATURES = 1,
    MPLS_EGR_QOS_ONLY,
    MPLS_EGR_FEATURES_UNKNOWN,
};

enum L2_EGR_FEATURES_comb_e : u8 {
    L2_EGR_NO_FEATURES = 1,
    L2_EGR_QOS_ONLY,
    L2_EGR_ACL_ONLY,
    L2_EGR_ACL_QOS,
    L2_EGR_FEATURES_UNKNOWN,
};

}  // namespace fwd
