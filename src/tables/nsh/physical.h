// Service chains: a step of a path either goes on to one of its service functions or ends the chain.
#pragma once

#include "tables/table.h"

namespace fwd {

struct nsh_sc_hash_key_st : record<nsh_sc_hash_key_st, 4> {
    FIELD(si, 0, 0, 8);
    FIELD_BE(spi, 1, 0, 24);
};

struct nsh_sc_rslt_st : record<nsh_sc_rslt_st, 16> {
    FIELD(sc_stats_ptr, 0, 0, 24);
    FIELD(mdata_loc, 3, 4, 2);  // which context word, from 0
    FIELD(mdata_lookup, 3, 6, 1);
    FIELD(sn_type, 3, 7, 1);  // the chain ends here
    struct term {
        FIELD(disposition_id, 4, 0, 16);
        FIELD(mdata_mask, 8, 0, 32);  // lies as the context word does, in network order
        FIELD(def_action_ptr, 12, 0, 32);
    };
    struct trans {
        FIELD(num_entries, 7, 0, 8);
        FIELD(lbl_ptr, 12, 0, 32);
    };
};

struct nsh_mdata_term_hash_key_st : record<nsh_mdata_term_hash_key_st, 8> {
    FIELD(mdata_location, 0, 0, 16);
    FIELD(disposition_id, 2, 0, 16);
    FIELD(mdata_value, 4, 0, 32);  // likewise
};

struct nsh_terminate_st : record<nsh_terminate_st, 8> {
    FIELD(vrf_id, 0, 0, 16);
    FIELD(use_nexthop, 3, 6, 1);
    FIELD(use_vrf, 3, 7, 1);
    FIELD_BE(nexthop, 4, 0, 32);
};

struct nsh_sf_lbl_entry_st : record<nsh_sf_lbl_entry_st, 4> {
    FIELD(sf_encap_ptr, 0, 0, 32);
};

enum nsh_encap_type : u32 { NSH_ENCAP_VXLAN_GPE_HDR, NSH_ENCAP_INVALID_HDR };

struct nsh_sf_st : record<nsh_sf_st, 16> {
    FIELD(sf_stats_ptr, 0, 0, 24);
    FIELD_AS(nsh_encap_type, encap_type, 3, 0, 7);
    FIELD(drop, 3, 7, 1);
    FIELD_BE(src_ip, 4, 0, 32);
    FIELD_BE(dest_ip, 8, 0, 32);
    FIELD_BE(vni, 13, 0, 24);
};

template <>
struct table<NSH_SC_STR> {
    using key = nsh_sc_hash_key_st;
    using entry = nsh_sc_rslt_st;
};
template <>
struct table<NSH_MDATA_TERM_STR> {
    using key = nsh_mdata_term_hash_key_st;
    using entry = nsh_terminate_st;
};
template <>
struct table<NSH_DEF_TERM_STR> {
    using entry = nsh_terminate_st;
};
template <>
struct table<NSH_SF_LB_STR> {
    using entry = nsh_sf_lbl_entry_st;
};
template <>
struct table<NSH_SF_STR> {
    using entry = nsh_sf_st;
};

}  // namespace fwd
