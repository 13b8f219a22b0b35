#include "controlplane/srv6.h"

namespace fwd {
namespace {

using list_f = srv6_sida_log_st;
using leaf_log_f = ip_leaf_st;

ip_leaf_st with_function(ip_leaf_st leaf, srv6_function_type function) {
    return leaf.set(leaf_log_f::fwd, 1)
        .set(leaf_log_f::srv6_func_valid, 1)
        .set(leaf_log_f::srv6_func_type, function);
}

}  // namespace

void set_srv6_source(control_plane& cp, const std::string& source, const std::string& locator_block) {
    using f = srv6_glb_encap_log_st;
    cp.write<HVY_TID_SRV6_GLB_ENCAP>(0, f{}.set(f::srv6_num_src_addr, 1)
                                            .set(f::srv6_num_loc, 1)
                                            .set(f::sa_array[0], parse_ipv6(source))
                                            .set(f::loc_array[0], parse_ipv6(locator_block)));
}

nrldi_entry_st cp_srv6_policy::along(nrldi_entry_st hop) const {
    return hop.set(nrldi_entry_st::sr6info_prim_valid, 1)
        .set(nrldi_entry_st::sr6info_prim_ptr, list.handle());
}

cp_srv6_policy add_srv6_policy(control_plane& cp, const std::vector<std::string>& segments,
                               srv6_function_type function) {
    if (segments.size() > list_f::ipv6_seg_list.count)
        throw control_error("a policy has at most four segments");
    const u32 counters = cp.allocate_counters();
    list_f list{};
    list.set(list_f::function_type, function).set(list_f::policy_stats, hvx_lptr_t::of(counters));
    list.set(list_f::sr6i::num_sid_valid, segments.size());
    for (size_t n = 0; n < segments.size(); ++n) list.set(list_f::ipv6_seg_list[n], parse_ipv6(segments[n]));
    return {cp.add<HVY_TID_SRV6_SIDA>(list), counters};
}

ip_leaf_st srv6_leaf(control_plane& cp, srv6_function_type function,
                     const std::vector<nrldi_entry_st>& hops) {
    return with_function(hops.empty() ? ip_leaf_st{} : cp.leaf_over(hops), function);
}

ip_leaf_st srv6_service_leaf(control_plane& cp, srv6_function_type function, const std::string& service,
                             const std::vector<nrldi_entry_st>& hops) {
    using path_f = r_ldi_entry_st;
    const auto sids = cp.add<HVY_TID_SRV6_SIDA>(list_f{}
                                                    .set(list_f::is_sr6a, 1)
                                                    .set(list_f::sr6a::sid_valid[0], 1)
                                                    .set(list_f::ipv6_seg_list[0], parse_ipv6(service)));
    const std::vector paths{path_f{}
                                .set(path_f::is_nrldi, 1)
                                .set(path_f::sr6a_valid, 1)
                                .set(path_f::num_paths, hops.size())
                                .set(path_f::next_ptr, cp.add_block<HVY_TID_NR_LDI>(hops))};
    return with_function({}, function)
        .set(leaf_log_f::recursive, 1)
        .set(leaf_log_f::num_entry, paths.size())
        .set(leaf_log_f::recursive_fwd_entry::rldi_index, cp.add_block<HVY_TID_R_LDI>(paths))
        .set(leaf_log_f::srv6_sr6a_valid, 1)
        .set(leaf_log_f::recursive_fwd_entry::srv6_sr6a_ptr, sids.handle());
}

cp_local_sid local_sid(control_plane& cp, srv6_function_type function,
                       const std::vector<nrldi_entry_st>& hops, u16 vrf) {
    const u32 counters = cp.allocate_counters();
    return {srv6_leaf(cp, function, hops)
                .set(leaf_log_f::srv6_local_sid, 1)
                .set(leaf_log_f::srv6_stats_valid, 1)
                .set(leaf_log_f::srv6_local_sid_stats, hvx_lptr_t::of(counters))
                .set(leaf_log_f::srv6_vrf_id_valid, hops.empty())
                .set(leaf_log_f::srv6_local_sid_vrf_id, vrf),
            counters};
}

}  // namespace fwd
