// WRED: a queue's record, and the curves of drop probability.
#pragma once

#include "base/types.h"
#include "tables/numbers.h"
#include "tables/policer/records.h"

namespace fwd {

// Curve i has 32 + i segments, and the curves lie one after the other.
inline constexpr auto x86_qos_redc = [] {
    std::array<x86_qos_redc_info_st, RED_CURVE_SLOTS> slots{};
    u16 segments = 32, first = 0;
    for (x86_qos_redc_info_st& slot : slots) {
        slot = {segments, first};
        first += segments++;
    }
    return slots;
}();

// Each curve is a parabola, sampled in the middle of its segments.
void x86_qos_red_curve_data_init(std::span<red_curve_resp_type, RED_CURVE_SEGMENTS> curves);

// Leaves the fraction of the average, and the flags other than `ua` and `dm`, as they are.
trans_layer_rc x86_wrc_l2p(const log_qos_qinfo_st& qinfo, wred_q_tbl_result_st& phys);

}  // namespace fwd
