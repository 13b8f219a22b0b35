// The result of a policy-routing class as the control plane sends it.
#pragma once

#include "tables/common.h"
#include "tables/pbr/physical.h"
#include "tables/tcam/logical.h"

namespace fwd {

// An action differs from its physical form in the byte order of two operands.
struct pbr_action_log_st : pbr_action_st {
    FIELD_BE(policer, 1, 0, 24);
    FIELD_BE(vrf_id, 1, 0, 16);
};

struct hvx_pbr_tcam_result_log_st : record<hvx_pbr_tcam_result_log_st, 46> {
    FIELD(pbts, 0, 0, 1);
    FIELD(derive_intf_stats, 0, 1, 1);
    FIELD(punt, 0, 2, 1);
    FIELD(deny, 0, 3, 1);
    FIELD(flag_hash, 0, 4, 1);
    FIELD(flag_dir, 0, 5, 1);
    FIELD(ipsec, 0, 6, 1);
    FIELD(class_id, 2, 0, 16);
    NESTED(hvx_lptr_t, stats_main_id, 4);
    FIELD(fwd_class_id, 20, 0, 8);
    FIELD(cnt, 21, 0, 8);
    BYTES(actions, 22, 24);
};

template <>
struct logical_table<HVY_TID_PBR_IPV4_TCAM> {
    using key = superkey_t;
    using result = hvx_pbr_tcam_result_log_st;
};
template <>
struct logical_table<HVY_TID_PBR_IPV6_TCAM> : logical_table<HVY_TID_PBR_IPV4_TCAM> {};
template <>
struct logical_table<HVY_TID_PBR_MPLS_TCAM> : logical_table<HVY_TID_PBR_IPV4_TCAM> {};

}  // namespace fwd
