#include "controlplane/lpts.h"

namespace fwd {

using flow_f = lpts_hash_key_params_t;
using result_f = lpts_result_log_t;

lpts_hash_key_params_t lpts_flow(lpts_l3_proto_en family, u8 protocol, u16 local_port) {
    const lpts_hash_table_type_t table = family == LPTS_L3PROTO_IPV4   ? LPTS_HASH_TABLE_TYPE_IPV4
                                         : family == LPTS_L3PROTO_IPV6 ? LPTS_HASH_TABLE_TYPE_IPV6
                                                                       : LPTS_HASH_TABLE_TYPE_ISIS;
    return flow_f{}
        .set(flow_f::vrf_id, lpts_any_vrf)
        .set(flow_f::l3protocol, family)
        .set(flow_f::hash_afi, table)
        .set(flow_f::l4protocol, protocol)
        .set(flow_f::local_port, local_port)
        .set(flow_f::u_type, local_port ? LPTS_U_PORT : LPTS_U_NONE);
}

lpts_result_log_t cp_lpts::deliver(punt_priority priority) {
    return cp_.punt_entry(PUNT_IFIB, priority)
        .set(result_f::lpts_action, LPTS_ACTION_LOCAL)
        .set(result_f::is_dynamic_stats, true)
        .set(result_f::stats_ptr, hvx_lptr_t::of(cp_.allocate_counters(2)));
}

lpts_result_log_t cp_lpts::discard() { return deliver().set(result_f::lpts_action, LPTS_ACTION_DROP); }

void cp_lpts::add(const lpts_hash_key_params_t& flow, const lpts_result_log_t& result) {
    cp_.insert<HVY_TID_LPTS_HASH>(lpts_key_log_t{}.set(lpts_key_log_t::params, flow), result);

    const bool of_any = flow[flow_f::l4protocol] == 0 || flow[flow_f::is_frag];
    const u32 head =
        lpts_chain_head(flow[flow_f::hash_afi], of_any ? u32{LPTS_PA_FLOW_ID_ANY} : flow[flow_f::l4protocol]);
    auto& [masks, nodes] = chains_[head];
    if (!masks.insert(hashing_ways_compute(flow)).second) return;
    nodes.push_back(nodes.empty() ? head : next_node_++);

    using node_f = lpts_hash_key_select_log_t;
    size_t i = 0;
    for (const u32 mask : masks) {
        const u32 next = i + 1 < nodes.size() ? nodes[i + 1] : 0;
        cp_.write<HVY_TID_LPTS_KEY_SEL>(
            nodes[i++], node_f{}.set(node_f::fields_mask, mask).set(node_f::index_next_node, next));
    }
}

}  // namespace fwd
