// The arithmetic between the control plane's rates and bursts and the data plane's token buckets.
#pragma once

#include "base/types.h"
#include "tables/numbers.h"
#include "tables/policer/records.h"

namespace fwd {

// What the plug-in and the attributes library do differently.
struct policer_context {
    u64 tsc_hz;
    void (*report)(const char* line);  // says why a conversion failed
};

// The clock's rate, and the log while QoS debugging is on.
policer_context local_policer_context();

// Answers 0, or EINVAL without a value for a denominator of 0 or an unknown kind of rounding.
int x86_qos_pol_round(u64 numerator, u64 denominator, u64& rounded_value, log_qos_round_type_en round_type,
                      const policer_context& context = local_policer_context());

// Both buckets start full. After a failure `phys` holds no policer.
trans_layer_rc x86_pol_l2p(const log_qos_pol_cfg_params_st& cfg, policer_read_response_type_st& phys,
                           const policer_context& context = local_policer_context());

// The caller chooses the units by the `rate_type` of `cfg`.
trans_layer_rc x86_pol_p2l(const policer_read_response_type_st& phys, log_qos_pol_cfg_params_st& cfg,
                           const policer_context& context = local_policer_context());

// Converts row i into `phys[i]`, and stops at the first that fails.
trans_layer_rc x86_qos_static_policers_init(std::span<const log_static_policer_parameters_st> rows,
                                            policer_read_response_type_st* phys,
                                            const policer_context& context = local_policer_context());

}  // namespace fwd
