#include "tables/resources.h"

#include <algorithm>

#include "tables/catalogue.h"
#include "tables/mapping.h"

namespace fwd {
namespace {

// The tables that are a pool of their own, in the order of the pools.
constexpr struct {
    hvy_tid_id_e tid;
    std::string_view name;
} fixed_pools[] = {
    {HVY_TID_WRED, "wred"},
    {HVY_TID_STATIC_POLICER, "static_policer"},
    {HVY_TID_ING_UIDB, "ing_uidb"},
    {HVY_TID_EGR_UIDB, "egr_uidb"},
    {HVY_TID_GLOBAL_INGRESS_UIDB, "global_ingress_uidb"},
    {HVY_TID_GLOBAL_REGISTER, "global_register"},
    {HVY_TID_GLOBAL_UIDB_DEBUG_REGISTER, "global_uidb_debug_register"},
    {HVY_TID_EGR_PORT, "egr_port"},
    {HVY_TID_GLOBAL_CFG, "global_cfg"},
    {HVY_TID_LABEL_UFIB, "label_ufib"},
    {HVY_TID_EXT_LSPA, "ext_lspa"},
    {HVY_TID_NHINDEX, "nhindex"},
    {HVY_TID_RPF_STRICT, "rpf_strict"},
    {HVY_TID_XID, "xid"},
    {HVY_TID_BD, "bd"},
    {HVY_TID_L2_SMAC, "l2_smac"},
    {HVY_TID_PUNT_REASON, "punt_reason"},
    {HVY_TID_LMM_COUNTER, "lmm_counter"},
    {HVY_TID_LAG_INFO, "lag_info"},
    {HVY_TID_RACK_TABLE, "rack_table"},
    {HVY_TID_TBPG_ANCHOR, "tbpg_anchor"},
    {HVY_TID_RMI_MCB, "rmi_mcb"},
    {HVY_TID_STATS_STATIC, "stats_static"},
    {HVY_TID_STATS_DYNAMIC_POOL, "stats_dynamic_pool"},
    {HVY_TID_WRED_CURVE, "wred_curve"},
    {HVY_TID_LUT_POLICER, "lut_policer"},
    {HVY_TID_ICU_SRC_PORT, "icu_src_port"},
    {HVY_TID_LPTS_KEY_SEL, "lpts_key_sel"},
    {HVY_TID_L2MC_OL_ENTRY, "l2mc_ol_entry"},
    {HVY_TID_L2MC_DTR, "l2mc_dtr"},
    {HVY_TID_EARLY_FAST_DISCARD_CFG, "early_fast_discard_cfg"},
    {HVY_TID_MAX, ""},  // not used
    {HVY_TID_L2_MBX_NP_TO_HOST, "l2_mbx_np_to_host"},
    {HVY_TID_L2_MBX_HOST_TO_NP, "l2_mbx_host_to_np"},
    {HVY_TID_PLU_IPV4_LEAF, "plu_ipv4_leaf"},
    {HVY_TID_PLU_IPV6_LEAF, "plu_ipv6_leaf"},
    {HVY_TID_PLU_IPV6_LL_LEAF, "plu_ipv6_ll_leaf"},
    {HVY_TID_PLU_IPM4_SG, "plu_ipm4_sg"},
    {HVY_TID_PLU_IPM6_SG, "plu_ipm6_sg"},
    {HVY_TID_PLU_L2M4_SG, "plu_l2m4_sg"},
    {HVY_TID_PLU_L2M6_SG, "plu_l2m6_sg"},
    {HVY_TID_SRV6_GLB_ENCAP, "srv6_glb_encap"},
    {HVY_TID_FLOW_QOS, "flow_qos"},
    {HVY_TID_QOS_EXT_STR, "qos_ext_str"},
};

// A tree's leaves are entries of a heap.
constexpr struct {
    size_t slot;
    hvy_tid_id_e tid;
    str_numbers_en leaves;
    u32 max_entries;
} trees[] = {
    {0, HVY_TID_IPV4, IP_LEAF_STR, 4194304},
    {1, HVY_TID_IPV6, IP_LEAF_STR, 2097152},
    {3, HVY_TID_IPM4, IPM4_NODE_STR, 131072},
    {4, HVY_TID_IPM6, IPM6_NODE_STR, 131072},
};

constexpr u32 tree_pool_size = 8388608;
constexpr dpa_region_t unused_pool{.accounting_only = 1};

u32 add_pool(resource_model& model, std::string_view name, dpa_region_t pool) {
    name.copy(pool.name, sizeof pool.name - 1);
    model.region[model.num_regions] = pool;
    return model.num_regions++;
}

// Every heap that has tables is a pool, even the one that has no memory and so no name.
void add_heap(resource_model& model, hvx_region_id_en id, bool lite) {
    const auto* first = std::ranges::find(catalogue, id, &table_row::region_id);
    if (first == catalogue.end() || region_of(id).is_static) return;

    const u32 pool =
        add_pool(model, region_of(id).name,
                 {.size = region_phys_size(id, lite), .accounting_only = first->struct_type == HASH});
    for (const table_row& row : catalogue)
        if (row.region_id == id && (row.struct_type == TABLE || row.struct_type == HASH))
            model.table[hvy_tid_of(row.struct_number)] = {0, pool, row.max_entries, row.entry_size};
    for (const auto& [slot, tid, leaves, max_entries] : trees) {
        if (catalogue[leaves].region_id != id) continue;
        model.table[tid] = model.tree[slot] = {0, pool, max_entries, catalogue[leaves].entry_size};
        model.tree[slot].table_id = tid;
    }
}

void add_fixed_table(resource_model& model, hvy_tid_id_e tid, std::string_view name) {
    if (tid == HVY_TID_MAX) {
        add_pool(model, name, unused_pool);
        return;
    }
    // The data plane adds MAC addresses itself, so the control plane can only keep count of them.
    const table_row& row = catalogue[mappings_of(tid).front().attr_info.str_id];
    const u32 count = row.max_entries;
    const u32 pool = add_pool(
        model, name, {.max_entries = count, .size = count, .accounting_only = row.hash.dplane_managed});
    model.table[tid] = {0, pool, count, 1};
}

resource_model build(bool lite) {
    resource_model model{};
    model.region.fill(unused_pool);
    model.table.fill({.entry_size = 1});

    add_pool(model, "", unused_pool);
    const u32 tree_pool = add_pool(
        model, "trees", {.max_entries = tree_pool_size, .size = tree_pool_size, .accounting_only = 1});
    model.tree.fill({0, tree_pool, 0xffffffff, 1});
    for (u32 id = 0; id < HVX_RGN_MAX; ++id) add_heap(model, hvx_region_id_en{id}, lite);
    for (const auto& [tid, name] : fixed_pools) add_fixed_table(model, tid, name);
    return model;
}

}  // namespace

const resource_model& resources(bool lite) {
    static const resource_model models[] = {build(false), build(true)};
    return models[lite];
}

}  // namespace fwd
