// Translates service chains.
#include <netinet/in.h>

#include "tables/nsh/logical.h"
#include "tables/nsh/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

// From the control plane's count, in which 0 and 1 both name the first word, to the data plane's.
u8 context_word_of(u8 mdata_loc) { return mdata_loc ? (mdata_loc - 1) & 3 : 0; }

trans_layer_rc hvx_xlate_nsh_spisi_hash_key(const nsh_spisi_hash_key_st& in, nsh_sc_hash_key_st& out) {
    out.copy(in, nsh_sc_hash_key_st::si, nsh_sc_hash_key_st::spi);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_nsh_spisi_hash_rslt(const nsh_spisi_hash_res_st& in, nsh_sc_rslt_st& out,
                                             handle_resolver resolve) {
    using from = nsh_spisi_hash_res_st;
    using f = nsh_sc_rslt_st;
    const u32 next = resolve(NSH_SC_STR, in[from::next_ptr]);
    out.set(f::sc_stats_ptr, resolve(DYN_STATS_STR, in[from::spisi_stats_ptr]));
    if (!in[from::sn_type]) {
        out.set(f::trans::num_entries, in[from::num_entry]).set(f::trans::lbl_ptr, next);
        return OK_pushHW;
    }
    out.set(f::sn_type, 1).set(f::term::def_action_ptr, next);
    if (in[from::mdata_lookup])
        out.copy(in, f::mdata_lookup, f::term::disposition_id)
            .set(f::mdata_loc, context_word_of(in[from::mdata_loc]))
            .set(f::term::mdata_mask, be32(in[from::mdata_mask]).raw);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_nsh_mdata_hash_key(const nsh_mdata_hash_key_st& in,
                                            nsh_mdata_term_hash_key_st& out) {
    using from = nsh_mdata_hash_key_st;
    using f = nsh_mdata_term_hash_key_st;
    out.copy(in, f::disposition_id)
        .set(f::mdata_location, context_word_of(in[from::mdata_loc]))
        .set(f::mdata_value, be32(in[from::mdata_value]).raw);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_nsh_term_def_action_rslt(const nsh_term_default_action_entry_st& in,
                                                  nsh_terminate_st& out) {
    using from = nsh_term_default_action_entry_st;
    using f = nsh_terminate_st;
    out.set(f::vrf_id, in[from::table_id])
        .set(f::use_vrf, in[from::use_vrf] && in[from::table_id])
        .set(f::use_nexthop, in[from::use_nh])
        .set(f::nexthop, in[from::nh_ip]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_nsh_sf_lbl_rslt(const nsh_sf_lbl_st& in, nsh_sf_lbl_entry_st& out,
                                         handle_resolver resolve) {
    out.set(nsh_sf_lbl_entry_st::sf_encap_ptr, resolve(NSH_SF_LB_STR, in[nsh_sf_lbl_st::sf_ptr]));
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_nsh_sf_rslt(const nsh_sf_entry_st& in, nsh_sf_st& out, handle_resolver resolve) {
    using from = nsh_sf_entry_st;
    using f = nsh_sf_st;
    if (in[from::encap_type] != NSH_ENCAP_VXLAN_GPE_HDR || IN_MULTICAST(in[from::dst_ip])) return Not_OK;
    out.copy(in, f::drop, f::src_ip, f::vni)
        .set(f::dest_ip, in[from::dst_ip])
        .set(f::sf_stats_ptr, resolve(DYN_STATS_STR, in[from::sf_stats_ptr]));
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<nsh_tables, NSH_SC_STR, hvx_xlate_nsh_spisi_hash_key, hvx_xlate_nsh_spisi_hash_rslt>,
    dispatch<nsh_tables, NSH_MDATA_TERM_STR, hvx_xlate_nsh_mdata_hash_key,
             hvx_xlate_nsh_term_def_action_rslt>,
    dispatch<nsh_tables, NSH_DEF_TERM_STR, hvx_handle_key_xlate, hvx_xlate_nsh_term_def_action_rslt>,
    dispatch<nsh_tables, NSH_SF_LB_STR, hvx_handle_key_xlate, hvx_xlate_nsh_sf_lbl_rslt>,
    dispatch<nsh_tables, NSH_SF_STR, hvx_handle_key_xlate, hvx_xlate_nsh_sf_rslt>,
};

}  // namespace

dispatch_rows nsh_rows() { return rows; }

}  // namespace fwd
