/*
 * Fills the table of RED drop curves and turns a queue's description into the entry the workers
 * read. The curves are computed once into a single flat array, in which each curve has its own run
 * of segments, while queues are converted one at a time. The two functions share no state, and the
 * assertions tie both to the sizes in the table catalogue.
 */
#include "tables/policer/wred.h"

#include "tables/catalogue.h"

namespace fwd {

static_assert(sizeof(log_qos_qinfo_st) == catalogue[WRED_STR].logical_result_size);
static_assert(sizeof(wred_q_tbl_result_st) == sizeof_table_entry(WRED_STR));
static_assert(offsetof(wred_q_tbl_result_st, norm_w) == 10 && offsetof(wred_q_tbl_result_st, q_th) == 12);
// The last curve must end exactly where the array does. A change to the curves that moves this end
// needs a new RED_CURVE_SEGMENTS as well.
static_assert(x86_qos_redc.back().first_segment + x86_qos_redc.back().num_segments == RED_CURVE_SEGMENTS);
static_assert(sizeof(red_curve_resp_type[RED_CURVE_SEGMENTS]) == sizeof_table_str(WRED_CURVE_STR, false));

void x86_qos_red_curve_data_init(std::span<red_curve_resp_type, RED_CURVE_SEGMENTS> curves) {
    for (const auto [segments, first] : x86_qos_redc) {
        // Each segment gets the square of its midpoint's position along the curve, scaled to
        // 65535. With 4 segments, `halves` is 8: the first gets 1 * 65535 / 64 = 1023 and the last
        // 49 * 65535 / 64 = 50175. Working in half segments keeps this in integers, and
        // multiplying before dividing keeps the precision. The product is 32 bits wide, which
        // holds for curves of up to 128 segments.
        const u32 halves = 2 * segments;
        for (u32 k = 0; k < segments; ++k)
            curves[first + k].start_prob = (2 * k + 1) * (2 * k + 1) * 65535 / (halves * halves);
    }
}

// Sets only the fields named here. The others in `phys`, such as the fraction of the average
// length, keep what they held, so the caller must have given them a value. There is no failing
// case.
trans_layer_rc x86_wrc_l2p(const log_qos_qinfo_st& qinfo, wred_q_tbl_result_st& phys) {
    phys.iqlen = qinfo.inst_qlen;
    phys.aqlen_i = qinfo.avg_qlen;
    phys.down_w = 0;
    phys.norm_w = 10;
    phys.ua = phys.dm = 1;
    phys.q_th = qinfo.cfg_qlimit;
    return OK_pushHW;
}

}  // namespace fwd
