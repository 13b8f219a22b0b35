// Ways to a port elsewhere: bundles and their members, a bundle's control protocols, and other racks.
#pragma once

#include "tables/table.h"

namespace fwd {

// Holds the packed entries through which a port elsewhere is reached. An info entry gives the base
// and number of a bundle's members, a member or a rack gives a queue, and a control protocol has
// its own hashed entry.
struct lag_mem_info_fields_st : record<lag_mem_info_fields_st, 16> {
    FIELD(bdl_name_id, 0, 0, 16);
    FIELD(lag_selector, 2, 0, 8);
    FIELD(remote_rack, 3, 5, 1);
    FIELD(np_local, 3, 6, 1);
    FIELD(valid, 3, 7, 1);
    // Bit 11 marks a spread over several queues and bit 10 chooses eight over four: 0xc20 is queue
    // 0x20 spread over eight.
    FIELD(vqi_voq, 5, 0, 24);  // encoded with its range
    FIELD(np_port_id, 10, 0, 16);
};

struct lag_tbl_info_fields_st : record<lag_tbl_info_fields_st, 16> {
    FIELD(global_mem_base_ptr, 0, 0, 28);
    FIELD(truncate_hash, 0, 30, 1);
    FIELD(valid, 0, 31, 1);
    // Ten bits hold at most 1023 members, though the logical count has sixteen.
    FIELD(num_members_global, 4, 22, 10);
};

struct prot_lag_key : record<prot_lag_key, 4> {
    FIELD(port_id, 0, 0, 16);
    FIELD(prot_id, 2, 0, 16);
};

struct prot_lag_rslt_st : record<prot_lag_rslt_st, 8> {
    FIELD(fgid_or_sfp, 0, 4, 24);
    FIELD(multicast_flag, 0, 28, 1);
    FIELD(c3_header_ver, 0, 29, 3);
    FIELD(app_id, 4, 0, 8);
    FIELD(multicast_group, 5, 0, 24);
};

struct rack_str_t : record<rack_str_t, 32> {
    FIELD(valid, 0, 0, 1);
    FIELD(match, 0, 4, 1);
    FIELD(local_entry, 1, 7, 1);
    FIELD(rack_id, 3, 0, 8);
    FIELD(uidb_index, 4, 0, 16);
    FIELD(interrack_sfp, 6, 0, 24);  // a queue, encoded with its range
    // Starts in the middle of byte 9 and holds values up to 4095.
    FIELD(interrack_fgid, 9, 4, 12);
    FIELD(interrack_vlan_tag, 11, 0, 16);
    BYTES(rack_dmac, 13, 6);
};

template <>
struct table<LAG_STR> {
    using entry = lag_mem_info_fields_st;
};
template <>
struct table<LAG_INFO_STR> {
    using entry = lag_tbl_info_fields_st;
};
// Only this table is a hash and needs a key type; the other three are indexed directly.
template <>
struct table<PROT_LAG_STR> {
    using key = prot_lag_key;
    using entry = prot_lag_rslt_st;
};
template <>
struct table<REMOTE_RACK_STR> {
    using entry = rack_str_t;
};

}  // namespace fwd
