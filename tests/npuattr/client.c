// A C program that links nothing but the attributes library. The model is built once in a process, so
// each case is a run of its own.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "npuattr/npuattr.h"

// The comma expression prints first and then yields 1, the exit status of a failed check.
#define CHECK(condition) \
    if (!(condition)) exit((fprintf(stderr, "line %d: %s\n", __LINE__, #condition), 1))

static void model(void) {
    // Has to come first: the count is 0 here and 52 after the two calls below.
    CHECK(dpa_get_num_regions() == 0);
    CHECK(table_base_addr(ING_UIDB_STR) == 0x18dcc20);
    CHECK(dpa_destroy_resource() == 0 && dpa_get_num_regions() == 52);
    // Too late to change the sizes: the heap keeps 0x6ee1000, where lite(), which asks before
    // anything else, gets 0x17e1000.
    hvx_init_attributes_enable_lite_mode();
    CHECK(hvx_init_attributes() == 0 && region_phys_size(HVX_RGN_UC_HEAP) == 0x6ee1000);

    const hvxplane_region_info_st* info = get_hvx_region_info();
    CHECK(info->num_region == 27 && info->num_structs == 154 && !info->structs[IFIB_STR]);
    const hvx_region_st* region = &info->region[HVX_RGN_UC_STATIC];
    CHECK(strcmp(region->region_name, "HVX_RGN_UC_STATIC") == 0 && region->phys_start == 0x9800000);
    CHECK(region->num_structs == 15 && region->attr_ptr[0] == hvx_attributes_tbl[GLOBAL_CFG_STR]);
    CHECK(strcmp(region->attr_ptr[10]->str_name, "FLOW_QOS_HASH_COLLISION_BUCKET_") == 0);

    const hvx_attributes_st* macs = hvx_attributes_tbl[L2_SMAC_STR];
    CHECK(macs->hvy_tid == HVY_TID_L2_SMAC && macs->version == 512 && macs->reg_offset == 0x3974c20);
    CHECK(macs->type_str.hvx_hash_st.hash_params.index_q_addr == 0x114cc480);
    CHECK(sizeof_table(macs) == 0 && sizeof_table(hvx_attributes_tbl[WRED_STR]) == 8388480);
    // Index 180 is one past the 180 rows that get_static_policer_table() reports; the initial data
    // still has a record there, with a rate of 0.
    const policer_read_response_type_st* policers = hvx_attributes_tbl[STATIC_POLICER_STR]->table_init_data;
    CHECK(policers[1].cir_tokens_per_period == 733007 && policers[180].single_rate == 0);

    uint32_t trees = 0;
    // The && puts the read of trees after the call that sets it; index 4 is the last of the 5.
    CHECK(dpa_get_tree_attributes(&trees)[4].table_id == HVY_TID_IPM6 && trees == 5);
    CHECK(dpa_get_tree_attributes(NULL) == dpa_get_tree_attributes(&trees));
}

static void lite(void) {
    hvx_init_attributes_enable_lite_mode();
    // 4194304 bytes over the 262144 entries checked next make 16 bytes an entry.
    CHECK(region_phys_size(HVX_RGN_UC_HEAP) == 0x17e1000 && sizeof_table_str(DYN_STATS_STR) == 4194304);
    CHECK(hvx_attributes_tbl[DYN_STATS_STR]->max_entries == 262144);
    // The heap's 0x17e1000 again, in decimal.
    CHECK(dpa_get_region_attributes()[2].size == 25038848);
}

static void conversions(void) {
    const uint8_t key[] = {1, 2, 3, 4, 5, 6, 7, 8};
    CHECK(npu_hash_32b_to_32b(key) == 0x7f65ff9f && npu_hash_64b_to_32b(key) == 0xe66d9c97);
    CHECK(x86_qos_redc[31].num_segments == 63 && x86_qos_redc[31].first_segment == 1457);

    const log_static_policer_parameters_st* rows = NULL;
    policer_read_response_type_st policers[2];
    log_qos_pol_cfg_params_st cfg = {.rate_type = HVX_QOS_RATE_KBPS};
    CHECK(get_static_policer_table(NULL) == 180 && get_static_policer_table(&rows) == 180);
    // 181 is one more than the table has, and must be refused before anything is written past the
    // two records of policers.
    CHECK(x86_qos_static_policers_init(rows, policers, 181) == Not_OK);
    CHECK(x86_qos_static_policers_init(rows, policers, 2) == OK_pushHW);
    // Record 1 is read into cfg and the next call writes cfg to record 0, so the source stays as
    // it was. The rate type is set beforehand, and the burst is read from the kbps member that
    // goes with it.
    CHECK(x86_pol_p2l(&policers[1], &cfg) == OK_pushHW && cfg.rb.kbps.cb_bytes == 51200);
    CHECK(x86_pol_l2p(&cfg, &policers[0]) == OK_pushHW && policers[0].scale == 16);
    CHECK(x86_pol_p2l(NULL, &cfg) == Not_OK);
}

static void misaligned(void) {
    // No CHECK follows, so if the verification returns, the case exits with 0.
    get_hvx_region_info()->region[HVX_RGN_C_HEAP].virt_start += 16;
    verify_region_alignment();
}

// Exits with 0 when the case ran through, 1 on a failed CHECK and 2 on a missing or unknown name.
int main(int argc, char** argv) {
    const struct {
        const char* name;
        void (*run)(void);
    } cases[] = {{"model", model}, {"lite", lite}, {"conversions", conversions}, {"misaligned", misaligned}};
    for (size_t i = 0; i < sizeof cases / sizeof *cases; ++i)
        if (argc == 2 && strcmp(argv[1], cases[i].name) == 0) return cases[i].run(), 0;
    return 2;
}
