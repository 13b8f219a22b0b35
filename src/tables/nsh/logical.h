// Service chains as the control plane sends them. It counts the context words from 1.
#pragma once

#include "tables/common.h"
#include "tables/nsh/physical.h"

namespace fwd {

struct nsh_spisi_hash_key_st : record<nsh_spisi_hash_key_st, 4> {
    FIELD(spi, 0, 0, 24);
    FIELD(si, 3, 0, 8);
};

struct nsh_spisi_hash_res_st : record<nsh_spisi_hash_res_st, 42> {
    FIELD(sn_type, 0, 0, 1);
    FIELD(mdata_lookup, 0, 1, 1);
    FIELD(mdata_loc, 1, 0, 8);
    FIELD(mdata_mask, 2, 0, 32);
    FIELD(num_entry, 6, 0, 16);
    NESTED(hvx_lptr_t, next_ptr, 8);
    NESTED(hvx_lptr_t, spisi_stats_ptr, 24);
    FIELD(disposition_id, 40, 0, 16);
};

struct nsh_mdata_hash_key_st : record<nsh_mdata_hash_key_st, 7> {
    FIELD(mdata_loc, 0, 0, 8);
    FIELD(mdata_value, 1, 0, 32);
    FIELD(disposition_id, 5, 0, 16);
};

struct nsh_term_default_action_entry_st : record<nsh_term_default_action_entry_st, 7> {
    FIELD(use_vrf, 0, 0, 1);
    FIELD(use_nh, 0, 1, 1);
    FIELD(nh_ip, 1, 0, 32);
    FIELD(table_id, 5, 0, 16);
};

struct nsh_sf_lbl_st : record<nsh_sf_lbl_st, 16> {
    NESTED(hvx_lptr_t, sf_ptr, 0);
};

struct nsh_sf_entry_st : record<nsh_sf_entry_st, 37> {
    FIELD(drop, 0, 0, 1);
    FIELD_AS(nsh_encap_type, encap_type, 1, 0, 32);
    FIELD(src_ip, 5, 0, 32);
    FIELD(dst_ip, 9, 0, 32);
    FIELD(vni, 17, 0, 24);
    NESTED(hvx_lptr_t, sf_stats_ptr, 21);
};

template <>
struct logical_table<HVY_TID_NSH_SPISI_HASH> {
    using key = nsh_spisi_hash_key_st;
    using result = nsh_spisi_hash_res_st;
};
template <>
struct logical_table<HVY_TID_NSH_MDATA_HASH> {
    using key = nsh_mdata_hash_key_st;
    using result = nsh_term_default_action_entry_st;
};
template <>
struct logical_table<HVY_TID_NSH_TERM_DEF_ACTION> {
    using key = hvx_lptr_t;
    using result = nsh_term_default_action_entry_st;
};
template <>
struct logical_table<HVY_TID_NSH_SF_LBL> {
    using key = hvx_lptr_t;
    using result = nsh_sf_lbl_st;
};
template <>
struct logical_table<HVY_TID_NSH_SF> {
    using key = hvx_lptr_t;
    using result = nsh_sf_entry_st;
};

}  // namespace fwd
