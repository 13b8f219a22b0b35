#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "tables/policer/convert.h"
#include "tables/policer/static_policers.h"
#include "tables/policer/wred.h"

namespace fwd {
namespace {

using testing::HasSubstr;

class PolicerArithmetic : public testing::Test {
protected:
    void SetUp() override { said.clear(); }

    static log_qos_pol_cfg_params_st kbps(u8 rfc, u32 cir, u32 eir, u64 cb, u64 eb) {
        return {.rb = {.kbps = {cir, eir, cb, eb}}, .rfc = rfc};
    }
    log_qos_pol_cfg_params_st read_back(u8 rate_type) {
        log_qos_pol_cfg_params_st cfg{.rate_type = rate_type};
        EXPECT_EQ(x86_pol_p2l(phys, cfg, at_3_ghz), OK_pushHW);
        return cfg;
    }

    static inline std::string said;
    static constexpr policer_context at_3_ghz{3'000'000'000, [](const char* line) { said += line; }};
    policer_read_response_type_st phys{};
};

TEST_F(PolicerArithmetic, ConvertsTheStaticPolicers) {
    std::vector<policer_read_response_type_st> all(MAX_STATIC_POLICER);
    ASSERT_EQ(x86_qos_static_policers_init(velderon_static_policer_init_parameters, all.data(), at_3_ghz),
              OK_pushHW);
    EXPECT_EQ(said, "");

    phys = all[POLICER_STATIC_PUNT_PUNT_ALL];  // 1000 packets a second, 200 at once
    EXPECT_EQ(phys.single_rate, 1U);
    EXPECT_EQ(phys.scale, 16U);
    EXPECT_EQ(phys.cir_tokens_per_period, 733007U);
    EXPECT_EQ(phys.pir_tokens_per_period, 1U);
    EXPECT_EQ(phys.current_limit, 3355443200);
    EXPECT_EQ(phys.current_bucket, 3355443200);
    const auto packets = read_back(HVX_QOS_RATE_PPS).rb.pps;
    EXPECT_EQ(+packets.cir_pps, 1000U);
    EXPECT_EQ(+packets.cb_ms, 200U);

    const auto& closed = all[POLICER_STATIC_PUNT_ACL_DENY];
    EXPECT_EQ(closed.single_rate, 1U);
    EXPECT_EQ(closed.cir_tokens_per_period + closed.current_limit, 0);
    EXPECT_EQ(all[POLICER_STATIC_LI_PACKET].current_limit, i64{1000000} << 9);
    EXPECT_EQ(all[POLICER_STATIC_MAC_MOVES].current_limit, i64{14000 * 2 * 256} << 9);
}

TEST_F(PolicerArithmetic, RefusesStaticRowsWithMixedUnits) {
    const log_static_policer_parameters_st rows[] = {
        {STATIC_POLICER_RATE_KBPS, 8, STATIC_POLICER_BURST_MS, 8},
        {STATIC_POLICER_RATE_PPS, 8, STATIC_POLICER_BURST_BYTES, 8}};
    for (const auto& row : rows) EXPECT_EQ(x86_qos_static_policers_init({&row, 1}, &phys, at_3_ghz), Not_OK);
    EXPECT_EQ(said,
              "Must use bytes for burst when configuring a kbps policer\n"
              "Must use pkts or ms for burst when configuring a pps policer\n");
}

TEST_F(PolicerArithmetic, ReadsBackWhatWasWritten) {
    const log_qos_pol_cfg_params_st cases[] = {
        kbps(HVX_QOS_1R2C, 64, 0, 1500, 0),
        kbps(HVX_QOS_1R3C, 10'000, 0, 20'000, 40'000),
        kbps(HVX_QOS_2R3C, 1'000'000, 2'000'000, 1 << 20, 1 << 21),
        kbps(HVX_QOS_2R3C_COLOR_AWARE, 100'000'000, 100'000'000, 1 << 30, 1 << 30),
        // Neither a vast burst nor a vast rate may be shifted out of its field.
        kbps(HVX_QOS_1R2C, 1'000'000, 0, u64{1} << 62, 0),
        kbps(HVX_QOS_1R2C, 768'000'100, 0, 1500, 0),
    };
    for (const auto& cfg : cases) {
        const auto given = cfg.rb.kbps;
        SCOPED_TRACE(+given.cir_kbps);
        ASSERT_EQ(x86_pol_l2p(cfg, phys, at_3_ghz), OK_pushHW);
        const auto back = read_back(HVX_QOS_RATE_KBPS);
        const double slack = 1 + given.cir_kbps * 2e-4;
        EXPECT_EQ(back.rfc, cfg.rfc);
        EXPECT_NEAR(back.rb.kbps.cir_kbps, given.cir_kbps, slack);
        EXPECT_NEAR(back.rb.kbps.eir_kbps, cfg.rfc == HVX_QOS_1R3C ? given.cir_kbps : given.eir_kbps, slack);
        EXPECT_EQ(+back.rb.kbps.cb_bytes, +given.cb_bytes);
        EXPECT_EQ(+back.rb.kbps.eb_bytes, +given.eb_bytes);
    }
}

TEST_F(PolicerArithmetic, SaysWhyAConfigurationIsRefused) {
    const std::pair<log_qos_pol_cfg_params_st, const char*> cases[] = {
        {kbps(HVX_QOS_1R2C, 64, 0, 1500, 1500), "-- 1R2C.\nUnable to compute hw param. Error: 2\n"},
        {kbps(HVX_QOS_1R3C, 64, 64, 1500, 1500), "-- 1R.\n"},
        {kbps(HVX_QOS_1R3C, 64, 0, 0, 0), "-- 1R.\n"},
        {kbps(HVX_QOS_1R2C, 0, 0, 1500, 0), "-- 1R.\n"},
        {kbps(HVX_QOS_2R3C, 65, 64, 1500, 1500), "-- 2R.\n"},
        {kbps(HVX_QOS_2R3C, 64, 64, 1500, 0), "-- 2R.\n"},
        {kbps(4, 64, 0, 1500, 0), "RFC not supported\n"},
        {{.rate_type = 2}, "Illegal rate type\n"},
    };
    for (const auto& [cfg, why] : cases) {
        said.clear();
        EXPECT_EQ(x86_pol_l2p(cfg, phys, at_3_ghz), Not_OK) << why;
        EXPECT_THAT(said, HasSubstr(why));
    }
    log_qos_pol_cfg_params_st cfg{.rate_type = 2};
    EXPECT_EQ(x86_pol_p2l(phys, cfg, at_3_ghz), Not_OK);
}

TEST_F(PolicerArithmetic, DebugTypesSetTheBuckets) {
    constexpr i64 full = 0xffffff, usual = i64{1500} << 21;
    const std::tuple<log_qos_debug_type_en, i64, i64, bool> cases[] = {
        {HVX_QOS_DEBUG_OVERRIDE_VALUES, 5, 6, true}, {HVX_QOS_DEBUG_CONFORM, full, full, false},
        {HVX_QOS_DEBUG_EXCEED, -full, full, false},  {HVX_QOS_DEBUG_VIOLATE, -full, -full, false},
        {HVX_QOS_DEBUG_INVALID, usual, usual, true},
    };
    for (const auto& [type, current, extended, refills] : cases) {
        auto cfg = kbps(HVX_QOS_2R3C, 64, 64, 1500, 1500);
        cfg.debug = {type, 0, 5, 6};
        ASSERT_EQ(x86_pol_l2p(cfg, phys, at_3_ghz), OK_pushHW);
        EXPECT_EQ(phys.current_bucket, current) << type;
        EXPECT_EQ(phys.extended_bucket, extended) << type;
        EXPECT_EQ(phys.cir_tokens_per_period != 0, refills) << type;
    }
    EXPECT_EQ(said, "Illegal debug type 5\n");
}

TEST_F(PolicerArithmetic, RoundsOrLeavesTheValue) {
    const auto round = [](u64 numerator, u64 denominator, log_qos_round_type_en type) {
        u64 value = 99;
        const int rc = x86_qos_pol_round(numerator, denominator, value, type, at_3_ghz);
        EXPECT_EQ(rc, value == 99 ? 22 : 0);
        return value;
    };
    EXPECT_EQ(round(7, 2, HVX_QOS_ROUND_TO_CLOSEST), 4U);
    EXPECT_EQ(round(7, 3, HVX_QOS_ROUND_TO_UP), 3U);
    EXPECT_EQ(round(7, 2, HVX_QOS_ROUND_TO_DOWN), 3U);
    EXPECT_EQ(round(7, 0, HVX_QOS_ROUND_TO_DOWN), 99U);
    EXPECT_EQ(round(7, 2, HVX_QOS_ROUND_INVALID), 99U);
}

TEST(RedCurves, RiseAsParabolas) {
    std::array<red_curve_resp_type, RED_CURVE_SEGMENTS> curves{};
    x86_qos_red_curve_data_init(curves);
    const std::pair<int, int> points[] = {{0, 15}, {1, 143}, {3, 783}, {31, 63503}, {32, 15}, {1519, 64498}};
    for (const auto& [index, probability] : points) EXPECT_EQ(curves[index].start_prob, probability) << index;
}

}  // namespace
}  // namespace fwd
