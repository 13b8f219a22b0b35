// Translates replication nodes and the copies of point-to-multipoint labels.
#include "tables/replication/logical.h"
#include "tables/replication/physical.h"
#include "tables/replication/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

// A node's successor lies in the table of the node's client, whichever table the node is written to.
trans_layer_rc hvx_xlate_repnode_ipm4_rslt(const hvx_repnode_st& in, repnode_st& out,
                                           handle_resolver resolve) {
    using from = hvx_repnode_st;
    using f = repnode_st;
    const str_numbers_en chain = repnode_table(in[from::client_id]);
    if (chain != UNDEF_STR && in[from::next] != hvx_lptr_t{})
        out.set(f::next, resolve(chain, in[from::next]));
    out.copy(in, f::key, f::client_id, f::highwater_mark, f::base_offset);
    for (unsigned i = 0; i < f::bitmask.count; i++) out.set(f::bitmask[i], in[from::bitmask[i]]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_p2mp_mpls_lpbck_key(const p2mp_mpls_ole_key_t& in, p2mp_ole_key_st& out) {
    out.set(p2mp_ole_key_st::label, in[p2mp_mpls_ole_key_t::mpls_lbl])
        .set(p2mp_ole_key_st::copy_num, in[p2mp_mpls_ole_key_t::olist_index]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_p2mp_mpls_lpbck_rslt(const p2mp_mpls_ole_res_t& in, p2mp_ole_st& out,
                                              handle_resolver resolve) {
    using from = p2mp_mpls_ole_res_t;
    using f = p2mp_ole_st;
    out.copy(in, f::rldi_ole, f::p2mp_backup_drop, f::p2mp_imp_null)
        .set(f::raw_hash, in[from::label_raw_hash]);
    if (in[from::rldi_ole])
        out.set(f::rldi_ptr, resolve(R_LDI_STR, in[from::rldi_ptr]))
            .set(f::lsp_stats_ptr, resolve(DYN_STATS_STR, in[from::lsp_stats_ptr]));
    else
        out.set(f::nrldi_ptr, resolve(NR_LDI_STR, in[from::nrldi_ptr]));
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<replication_tables, REPNODE_IPM4_STR, hvx_handle_key_xlate, hvx_xlate_repnode_ipm4_rslt>,
    dispatch<replication_tables, REPNODE_IPM6_STR, hvx_handle_key_xlate, hvx_xlate_repnode_ipm4_rslt>,
    dispatch<replication_tables, REPNODE_P2MP_STR, hvx_handle_key_xlate, hvx_xlate_repnode_ipm4_rslt>,
    dispatch<replication_tables, REPNODE_L2MC_STR, hvx_handle_key_xlate, hvx_xlate_repnode_ipm4_rslt>,
    dispatch<replication_tables, REPNODE_L2FL_STR, hvx_handle_key_xlate, hvx_xlate_repnode_ipm4_rslt>,
    dispatch<replication_tables, P2MP_MPLS_OLE_STR, hvx_xlate_p2mp_mpls_lpbck_key,
             hvx_xlate_p2mp_mpls_lpbck_rslt>,
};

}  // namespace

dispatch_rows replication_rows() { return rows; }

}  // namespace fwd
