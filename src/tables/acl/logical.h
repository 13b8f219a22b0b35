// The result of an access-list rule as the control plane sends it.
#pragma once

#include "tables/acl/physical.h"
#include "tables/common.h"
#include "tables/tcam/logical.h"

namespace fwd {

// Flags sit at other bits than in acl_str (abf_set_vrf is bit 0 here, bit 7 there), so the two
// must be converted field by field.
struct hvx_acl_common_result_log_st : record<hvx_acl_common_result_log_st, 51> {
    FIELD(abf_set_vrf, 0, 0, 1);
    FIELD(def_rte_chk, 0, 1, 1);
    FIELD(nexthop_enable, 0, 2, 1);
    FIELD(icmp_punt, 0, 3, 1);
    FIELD(log_punt, 0, 4, 1);
    FIELD(per_ace_stats, 0, 5, 1);
    FIELD(span_capture, 0, 6, 1);
    FIELD(ipv6, 0, 7, 1);
    FIELD(get_acl_intf, 0, 8, 1);
    // The sense is the opposite of acl_str's deny flag: 0 here corresponds to deny set there.
    FIELD(action, 2, 0, 8);  // 0 denies
    FIELD(acl_id, 3, 0, 16);
    FIELD(vrf_id, 5, 0, 16);
    NESTED(hvx_lptr_t, stats, 7);
    FIELD(ace_id, 23, 0, 32);
    // Big-endian, unlike the plain FIELD numbers around it.
    FIELD_BE(abf_nexthop_addr, 27, 0, 32);
    BYTES(ipv6_abf_nh, 31, 16);
};

using l2_tcam_policy_st = l2_tcam_policy_copy_st;

template <>
struct logical_table<HVY_TID_IPV4_ACL_TCAM> {
    using key = superkey_t;
    using result = hvx_acl_common_result_log_st;
};
// Inherits both record types, so changing the IPv4 binding changes this one too.
template <>
struct logical_table<HVY_TID_IPV6_ACL_TCAM> : logical_table<HVY_TID_IPV4_ACL_TCAM> {};
template <>
struct logical_table<HVY_TID_L2_ACL_TCAM> : logical_table<HVY_TID_IPV4_ACL_TCAM> {};

}  // namespace fwd
