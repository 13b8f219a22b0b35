// Translates the IP leaf, and the entry that finds a link-local one.
#include "tables/leaf/logical.h"
#include "tables/leaf/physical.h"
#include "tables/leaf/tables.h"
#include "tables/translate/chain.h"

namespace fwd {
namespace {

using leaf_log = ip_leaf_st;
using recursive_log = leaf_log::recursive_fwd_entry;
using non_recursive_log = leaf_log::non_recursive_fwd_entry;

// View is `r_fwd` or `nr_fwd`.
template <class View>
void set_srv6_local_sid(const leaf_log& in, ip_ufib_leaf_st& out, handle_resolver resolve) {
    // `View` decides where the values land, as each of the two path views has its own stats
    // pointer and VRF field. Without a local SID nothing is written.
    if (!in[leaf_log::srv6_local_sid]) return;
    out.set(View::srv6_stats_ptr, resolve(DYN_STATS_STR, in[leaf_log::srv6_local_sid_stats]));
    // The flag shares its bit with the VRF fallback. The two meanings cannot collide, because the
    // fallback is written only for a leaf without an SRv6 function.
    if (in[leaf_log::srv6_vrf_id_valid])
        out.set(leaf_f::vrf_fallb_or_srv6_vrfid, 1)
            .set(View::srv6_vrfid, in[leaf_log::srv6_local_sid_vrf_id]);
}

// Fills the SRv6 part of either path view. The caller has already rejected inconsistent input, so
// nothing is checked here, and the path pointers are added afterwards by the caller.
void set_srv6(const leaf_log& in, ip_ufib_leaf_st& out, handle_resolver resolve) {
    const srv6_function_type function = srv6_function_of(in[leaf_log::srv6_func_type]);
    out.set(leaf_f::srv6_func_valid, 1);
    // The non-recursive view takes only the local SID; `srv6_sr6a_valid` is not looked at on this
    // path.
    if (!in[leaf_log::recursive]) {
        using f = leaf_f::nr_fwd;
        out.set(f::srv6_function, function).copy(in, f::srv6_local_sid);
        set_srv6_local_sid<f>(in, out, resolve);
        return;
    }
    using f = leaf_f::r_fwd;
    // An SRv6 leaf skips the label translation, which would otherwise set `r_no_labels`, so it is
    // set here.
    out.set(leaf_f::r_no_labels, 1).set(f::srv6_function, function).copy(in, f::srv6_local_sid);
    // A valid `srv6_sr6a_ptr` takes precedence. If the leaf is also a local SID, that flag is
    // still copied above, but its stats pointer and VRF are not written.
    if (in[leaf_log::srv6_sr6a_valid])
        out.set(f::srv6a_valid, 1)
            .set(f::srv6a_ptr, resolve(SRV6_SIDA_STR, in[recursive_log::srv6_sr6a_ptr]));
    else
        set_srv6_local_sid<f>(in, out, resolve);
}

void hvx_npu_xlate_ip_leaf_labels(const leaf_log& in, ip_ufib_leaf_st& out, handle_resolver resolve) {
    using f = leaf_f::r_fwd;
    out.set(f::ext_lspa_ptr, resolve(EXT_LSPA_STR, in[recursive_log::ext_lspa_ptr]));
    // The resolved pointer is read back from the entry, so an external array counts as labelled
    // even when no inline label is valid.
    bool labelled = out[f::ext_lspa_ptr] != 0;
    // Every slot is written, valid or not, and one valid label is enough to set `labelled`. With a
    // zero `ext_lspa_ptr` and only the second label valid, `any_label_valid` becomes 1 and
    // `r_no_labels` 0.
    for (unsigned i = 0; i < recursive_log::labels.count; i++) {
        const mpls_label_type label = in[recursive_log::labels[i]];
        labelled |= label[mpls_label_type::valid_label] != 0;
        out.set_label(i, label_word_if_valid(label));
    }
    out.set(leaf_f::any_label_valid, labelled).set(leaf_f::r_no_labels, !labelled);
}

void set_recursive_paths(const leaf_log& in, ip_ufib_leaf_st& out, handle_resolver resolve) {
    using f = leaf_f::r_fwd;
    // The kind flag is raised here and not copied with the common fields, so a leaf that is
    // received or fast-switched does not carry it.
    out.set(leaf_f::recursive, 1).set(leaf_f::ecmp_size, ecmp_size_of(in[leaf_log::num_entry]));
    out.set(f::rldi_ptr, resolve(R_LDI_STR, in[recursive_log::rldi_index]));
    out.set(f::bgppa, in[leaf_log::bgp_policy_accounting]).copy(in, f::as_number);
}

void set_non_recursive_paths(const leaf_log& in, ip_ufib_leaf_st& out, handle_resolver resolve) {
    using f = leaf_f::nr_fwd;
    out.set(leaf_f::non_recursive, 1).set(leaf_f::ecmp_size, ecmp_size_of(in[leaf_log::num_entry]));
    out.set(f::nrldi_ptr, resolve(NR_LDI_STR, in[non_recursive_log::nr_ldi_index]));
    // The hash is meaningful only with its enable bit, so both are written together or not at all.
    if (in[leaf_log::sub_lag_hash_en])
        out.set(f::sub_lag_hash_en, 1).set(f::subscriber_hash, in[non_recursive_log::subscriber_hash]);
}

void set_fast_switch(const leaf_log& in, ip_ufib_leaf_st& out, handle_resolver resolve) {
    out.copy(in, leaf_f::fast_switch, leaf_f::rx_drop, leaf_f::rx_punt, leaf_f::rp_destined,
             leaf_f::nh_id_valid);
    out.set(leaf_f::rx_adj_null0, in[leaf_log::rx_null0]);
    out.set(leaf_f::fast_switch::vqi_voq, vqi_voq_of(in[leaf_log::fast_switch::vqi]));
    out.set(leaf_f::fast_switch::if_handle, in[leaf_log::fast_switch::if_handle]);
    out.set(leaf_f::fast_switch::tx_adj_ptr, resolve(TX_ADJ_STR, in[leaf_log::fast_switch::tx_adj_index]));
    // `nh_id_valid` was copied above, and the index is written only when that flag says it is
    // there.
    if (in[leaf_log::nh_id_valid]) out.set(leaf_f::fast_switch::nhindex, in[leaf_log::fast_switch::nhindex]);
}

// Builds the leaf in stages: the common fields, the prefix length, then the SRv6, label or
// fallback part, and last the paths. The `recursive` input must select the same view in each
// stage, or the parts would land in different views.
trans_layer_rc hvx_xlate_ip_leaf_rslt(const leaf_log& in, ip_ufib_leaf_st& out, handle_resolver resolve) {
    out.set(leaf_f::ifib_lookup, in[leaf_log::receive]);
    out.copy(in, leaf_f::dc_rte, leaf_f::default_rte, leaf_f::fwd, leaf_f::bgp_pa_valid,
             leaf_f::lisp_eid_sample, leaf_f::qppb_qos_prec, leaf_f::qppb_qos_prec_valid,
             leaf_f::qppb_qos_grp, leaf_f::qppb_qos_grp_valid);
    out.set(leaf_f::urpf_ptr, resolve(RPF_STRICT_STR, in[leaf_log::urpf_ptr]));
    // Each path view has its own `prefix_length`. The choice follows the input's `recursive` even
    // for a leaf that is received or fast-switched.
    if (in[leaf_log::recursive])
        out.copy(in, leaf_f::r_fwd::prefix_length);
    else
        out.copy(in, leaf_f::nr_fwd::prefix_length);

    if (in[leaf_log::srv6_func_valid]) {
        // A local SID and its stats must come together: both set or both clear passes, one without
        // the other fails. An SRv6 function cannot be fast-switched either. On failure `out`
        // already holds the common fields, so the return code has to be checked before it is used.
        if (in[leaf_log::srv6_local_sid] != in[leaf_log::srv6_stats_valid] || in[leaf_log::fast_switch])
            return Not_OK;
        set_srv6(in, out, resolve);
    } else if (in[leaf_log::recursive]) {
        out.copy(in, leaf_f::r_fwd::kwd, leaf_f::r_fwd::fc_id);
        hvx_npu_xlate_ip_leaf_labels(in, out, resolve);
    } else {
        out.set(leaf_f::vrf_fallb_or_srv6_vrfid, in[leaf_log::vrf_fallback]);
        out.set(leaf_f::nr_fwd::fallback_vrfid, in[non_recursive_log::fallback_vrfid]);
    }

    // Fast switch is tested first and so wins over receive. A leaf that is only received gets no
    // path pointer, no `ecmp_size` and no kind flag, though its labels or fallback VRF were
    // written above.
    if (in[leaf_log::fast_switch])
        set_fast_switch(in, out, resolve);
    else if (!in[leaf_log::receive])
        (in[leaf_log::recursive] ? set_recursive_paths : set_non_recursive_paths)(in, out, resolve);
    return OK_pushHW;
}

// The entry is just a reference: the link-local address finds it, and the resolved pointer leads
// to an ordinary entry of IP_LEAF_STR.
trans_layer_rc hvx_xlate_ipv6_link_local_rslt(const hvx_ipv6_ll_log_st& in, hvx_ipv6_ll_st& out,
                                              handle_resolver resolve) {
    out.set(hvx_ipv6_ll_st::leaf_ptr, resolve(IP_LEAF_STR, in[hvx_ipv6_ll_log_st::ipv6_leaf_ptr]));
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<leaf_tables, IP_LEAF_STR, hvx_handle_key_xlate, hvx_xlate_ip_leaf_rslt>,
    dispatch<leaf_tables, IPV6_LL_STR, hvx_copy_xlate<hvx_ipv6_ll_key_st>, hvx_xlate_ipv6_link_local_rslt>,
};

}  // namespace

// This one function has external linkage, so that leaf_rows() can join these rows to those of the
// label leaf.
dispatch_rows ip_leaf_rows() { return rows; }

}  // namespace fwd
