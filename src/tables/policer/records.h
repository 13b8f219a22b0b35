// Policers and WRED queues, as the control plane describes them and as they lie in table memory.
// They are plain structs: threads update them with atomics, and this header is also C.
#pragma once

#include "tables/c_compat.h"

FWD_C_BEGIN
// clang-format off

enum log_qos_rate_type_en { HVX_QOS_RATE_KBPS, HVX_QOS_RATE_PPS };

enum log_qos_rfc_en {
    HVX_QOS_1R2C,  // one rate, two colours
    HVX_QOS_1R3C,  // the excess bucket refills at the committed rate
    HVX_QOS_2R3C,
    HVX_QOS_2R3C_COLOR_AWARE,
};

FWD_C_ENUM(log_qos_round_type_en) {
    HVX_QOS_ROUND_TO_CLOSEST, HVX_QOS_ROUND_TO_UP, HVX_QOS_ROUND_TO_DOWN, HVX_QOS_ROUND_INVALID,
};

FWD_C_ENUM(log_qos_debug_type_en) {
    HVX_QOS_DEBUG_NO_DEBUG, HVX_QOS_DEBUG_OVERRIDE_VALUES, HVX_QOS_DEBUG_CONFORM, HVX_QOS_DEBUG_EXCEED,
    HVX_QOS_DEBUG_VIOLATE, HVX_QOS_DEBUG_INVALID,
};

FWD_C_ENUM(rate_units_t) { STATIC_POLICER_RATE_KBPS, STATIC_POLICER_RATE_PPS };
FWD_C_ENUM(burst_units_t) { STATIC_POLICER_BURST_PKTS, STATIC_POLICER_BURST_MS, STATIC_POLICER_BURST_BYTES };

// clang-format on

// Committed and excess rates and bursts.
typedef struct __attribute__((packed)) log_qos_pol_cfg_params_st {
    union __attribute__((packed)) {
        struct __attribute__((packed)) {
            uint32_t cir_kbps, eir_kbps;
            uint64_t cb_bytes, eb_bytes;
        } kbps;
        struct __attribute__((packed)) {
            uint32_t cir_pps, eir_pps;
            uint64_t cb_ms, eb_ms;
        } pps;
    } rb;
    uint8_t rate_type;  // log_qos_rate_type_en
    uint8_t rnd_type;   // log_qos_round_type_en; no conversion heeds it
    uint8_t rfc;        // log_qos_rfc_en
    struct __attribute__((packed)) {
        log_qos_debug_type_en debug_type;
        uint8_t allow_negative;
        uint32_t current_bucket, extended_bucket;
    } debug;
} log_qos_pol_cfg_params_st;

// A period is 2^POLICER_PERIOD_SHIFT clock ticks. Tokens, limits and buckets are bytes times 2^scale.
enum { POLICER_PERIOD_SHIFT = 17 };

typedef struct policer_read_response_type_st {
    uint32_t lock;
    uint32_t single_rate;
    uint32_t color_aware;
    uint32_t scale;
    uint32_t cir_tokens_per_period, pir_tokens_per_period;
    uint64_t last_update_time;
    int64_t extended_limit, current_limit;
    uint64_t pad1[2];
    int64_t current_bucket, extended_bucket;
    uint64_t pad2[6];
} policer_read_response_type_st;

typedef struct log_static_policer_parameters_st {
    rate_units_t rate_units;
    uint32_t peak_rate;
    burst_units_t burst_units;
    uint32_t curr_bkt_limit;
} log_static_policer_parameters_st;

typedef struct __attribute__((packed)) log_qos_qinfo_st {
    uint16_t queue_id;
    uint8_t red_enabled : 1, rsvd : 7;
    uint8_t weight;
    uint32_t cfg_qlimit, inst_qlen, avg_qlen, adj_inst_qlen;
    uint8_t dyn_thres;
} log_qos_qinfo_st;

// One queue of the traffic manager, as the workers see it.
typedef struct wred_q_tbl_result_st {
    uint32_t iqlen;    // the length now
    uint32_t aqlen_i;  // the average length: its whole part
    uint8_t aqlen_f;   // and its fraction
    uint8_t down_w, norm_w;
    uint8_t ve : 1, ds : 1, ua : 1, dm : 1, reserved_0 : 4;
    uint32_t q_th;  // the limit
} wred_q_tbl_result_st;

// One segment of a RED curve: the probability of a drop, out of 65535.
typedef struct red_curve_resp_type {
    uint16_t start_prob;
    uint16_t rsvd;
} red_curve_resp_type;

// Where one of the curves lies in WRED_CURVE_STR.
typedef struct x86_qos_redc_info_st {
    uint16_t num_segments, first_segment;
} x86_qos_redc_info_st;

enum { RED_CURVE_SLOTS = 32, RED_CURVE_SEGMENTS = 1520 };

FWD_C_END
