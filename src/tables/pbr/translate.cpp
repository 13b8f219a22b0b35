// Translates the results of policy-routing classes.
#include "tables/pbr/logical.h"
#include "tables/pbr/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

using from = hvx_pbr_tcam_result_log_st;
using f = pbr_str;

// Brings an action into its physical form, and tells the stage that will run it.
void adopt_action(pbr_action_st& action, pbr_str& out) {
    using action_f = pbr_action_st;
    switch (action[action_f::cmd]) {
    case PBR_ACTION_VRF:
        action.set(action_f::vrf::vrf_id, action[pbr_action_log_st::vrf_id]);
        [[fallthrough]];
    case PBR_ACTION_NEXT_HOP: out.set(f::part3_action, 1); return;
    case PBR_ACTION_NSH: out.set(f::part4_action, 1); return;
    case PBR_ACTION_POLICE: action.set(action_f::police::policer, action[pbr_action_log_st::policer]); break;
    case PBR_ACTION_IGNORED:
        action.set(action_f::ignored::flags,
                   action[action_f::ignored::flags] & action_f::ignored::kept_flags);
        break;
    default: break;
    }
    out.set(f::part5_action, 1);
}

trans_layer_rc put_actions(const from& in, pbr_str& out) {
    const bytes_view list = in.ref(from::actions);
    size_t at = 0;
    for (unsigned left = in [from::cnt]; left > 0; left--) {
        if (at == list.size()) return Not_OK;
        pbr_action_st action = pbr_action_st::from_bytes(list.subspan(at));
        if (action[pbr_action_st::cmd] == PBR_ACTION_END) break;
        const size_t length = action.length();
        if (length == 0 || at + length > list.size()) return Not_OK;
        adopt_action(action, out);
        std::copy_n(action.bytes, length, out.ref(f::actions).begin() + at);
        at += length;
    }
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_pbr_ipv4_tcam_rslt(const from& in, pbr_str& out, handle_resolver resolve) {
    out.copy(in, f::cnt, f::pbts, f::derive_intf_stats, f::punt, f::deny, f::ipsec, f::fwd_class_id)
        .set(f::hash_lkp, in[from::flag_hash])
        .set(f::dir, in[from::flag_dir])
        .set(f::valid, 1)
        .set(f::coherency_always_1, 1);
    if (in[from::derive_intf_stats])
        out.copy(in, f::class_id);
    else
        out.set(f::stats, resolve(DYN_STATS_STR, in[from::stats_main_id]));
    return put_actions(in, out);
}

constexpr dispatch_row rows[] = {
    dispatch<pbr_tables, PBR_STR, generic_xlate_key, hvx_xlate_pbr_ipv4_tcam_rslt>,
};

}  // namespace

dispatch_rows pbr_rows() { return rows; }

}  // namespace fwd
