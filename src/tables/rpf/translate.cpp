// Translates the interface sets of the reverse-path checks.
#include "tables/rpf/translate.h"

#include "tables/rpf/logical.h"
#include "tables/rpf/physical.h"
#include "tables/rpf/tables.h"
#include "tables/translate/chain.h"

namespace fwd {
namespace {

// The entry has room for the first eight of the twelve interfaces.
trans_layer_rc hvx_xlate_rpf_strict_rslt(const rpf_entry_st& in, strict_rpf_uidb_list_st& out) {
    using f = strict_rpf_uidb_list_st;
    out.set(f::coherency_always_1, 1).set(f::loose_mode_fallback, in[rpf_entry_st::looseModeFallback]);
    for (unsigned i = 0; i < f::uidb_index.count; i++)
        out.set(f::uidb_index[i], in[rpf_entry_st::uidb_index[i]]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_label_rpf_key(const mpls_rpf_key_st& in, mpls_rpf_hash_key_st& out) {
    using f = mpls_rpf_hash_key_st;
    out.set(f::uidb_11msb, in[mpls_rpf_key_st::uidb_idx] & f::uidb_mask).copy(in, f::rpf_id);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_label_rpf_rslt(const mpls_rpf_list_st& in, mpls_rpf_hash_result_st& out) {
    out.set(mpls_rpf_hash_result_st::rpf_bitmap, in[mpls_rpf_list_st::bitmap]);
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<rpf_tables, RPF_STRICT_STR, hvx_xlate_resolved_key<RPF_STRICT_STR>, hvx_xlate_rpf_strict_rslt>,
    dispatch<rpf_tables, MPLS_RPF_STR, hvx_xlate_label_rpf_key, hvx_xlate_label_rpf_rslt>,
    dispatch<rpf_tables, IPM4_NRPF_STR, hvx_xlate_ipm4_nrpf_key, hvx_copy_xlate<ipmc_nrpf_res_st>>,
    dispatch<rpf_tables, IPM6_NRPF_STR, hvx_xlate_ipm4_nrpf_key, hvx_copy_xlate<ipmc_nrpf_res_st>>,
};

}  // namespace

trans_layer_rc hvx_xlate_ipm4_nrpf_key(const ipmc_nrpf_key_t& in, ipmc_nrpf_key_st& out) {
    using f = ipmc_nrpf_key_st;
    out.set(f::uidb_index, in[ipmc_nrpf_key_t::uidb_index] & f::uidb_mask).copy(in, f::mli);
    return OK_pushHW;
}

dispatch_rows rpf_rows() { return rows; }

}  // namespace fwd
