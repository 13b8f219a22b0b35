// What a class of a routing policy does. Its actions are one list, from which each stage takes its own.
#include <optional>

#include "dplane/line.h"
#include "dplane/pbr/pbr.h"
#include "dplane/qos/initial.h"
#include "npu/policer.h"
#include "npu/route.h"
#include "tables/pbr/physical.h"

namespace fwd {

namespace {

using action_f = pbr_action_st;

// All zero, and so without actions, after a miss.
const pbr_str& pbr_result(env_t env) { return tcam_result<PBR_STR>(env->classify.pbr.match); }

counter for_type(bufhdr_l3_type_e l3_type, counter ipv4, counter ipv6, counter mpls) {
    return l3_type == bufhdr_l3_type_ipv4_e ? ipv4 : l3_type == bufhdr_l3_type_ipv6_e ? ipv6 : mpls;
}

// The list ends early at what is no action, or does not fit.
class action_list {
public:
    explicit action_list(const pbr_str& result)
        : rest_(result.ref(pbr_str::actions)), left_(result[pbr_str::cnt]) {}

    // The next action, or only if it is of that kind.
    std::optional<pbr_action_st> take(std::optional<pbr_action_e> kind = {}) {
        const auto action = pbr_action_st::from_bytes(rest_);
        const size_t length = action.length();
        if (left_ == 0 || length == 0 || length > rest_.size() || (kind && action[action_f::cmd] != kind))
            return {};
        rest_ = rest_.subspan(length);
        --left_;
        return action;
    }

private:
    bytes_view rest_;
    u8 left_;
};

// ---- Another way

// The egress stage will look the same address up again.
template <class Family>
void redirect(env_t env, u16 vrf, const typename Family::address& address, u32 leaf_index) {
    read_dst_leaf(env, leaf_index);
    env->abf.*Family::abf_next_hop = address;
    env->abf.vrf_id = vrf;
    env->flags.abf = true;
}

// The last one that applies holds.
template <class Family>
void ing_process_pbr_actions_part_3(env_t env, action_list actions) {
    using hop_f = action_f::set_nexthop;
    const auto go_to = [&](u16 vrf, const typename Family::address& address) {
        redirect<Family>(env, vrf, address, lookup_destination<Family>(env, vrf, address));
    };
    while (const auto action = actions.take()) {
        if ((*action)[action_f::cmd] == PBR_ACTION_VRF)
            go_to((*action)[action_f::vrf::vrf_id], ip_header<Family>(env).dst);
        if ((*action)[action_f::cmd] != PBR_ACTION_NEXT_HOP) continue;

        const auto its_vrf = actions.take(PBR_ACTION_VRF);
        if ((*action)[hop_f::is_ipv6] != Family::is_v6) continue;
        if ((*action)[hop_f::default_route_only] && !env->dst_leaf[leaf_f::default_rte]) continue;
        go_to(its_vrf ? (*its_vrf)[action_f::vrf::vrf_id] : env->ing_uidb[ing_l3_f::table_id],
              by_family<Family>(be32((*action)[hop_f::next_hop]), (*action)[hop_f::next_hop_ipv6]));
    }
}

void enter_service_chain(env_t env, const pbr_action_st& action) {
    const u16 l3_offset = env->network_start - env->vlib_buffer->pre_data();
    env->nsh = {.spi = load_le<decltype(nsh_state_st::spi)>(action.bytes + action_f::nsh::spi.byte),
                .si = action[action_f::nsh::si],
                .mdata = action[action_f::nsh::mdata],
                .ifhandle = env->ing_uidb[ing_l3_f::uidb_ifhandle],
                .hash = env->l3_raw_hash,
                .vrf_id = env->ing_uidb[ing_l3_f::table_id],
                .outer_l3_offset = l3_offset,
                .inner_l3_offset = l3_offset,
                .classify = true};
    env->flags.service_chain = true;
    env->flags.skip_xmit = true;
    env->flags.mpls_label_exist = false;
}

// ---- Counting, policing and marking

// Empty for a class that counts by interface, and has no entry for this one.
std::optional<u32> class_counters(env_t env, const pbr_str& result) {
    if (!result[pbr_str::derive_intf_stats]) return result[pbr_str::stats];
    const vidmon_intf_str* const entry = finish_class_search<VIDMON_INTF_STR>(env->classify.pbr);
    if (!entry) return {};
    return (*entry)[vidmon_intf_str::intf_ace_stats_ptr];
}

template <class Header>
void set_tos(env_t env, Header& ip, const pbr_action_st& action) {
    const u8 old = ip.traffic_class(), value = action[action_f::set_tos::value];
    qos_update_tos_ing(
        env, ip,
        action[action_f::set_tos::is_precedence] ? with_precedence(old, value) : with_dscp(old, value));
}

// False if a policer does not pass the packet.
bool ing_process_pbr_actions_part_5(env_t env, bufhdr_l3_type_e l3_type, action_list actions, u32 length) {
    bool conforms = true;
    while (const auto action = actions.take()) {
        if ((*action)[action_f::cmd] == PBR_ACTION_POLICE)
            conforms &= police_lookup<DYN_POLICER_STR>(env, length, (*action)[action_f::police::policer]) ==
                        POLICE_CONFORM;
        if ((*action)[action_f::cmd] != PBR_ACTION_SET_TOS) continue;
        if (l3_type == bufhdr_l3_type_ipv4_e) set_tos(env, ip_header<ipv4_family>(env), *action);
        if (l3_type == bufhdr_l3_type_ipv6_e) set_tos(env, ip_header<ipv6_family>(env), *action);
    }
    return conforms;
}

}  // namespace

void ing_pbr_part_2(env_t env, bufhdr_l3_type_e l3_type) {
    using enum counter;
    if (!env->classify.pbr.match)
        count(env, for_type(l3_type, ipv4_pbr_tcam_lookup_miss, ipv6_pbr_tcam_lookup_miss,
                            mpls_pbr_tcam_lookup_miss));
}

void ing_pbr_part_3(env_t env, bufhdr_l3_type_e l3_type) {
    const pbr_str& result = pbr_result(env);
    if (result[pbr_str::pbts]) {
        env->classify.fwd_class_id = result[pbr_str::fwd_class_id];
        env->flags2.fwd_class_id_valid = true;
    }
    if (result[pbr_str::part3_action]) {
        if (l3_type == bufhdr_l3_type_ipv4_e)
            ing_process_pbr_actions_part_3<ipv4_family>(env, action_list(result));
        if (l3_type == bufhdr_l3_type_ipv6_e)
            ing_process_pbr_actions_part_3<ipv6_family>(env, action_list(result));
    }
    if (!result[pbr_str::derive_intf_stats]) return;

    using key_f = vidmon_intf_hash_key;
    start_class_search<VIDMON_INTF_STR>(env->classify.pbr,
                                        key_f{}
                                            .copy(result, key_f::class_id)
                                            .set(key_f::uidb_index, env->baf[baf_f::uidb_index])
                                            .set(key_f::ctrl_ingress, 1)
                                            .set(key_f::np_port, env->baf[baf_f::baf_port]));
}

void ing_pbr_part_4(env_t env, bufhdr_l3_type_e l3_type) {
    const pbr_str& result = pbr_result(env);
    if (!result[pbr_str::part4_action] || l3_type != bufhdr_l3_type_ipv4_e) return;
    for (action_list actions(result); const auto action = actions.take();)
        if ((*action)[action_f::cmd] == PBR_ACTION_NSH) enter_service_chain(env, *action);
}

// The pair behind that of the class counts what its policers refuse.
feature_rc_e ing_pbr_part_5(env_t env, bufhdr_l3_type_e l3_type) {
    if (!env->classify.pbr.match) return FEATURE_RC_SUCCESS;
    const pbr_str& result = pbr_result(env);
    const u32 length = env->curr_pkt_len + fcs_length;
    const std::optional<u32> counters = class_counters(env, result);
    if (counters) count_pair(env, *counters, length);

    const bool conforms = !result[pbr_str::part5_action] ||
                          ing_process_pbr_actions_part_5(env, l3_type, action_list(result), length);
    if (conforms && !result[pbr_str::deny]) return FEATURE_RC_SUCCESS;
    if (!conforms && counters) count_pair(env, *counters + pbr_str::policed_pair, length);
    return drop_packet(
        env, for_type(l3_type, counter::ipv4_pbr_deny, counter::ipv6_pbr_deny, counter::mpls_pbr_deny));
}

// Never for the router's own traffic, and not to a next hop that only a default route leads to.
template <class Family>
void ip_acl_part_3_slow(env_t env, const acl_str& line) {
    const entry_ref<ip_ufib_leaf_st>& route = env->dst_leaf;
    if (route[leaf_f::ifib_lookup] ||
        (line[acl_str::def_rte_chk] && env->dst_leaf_addr && !route[leaf_f::default_rte]))
        return;

    const u16 vrf = line[acl_str::vrf_id];
    const typename Family::address address =
        line[acl_str::abf_set_vrf] ? ip_header<Family>(env).dst
                                   : by_family<Family>(be32(line[acl_str::ipv4_abf_nexthop_addr]),
                                                       line[acl_str::ipv6_abf_nexthop_addr]);
    const u32 leaf_index = lookup_destination<Family>(env, vrf, address);
    const ip_ufib_leaf_st* const found = leaf_index ? table_entry<IP_LEAF_STR>(leaf_index) : nullptr;
    if (!found || !(*found)[leaf_f::default_rte]) redirect<Family>(env, vrf, address, leaf_index);
}

#define INSTANCES(F) template void ip_acl_part_3_slow<F>(env_t, const acl_str&);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
