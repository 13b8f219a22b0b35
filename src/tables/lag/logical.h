// Bundles and remote racks as the control plane sends them.
#pragma once

#include "tables/common.h"

namespace fwd {

// Describes bundles, their control protocols and remote racks before translation. A bundle's info
// record holds a member count and a handle into the member table, and member records are keyed by
// handles of the same type. Members and racks both give their queues as `vqi_base` and
// `vqi_range`, which translation folds into one field.
struct hvx_lag_mem_st : record<hvx_lag_mem_st, 16> {
    // The sense is reversed in the physical entry, which has `valid` instead, so an all-zero
    // record here describes a valid member.
    FIELD(invalid, 0, 0, 1);
    FIELD(np_local, 0, 1, 1);
    FIELD(remote_rack, 0, 2, 1);
    FIELD(bdl_name_id, 1, 0, 16);
    FIELD(np_port_id, 4, 0, 16);
    FIELD(vqi_base, 6, 0, 32);
    FIELD(vqi_range, 10, 0, 32);
    FIELD(selector, 15, 0, 8);
};

struct hvx_lag_tbl_info_t : record<hvx_lag_tbl_info_t, 64> {
    // Guards `dynGlobalMemTblPtr`: when clear, the handle is not resolved.
    FIELD(valid_globalMemTable, 0, 2, 1);
    FIELD(numMemberGlobalTbl, 12, 0, 16);
    NESTED(hvx_lptr_t, dynGlobalMemTblPtr, 32);
};

// The two halves trade places in the physical key, which starts with `port_id`.
struct hvx_prot_lag_key_t : record<hvx_prot_lag_key_t, 4> {
    FIELD(prot_id, 0, 0, 16);
    FIELD(port_id, 2, 0, 16);
};

struct hvx_prot_lag_rslt_t : record<hvx_prot_lag_rslt_t, 8> {
    FIELD(c3_header_ver, 0, 0, 3);
    FIELD(multicast_flag, 0, 3, 1);
    FIELD(fgid_or_sfp, 0, 4, 24);
    FIELD(multicast_group, 4, 0, 24);
    FIELD(app_id, 7, 0, 8);
};

// The flag sits above the index in one 16-bit value: index 5 with `local_table` set is 0x8005.
struct hvx_rack_table_key_type : record<hvx_rack_table_key_type, 2> {
    FIELD(rack_idx, 0, 0, 15);
    FIELD(local_table, 0, 15, 1);
};

struct hvx_rack_table_st : record<hvx_rack_table_st, 22> {
    FIELD(vqi_base, 0, 0, 16);
    FIELD(vqi_range, 4, 0, 8);
    FIELD(interrack_FGID, 8, 0, 16);
    FIELD(rack_id, 10, 0, 8);
    FIELD(interrack_egr_uidb_index, 12, 0, 16);
    FIELD(interrack_vlan_tag, 14, 0, 16);
    BYTES(rack_dmac, 16, 6);
};

template <>
struct logical_table<HVY_TID_LAG> {
    using key = hvx_lptr_t;
    using result = hvx_lag_mem_st;
};
template <>
struct logical_table<HVY_TID_LAG_INFO> {
    using key = u32;
    using result = hvx_lag_tbl_info_t;
};
template <>
struct logical_table<HVY_TID_PROT_LAG> {
    using key = hvx_prot_lag_key_t;
    using result = hvx_prot_lag_rslt_t;
};
template <>
struct logical_table<HVY_TID_RACK_TABLE> {
    using key = hvx_rack_table_key_type;
    using result = hvx_rack_table_st;
};

}  // namespace fwd
