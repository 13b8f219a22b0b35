// Translates the results of access-list rules.
#include "tables/acl/logical.h"
#include "tables/acl/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

// Fills the hardware entry of an access-list rule from the control plane's result, and does the
// same for the layer-2 policy TCAM. The rows below pair each physical table with a key translator
// and a result translator, and `acl_rows` hands them out. Neither result translator has a failing
// path.
trans_layer_rc acl_str_xlate_result(const hvx_acl_common_result_log_st& in, acl_str& out,
                                    handle_resolver resolve) {
    using from = hvx_acl_common_result_log_st;
    using f = acl_str;
    out.copy(in, f::span_capture, f::per_ace_stats, f::log_punt, f::icmp_punt, f::nexthop_enable,
             f::def_rte_chk, f::abf_set_vrf, f::get_acl_intf, f::acl_id, f::vrf_id);
    // The action is inverted: 0 gives `deny` 1, and any other value gives `deny` 0.
    out.set(f::valid, 1).set(f::match, 1).set(f::coherency_always_1, 1).set(f::deny, in[from::action] == 0);
    // With `get_acl_intf` the rule's own number is stored unresolved.
    out.set(f::stats_ace_id,
            in[from::get_acl_intf] ? in[from::ace_id] : resolve(DYN_STATS_STR, in[from::stats]));
    if (in[from::ipv6])
        out.set(f::ipv6_abf_nexthop_addr, in[from::ipv6_abf_nh]);
    else
        out.set(f::ipv4_abf_nexthop_addr, in[from::abf_nexthop_addr]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_l2_uidb_policy_tcam_rslt(const l2_tcam_policy_st& in, l2_tcam_policy_copy_st& out) {
    out.copy(in, l2_tcam_policy_copy_st::mark_bits, l2_tcam_policy_copy_st::uidb_index);
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<acl_tables, ACL_STR, generic_xlate_key, acl_str_xlate_result>,
    dispatch<acl_tables, L2_TCAM_POLICY_STR, generic_xlate_key, hvx_xlate_l2_uidb_policy_tcam_rslt>,
};

}  // namespace

dispatch_rows acl_rows() { return rows; }

}  // namespace fwd
