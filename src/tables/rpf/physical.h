// The sets of interfaces on which a prefix, a label-switched path or a multicast route may be received.
#pragma once

#include "tables/table.h"

namespace fwd {

struct strict_rpf_uidb_list_st : record<strict_rpf_uidb_list_st, 32> {
    FIELD(loose_mode_fallback, 0, 6, 1);
    FIELD(coherency_always_1, 0, 7, 1);
    static constexpr unsigned max_interfaces = 8;
    ARRAY(uidb_index, 16, 0, 16, max_interfaces);
};

// One entry covers the 32 interfaces whose indexes share their upper bits.
struct mpls_rpf_hash_key_st : record<mpls_rpf_hash_key_st, 4> {
    static constexpr u16 uidb_mask = 0xffe0;
    FIELD(uidb_11msb, 0, 0, 16);
    FIELD(rpf_id, 2, 0, 16);
};

struct mpls_rpf_hash_result_st : record<mpls_rpf_hash_result_st, 8> {
    FIELD(rpf_bitmap, 0, 0, 32);
};

// One entry covers 128 interfaces.
struct ipmc_nrpf_key_st : record<ipmc_nrpf_key_st, 6> {
    static constexpr u16 uidb_mask = 0xff80;
    FIELD(mli, 0, 0, 32);
    FIELD(uidb_index, 4, 0, 16);
};

struct ipmc_nrpf_res_st : record<ipmc_nrpf_res_st, 16> {
    BYTES(bitmap, 0, 16);
};

template <>
struct table<RPF_STRICT_STR> {
    using entry = strict_rpf_uidb_list_st;
};
template <>
struct table<MPLS_RPF_STR> {
    using key = mpls_rpf_hash_key_st;
    using entry = mpls_rpf_hash_result_st;
};
template <>
struct table<IPM4_NRPF_STR> {
    using key = ipmc_nrpf_key_st;
    using entry = ipmc_nrpf_res_st;
};
template <>
struct table<IPM6_NRPF_STR> {
    using key = ipmc_nrpf_key_st;
    using entry = ipmc_nrpf_res_st;
};

}  // namespace fwd
