// The tables that hold no forwarding state: global settings, statistics, buckets and index queues.
// The prefix-lookup tables have no row, since nothing is ever written to them.
#include "tables/global/fields.h"
#include "tables/global/logical.h"
#include "tables/global/tables.h"
#include "tables/hash_infra.h"
#include "tables/policing/tables.h"
#include "tables/translate/frame.h"
#include "tables/unbound_tables.h"

namespace fwd {
namespace {

using L = global_cfg_st;
using P = global_cfg_entry_st;

// A type that has no physical view gives an entry of zeros.
trans_layer_rc hvx_xlate_global_cfg_rslt(const L& in, P& out) {
    const u32 type = in[L::type];
    if (type != GLOBAL_L2_MBX_H2N_NP_INDEX || in[L::l2_mbx_h2n_np::exp])
        for_each_shared_global_field(type,
                                     [&](auto logical, auto physical) { out.set(physical, in[logical]); });
#define COPY(view, name) out.set(P::view::name, in[L::view::name])
    switch (type) {
    case GLOBAL_L2VPN_INDEX: out.set(P::l2vpn::coherency_always_1, 1); break;
    case GLOBAL_BFD_INDEX: out.set(P::bfd::coherency_always_1, 1); break;
    case GLOBAL_FRR_FGID_INDEX: COPY(frr_fgid, fgid); break;
    case GLOBAL_SR_RANGES_INDEX:
        COPY(sr_ranges, global_block_low);
        COPY(sr_ranges, global_block_high);
        COPY(sr_ranges, local_block_low);
        COPY(sr_ranges, local_block_high);
        break;
    case GLOBAL_QOS_INDEX:
        COPY(global_qos_cfg, dir);
        COPY(global_qos_cfg, ubrl_enabled);
        COPY(global_qos_cfg, on_demand_flush);
        COPY(global_qos_cfg, num_dyn_ubrl_policers);
        COPY(global_qos_cfg, dyn_ubrl_pol_stat_base_idx);
        COPY(global_qos_cfg, num_ubrl_policers);
        COPY(global_qos_cfg, uidb_index);
        COPY(global_qos_cfg, class_id);
        COPY(global_qos_cfg, np_port);
        break;
    default: break;
    }
#undef COPY
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_global_register_rslt(const uidb_global_ingress_log_st& in, global_cfg_cop_st& out) {
    using from = uidb_global_ingress_log_st;
    using to = global_cfg_cop_st;
    out.set(to::router_id, in[from::global_router_id])
        .set(to::frr_active, in[from::global_frr])
        .set(to::mpls_ttl_propagate, in[from::global_mpls_propagate_ttl])
        .set(to::ip_7tuple_lb_hash, in[from::global_ip_7tuple_lb_hash])
        .set(to::mpls_entropy_label, in[from::global_mpls_entropy_label])
        .copy(in, to::v6_flow_label_hash_en, to::router_id_epoch_count);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_stats_dynamic_pool_key(const hvx_lptr_t& in, u32& out, handle_resolver resolve) {
    out = resolve(DYN_STATS_STR, in);
    return OK_pushHW;
}

// Only the data plane writes counters.
template <str_numbers_en Number, auto Key>
constexpr dispatch_row counters{Number, untyped<Key>,
                                [](bytes_view, bytes_span, handle_resolver) { return OK_pushHW; }};

template <const auto& Rows, str_numbers_en Number, class Record>
constexpr dispatch_row verbatim = dispatch<Rows, Number, hvx_int_key_xlate, hvx_copy_xlate<Record>>;

constexpr dispatch_row rows[] = {
    dispatch<global_tables, GLOBAL_CFG_STR, hvx_int_key_xlate, hvx_xlate_global_cfg_rslt>,
    dispatch<global_tables, GLOBAL_CFG_COP_REG_STR, hvx_int_key_xlate, hvx_xlate_global_register_rslt>,
    counters<STATS_STATIC_STR, hvx_int_key_xlate>,
    counters<DYN_STATS_STR, hvx_xlate_stats_dynamic_pool_key>,
    verbatim<unbound_tables, INDEX_Q_STR, q_index_q_st>,
    verbatim<policing_tables, FLOW_INDEX_Q_ARRAY_STR, u32>,
    verbatim<unbound_tables, DYN_FREE_BLOCK_STR, u32>,
    verbatim<unbound_tables, HASH_BUCKET_STR, hash_search_bucket_st>,
    verbatim<unbound_tables, HASH_DYN_BUCKET_STR, hash_search_bucket_st>,
    verbatim<unbound_tables, HASH_HOST_BUCKET_STR, hash_search_bucket_st>,
    verbatim<unbound_tables, HASH_HOST_DYN_BUCKET_STR, hash_search_bucket_st>,
    verbatim<policing_tables, FLOW_QOS_HASH_COLLISION_BUCKET_STR, hash_search_bucket_st>,
    verbatim<policing_tables, FLOW_QOS_OVERFLOW_BUCKET_STR, hash_search_bucket_st>,
};

}  // namespace

dispatch_rows global_rows() { return rows; }

}  // namespace fwd
