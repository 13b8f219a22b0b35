#include "tables/resources.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "tables/catalogue.h"
#include "tables/mapping.h"

namespace fwd {
namespace {

// The tables that are a pool of their own, in the order of the pools.
// Each is named as its table is, in small letters and without the prefix.
constexpr hvy_tid_id_e fixed_pools[] = {
    HVY_TID_WRED,
    HVY_TID_STATIC_POLICER,
    HVY_TID_ING_UIDB,
    HVY_TID_EGR_UIDB,
    HVY_TID_GLOBAL_INGRESS_UIDB,
    HVY_TID_GLOBAL_REGISTER,
    HVY_TID_GLOBAL_UIDB_DEBUG_REGISTER,
    HVY_TID_EGR_PORT,
    HVY_TID_GLOBAL_CFG,
    HVY_TID_LABEL_UFIB,
    HVY_TID_EXT_LSPA,
    HVY_TID_NHINDEX,
    HVY_TID_RPF_STRICT,
    HVY_TID_XID,
    HVY_TID_BD,
    HVY_TID_L2_SMAC,
    HVY_TID_PUNT_REASON,
    HVY_TID_LMM_COUNTER,
    HVY_TID_LAG_INFO,
    HVY_TID_RACK_TABLE,
    HVY_TID_TBPG_ANCHOR,
    HVY_TID_RMI_MCB,
    HVY_TID_STATS_STATIC,
    HVY_TID_STATS_DYNAMIC_POOL,
    HVY_TID_WRED_CURVE,
    HVY_TID_LUT_POLICER,
    HVY_TID_ICU_SRC_PORT,
    HVY_TID_LPTS_KEY_SEL,
    HVY_TID_L2MC_OL_ENTRY,
    HVY_TID_L2MC_DTR,
    HVY_TID_EARLY_FAST_DISCARD_CFG,
    HVY_TID_MAX,  // not used, and without a name
    HVY_TID_L2_MBX_NP_TO_HOST,
    HVY_TID_L2_MBX_HOST_TO_NP,
    HVY_TID_PLU_IPV4_LEAF,
    HVY_TID_PLU_IPV6_LEAF,
    HVY_TID_PLU_IPV6_LL_LEAF,
    HVY_TID_PLU_IPM4_SG,
    HVY_TID_PLU_IPM6_SG,
    HVY_TID_PLU_L2M4_SG,
    HVY_TID_PLU_L2M6_SG,
    HVY_TID_SRV6_GLB_ENCAP,
    HVY_TID_FLOW_QOS,
    HVY_TID_QOS_EXT_STR,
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

std::string pool_name(hvy_tid_id_e tid) {
    std::string name(hvy_tid_name(tid).substr(std::string_view("HVY_TID_").size()));
    std::ranges::transform(name, name.begin(),
                           [](char c) { return std::tolower(static_cast<unsigned char>(c)); });
    return name;
}

void add_fixed_table(resource_model& model, hvy_tid_id_e tid) {
    if (tid == HVY_TID_MAX) {
        add_pool(model, "", unused_pool);
        return;
    }
    const std::string name = pool_name(tid);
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
    for (const hvy_tid_id_e tid : fixed_pools) add_fixed_table(model, tid);
    return model;
}

}  // namespace

const resource_model& resources(bool lite) {
    static const resource_model models[] = {build(false), build(true)};
    return models[lite];
}

}  // namespace fwd
