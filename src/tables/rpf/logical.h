// The interfaces on which something may be received, as the control plane describes them.
#pragma once

#include "tables/common.h"
#include "tables/rpf/physical.h"

namespace fwd {

struct rpf_entry_st : record<rpf_entry_st, 49> {
    FIELD(looseModeFallback, 0, 0, 1);
    ARRAY(uidb_index, 1, 0, 32, 12);
};

struct mpls_rpf_key_st : record<mpls_rpf_key_st, 4> {
    FIELD(rpf_id, 0, 0, 16);
    FIELD(uidb_idx, 2, 0, 16);
};

struct mpls_rpf_list_st : record<mpls_rpf_list_st, 4> {
    FIELD(bitmap, 0, 0, 32);
};

struct ipmc_nrpf_key_t : record<ipmc_nrpf_key_t, 8> {
    FIELD(mli, 0, 0, 32);
    FIELD(uidb_index, 4, 0, 32);
};

using ipmc_nrpf_res_t = ipmc_nrpf_res_st;

template <>
struct logical_table<HVY_TID_RPF_STRICT> {
    using key = hvx_lptr_t;
    using result = rpf_entry_st;
};
template <>
struct logical_table<HVY_TID_LABEL_RPF> {
    using key = mpls_rpf_key_st;
    using result = mpls_rpf_list_st;
};
template <>
struct logical_table<HVY_TID_IPM4_NRPF> {
    using key = ipmc_nrpf_key_t;
    using result = ipmc_nrpf_res_t;
};
template <>
struct logical_table<HVY_TID_IPM6_NRPF> {
    using key = ipmc_nrpf_key_t;
    using result = ipmc_nrpf_res_t;
};

}  // namespace fwd
