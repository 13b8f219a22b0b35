// The attributes library, for C and C++: lets other processes of the router compute table addresses,
// sizes, policers and key hashes exactly as the forwarding plane does.
//
// The model is built by the first accessor, or by hvx_init_attributes, and never changes afterwards.
// Nothing here takes a lock: a process with several threads builds the model before it starts them.
#pragma once

#include "tables/numbers.h"
#include "tables/policer/records.h"
#include "tables/resource_records.h"

#ifdef __cplusplus
namespace fwd::npuattr {
extern "C" {
#endif

typedef struct hvx_hash_attributes_st {
    uint8_t id;  // the first byte of each entry
    hash_func_type_en hash_fn_type;
    int dplane_managed;
    uint32_t host_rsvd_index;
    uint32_t q_delay;
    uint32_t index_q_addr, index_q_array_addr;  // the queue of free indexes, and its array
    uint32_t phys_result_offset;
    int use_fast_host_infra, align_res_with_key_swap, is_dual_region_mode;
    struct {
        hvx_region_id_en region_id_dr_slow;
        uint32_t threshold_dr_mode;
    } dual_region;
} hvx_hash_attributes_st;

typedef struct hvx_table_attributes_st {
    int paging_enable;
    uint8_t tpd_index;
    int use_only_slow_blk;
} hvx_table_attributes_st;

typedef struct hvx_attributes_ {
    hvy_tid_id_e hvy_tid;
    str_numbers_en struct_number;
    str_type_en struct_type;
    hvx_region_id_en region_id;
    ssp_table_type_en table_type;
    ssp_tbl_alloc_type_en tbl_alloc_type;
    table_init_e table_init;
    const void* table_init_data;
    int hard_reset_init;
    uint32_t logical_key_size, key_size;
    uint32_t logical_result_size, result_size, host_entry_size;
    uint32_t max_entries;
    uint64_t vbase;       // in the memory map of its region
    uint64_t reg_offset;  // vbase less the region's start, modulo 2^64
    char str_name[32];
    uint8_t coherent_update;
    union {
        struct {
            hvx_hash_attributes_st hash_params;
        } hvx_hash_st;
        struct {
            hvx_table_attributes_st table_params;
        } hvx_table_st;
    } type_str;
    int valid;
    uint32_t version;
} hvx_attributes_st;

typedef struct hvx_region_st {
    char region_name[32];
    hvx_region_id_en region_id;
    int mem_type;
    int is_static, host_shadow, init_to_zero;
    uint8_t init_byte_pattern;
    int is_cached;
    int atomic_update_size;
    uint64_t virt_start;
    uint32_t virt_size;
    uint64_t phys_start;
    uint32_t phys_size;
    uint32_t alignment_size;
    int num_structs;
    hvx_attributes_st** attr_ptr;  // the member tables
} hvx_region_st;

// No table is paged: this stays zero.
typedef struct hvx_paging_st {
    uint64_t reserved[24];
} hvx_paging_st;

typedef struct hvxplane_region_info_st {
    int num_region;
    hvx_region_st* region;
    int num_structs;
    hvx_attributes_st** structs;
    int num_paging_desc;
    hvx_paging_st* paging_system;
} hvxplane_region_info_st;

extern hvx_attributes_st* hvx_attributes_tbl[HVX_MAX_STRUCTURES];  // null for a number without a table
extern hvx_region_st hvx_attributes_reg[128];
extern hvxplane_region_info_st hvx_region_info;
extern hvx_paging_st hvx_attributes_paging[1];
extern const x86_qos_redc_info_st x86_qos_redc[RED_CURVE_SLOTS];

// Answers 0. Lite mode counts only when it is chosen first.
int hvx_init_attributes(void);
void hvx_init_attributes_enable_lite_mode(void);

// The steps of hvx_init_attributes, in its order. A check that fails ends the process.
void hvx_alloc_regions(void);
void x86_setup_table_attributes(void);
void x86_setup_region_info(void);
int dpa_init_resource(void);
void velderon_verify_regions(void);
void x86_setup_table_init(void);
void set_table_offsets(void);
void verify_region_alignment(void);

// All answer 0 for a number without a table, or an id without a region.
uint32_t num_entry_table(str_numbers_en number);
uint32_t sizeof_table_entry(str_numbers_en number);
uint32_t sizeof_table(const hvx_attributes_st* table);  // 0 for a hash table
uint32_t sizeof_table_str(str_numbers_en number);
uint64_t table_base_addr(str_numbers_en number);
uint64_t table_region_offset(str_numbers_en number);
uint64_t region_base_addr(hvx_region_id_en id);
uint32_t region_phys_size(hvx_region_id_en id);
hvxplane_region_info_st* get_hvx_region_info(void);

// The resource model. These do not build it: until it is built they see zeros.
uint32_t dpa_get_num_regions(void);
const dpa_region_t* dpa_get_region_attributes(void);
const dpa_table_t* dpa_get_table_attributes(void);               // by hvy_tid_id_e
const dpa_tree_t* dpa_get_tree_attributes(uint32_t* num_trees);  // a null count is not written
int dpa_destroy_resource(void);

// Policers are converted for a clock of 3 GHz. A conversion that fails says why on standard error.
uint64_t vek_get_tsc_hz(void);
trans_layer_rc x86_pol_l2p(const log_qos_pol_cfg_params_st* cfg, policer_read_response_type_st* phys);
// The caller chooses the units by the `rate_type` of `cfg`.
trans_layer_rc x86_pol_p2l(const policer_read_response_type_st* phys, log_qos_pol_cfg_params_st* cfg);
// Answers the table's length, and stores its address unless `table` is null.
int get_static_policer_table(const log_static_policer_parameters_st** table);
trans_layer_rc x86_qos_static_policers_init(const log_static_policer_parameters_st* table,
                                            policer_read_response_type_st* phys_table, uint8_t count);
trans_layer_rc x86_wrc_l2p(const log_qos_qinfo_st* qinfo, wred_q_tbl_result_st* phys);
trans_layer_rc x86_qos_qinfo_wrc_init(wred_q_tbl_result_st* phys);
trans_layer_rc x86_qos_red_curve_data_init(red_curve_resp_type phys_table[RED_CURVE_SEGMENTS]);

// The key hash of 4 bytes, and of 8.
uint32_t npu_hash_32b_to_32b(const void* key);
uint32_t npu_hash_64b_to_32b(const void* key);

#ifdef __cplusplus
}
}  // namespace fwd::npuattr
#endif
