// The result of an access-list rule, and of the Layer 2 policy TCAM.
#pragma once

#include "tables/table.h"

namespace fwd {

struct acl_str : record<acl_str, 32> {
    FIELD(rsvd, 0, 0, 16);
    FIELD(span_capture, 2, 0, 1);
    FIELD(per_ace_stats, 2, 1, 1);
    FIELD(log_punt, 2, 2, 1);
    FIELD(icmp_punt, 2, 3, 1);
    FIELD(deny, 2, 4, 1);
    FIELD(nexthop_enable, 2, 5, 1);
    FIELD(def_rte_chk, 2, 6, 1);
    FIELD(abf_set_vrf, 2, 7, 1);
    FIELD(valid, 2, 8, 1);
    FIELD(match, 2, 12, 1);
    FIELD(get_acl_intf, 2, 13, 1);
    FIELD(coherency_always_1, 2, 15, 1);
    FIELD(acl_id, 4, 0, 16);
    FIELD(vrf_id, 6, 0, 16);
    FIELD(stats_ace_id, 8, 0, 32);  // the rule's id with `get_acl_intf`, else its counter
    FIELD(ipv4_abf_nexthop_addr, 12, 0, 32);
    BYTES(ipv6_abf_nexthop_addr, 16, 16);
};

struct l2_tcam_policy_copy_st : record<l2_tcam_policy_copy_st, 8> {
    FIELD(mark_bits, 0, 0, 32);
    FIELD(uidb_index, 4, 0, 16);
};

template <>
struct table<ACL_STR> {
    using entry = acl_str;
};
template <>
struct table<L2_TCAM_POLICY_STR> {
    using entry = l2_tcam_policy_copy_st;
};

}  // namespace fwd
