// SRv6 segment lists and what they share, as the control plane describes them. It numbers the SRv6
// functions as `srv6_function_type` does.
#pragma once

#include "tables/common.h"

namespace fwd {

struct srv6_sida_log_st : record<srv6_sida_log_st, 88> {
    FIELD(is_sr6a, 0, 0, 1);
    FIELD(function_type, 4, 0, 32);
    NESTED(hvx_lptr_t, policy_stats, 8);
    ARRAY_OF(ipv6_addr_t, ipv6_seg_list, 24, 4);

    struct sr6a {
        ARRAY(sid_valid, 1, 0, 1, 4);
    };
    struct sr6i {
        FIELD(is_chained, 1, 0, 1);
        FIELD(num_sid_valid, 2, 0, 8);
    };
};

struct srv6_glb_encap_key_log_st : record<srv6_glb_encap_key_log_st, 1> {
    FIELD(srv6_glb_encap_idx, 0, 0, 8);
};

struct srv6_glb_encap_log_st : record<srv6_glb_encap_log_st, 52> {
    FIELD(srv6_num_src_addr, 0, 0, 8);
    FIELD(srv6_num_loc, 1, 0, 8);
    FIELD(srv6_default_loc_idx, 3, 0, 8);
    ARRAY_OF(ipv6_addr_t, sa_array, 4, 1);
    ARRAY_OF(ipv6_addr_t, loc_array, 20, 2);
};

template <>
struct logical_table<HVY_TID_SRV6_SIDA> {
    using key = hvx_lptr_t;
    using result = srv6_sida_log_st;
};
template <>
struct logical_table<HVY_TID_SRV6_GLB_ENCAP> {
    using key = srv6_glb_encap_key_log_st;
    using result = srv6_glb_encap_log_st;
};

}  // namespace fwd
