// Translates bundles and remote racks.
#include "tables/lag/logical.h"
#include "tables/lag/physical.h"
#include "tables/lag/tables.h"
#include "tables/translate/chain.h"

namespace fwd {
namespace {

// Converts bundle members, bundle info, control protocol entries and remote racks to their
// physical form. Members and racks pass their queue base and range through `encode_vqi`, and
// bundle info resolves its member handle through the resolver it is given. `rows` joins these
// functions to their tables, and `lag_rows` hands them out.
trans_layer_rc hvx_xlate_lag_rslt(const hvx_lag_mem_st& in, lag_mem_info_fields_st& out) {
    using from = hvx_lag_mem_st;
    using f = lag_mem_info_fields_st;
    // `valid` is the inverse of the input's `invalid`, so it must be set by hand and not copied.
    out.copy(in, f::bdl_name_id, f::remote_rack, f::np_local, f::np_port_id)
        .set(f::lag_selector, in[from::selector])
        .set(f::valid, !in[from::invalid])
        .set(f::vqi_voq, encode_vqi(in[from::vqi_base], in[from::vqi_range]));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_lag_info_rslt(const hvx_lag_tbl_info_t& in, lag_tbl_info_fields_st& out,
                                       handle_resolver resolve) {
    using from = hvx_lag_tbl_info_t;
    using f = lag_tbl_info_fields_st;
    // The limit is inclusive: 31 members set `truncate_hash` and 32 leave it clear. A bundle with
    // no members sets it as well.
    constexpr unsigned most_members_for_short_hash = 31;
    const unsigned members = in[from::numMemberGlobalTbl];
    out.set(f::num_members_global, members).set(f::truncate_hash, members <= most_members_for_short_hash);
    // The base is resolved only if the input says that it has a member table. Otherwise `valid`
    // and the base are left unwritten, while the count and `truncate_hash` are already in place.
    if (in[from::valid_globalMemTable])
        out.set(f::valid, 1).set(f::global_mem_base_ptr, resolve(LAG_STR, in[from::dynGlobalMemTblPtr]));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_prot_lag_key(const hvx_prot_lag_key_t& in, prot_lag_key& out) {
    out.copy(in, prot_lag_key::port_id, prot_lag_key::prot_id);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_prot_lag_rslt(const hvx_prot_lag_rslt_t& in, prot_lag_rslt_st& out) {
    using f = prot_lag_rslt_st;
    out.copy(in, f::fgid_or_sfp, f::multicast_flag, f::c3_header_ver, f::app_id, f::multicast_group);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_rack_table_rslt(const hvx_rack_table_st& in, rack_str_t& out) {
    using from = hvx_rack_table_st;
    using f = rack_str_t;
    // The input has no flags of its own for these three, so every rack that is translated is
    // marked valid, matching and local.
    out.set(f::valid, 1).set(f::match, 1).set(f::local_entry, 1);
    out.copy(in, f::rack_id, f::interrack_vlan_tag, f::rack_dmac)
        .set(f::uidb_index, in[from::interrack_egr_uidb_index])
        .set(f::interrack_sfp, encode_vqi(in[from::vqi_base], in[from::vqi_range]))
        .set(f::interrack_fgid, in[from::interrack_FGID]);
    return OK_pushHW;
}

// The keys come in three forms: members use a handle, bundle info an integer, and racks a two-byte
// record copied as it is. Only the protocol table needs a key function of its own.
constexpr dispatch_row rows[] = {
    dispatch<lag_tables, LAG_STR, hvx_handle_key_xlate, hvx_xlate_lag_rslt>,
    dispatch<lag_tables, LAG_INFO_STR, hvx_int_key_xlate, hvx_xlate_lag_info_rslt>,
    dispatch<lag_tables, PROT_LAG_STR, hvx_xlate_prot_lag_key, hvx_xlate_prot_lag_rslt>,
    dispatch<lag_tables, REMOTE_RACK_STR, hvx_copy_xlate<hvx_rack_table_key_type>, hvx_xlate_rack_table_rslt>,
};

}  // namespace

dispatch_rows lag_rows() { return rows; }

}  // namespace fwd
