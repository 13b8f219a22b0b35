// The policer, WRED and hash functions for C.
#include "npuattr/context.h"
#include "npuattr/npuattr.h"
#include "tables/key_hash.h"
#include "tables/policer/static_policers.h"
#include "tables/policer/wred.h"

namespace fwd::npuattr {
namespace {

trans_layer_rc illegal_parameters() {
    library_context.report("Illegal parameters\n");
    return Not_OK;
}

}  // namespace

#define FOUR(i) \
    fwd::x86_qos_redc[i], fwd::x86_qos_redc[(i) + 1], fwd::x86_qos_redc[(i) + 2], fwd::x86_qos_redc[(i) + 3]
constinit const x86_qos_redc_info_st x86_qos_redc[] = {FOUR(0),  FOUR(4),  FOUR(8),  FOUR(12),
                                                       FOUR(16), FOUR(20), FOUR(24), FOUR(28)};
#undef FOUR

u64 vek_get_tsc_hz() { return library_context.tsc_hz; }

trans_layer_rc x86_pol_l2p(const log_qos_pol_cfg_params_st* cfg, policer_read_response_type_st* phys) {
    if (!phys) {
        const trans_layer_rc rc = illegal_parameters();
        std::fprintf(stderr, "Unable to compute hw param. Error: %d\n", static_cast<int>(rc));
        return rc;
    }
    *phys = {};
    return cfg ? fwd::x86_pol_l2p(*cfg, *phys, library_context) : illegal_parameters();
}

trans_layer_rc x86_pol_p2l(const policer_read_response_type_st* phys, log_qos_pol_cfg_params_st* cfg) {
    return phys && cfg ? fwd::x86_pol_p2l(*phys, *cfg, library_context) : illegal_parameters();
}

int get_static_policer_table(const log_static_policer_parameters_st** table) {
    if (table) *table = velderon_static_policer_init_parameters;
    return MAX_STATIC_POLICER;
}

trans_layer_rc x86_qos_static_policers_init(const log_static_policer_parameters_st* table,
                                            policer_read_response_type_st* phys_table, u8 count) {
    if (count != 0 && !(table && phys_table)) return illegal_parameters();
    return fwd::x86_qos_static_policers_init({table, count}, phys_table, library_context);
}

trans_layer_rc x86_wrc_l2p(const log_qos_qinfo_st* qinfo, wred_q_tbl_result_st* phys) {
    return qinfo && phys ? fwd::x86_wrc_l2p(*qinfo, *phys) : illegal_parameters();
}

trans_layer_rc x86_qos_qinfo_wrc_init(wred_q_tbl_result_st* phys) {
    const log_qos_qinfo_st idle{};
    return x86_wrc_l2p(&idle, phys);
}

trans_layer_rc x86_qos_red_curve_data_init(red_curve_resp_type phys_table[RED_CURVE_SEGMENTS]) {
    if (!phys_table) return illegal_parameters();
    fwd::x86_qos_red_curve_data_init(
        std::span<red_curve_resp_type, RED_CURVE_SEGMENTS>(phys_table, RED_CURVE_SEGMENTS));
    return OK_pushHW;
}

u32 npu_hash_32b_to_32b(const void* key) {
    return generic_hash_func(HASH_32B_TO_32B, static_cast<const u8*>(key));
}
u32 npu_hash_64b_to_32b(const void* key) {
    return generic_hash_func(HASH_64B_TO_32B, static_cast<const u8*>(key));
}

}  // namespace fwd::npuattr
