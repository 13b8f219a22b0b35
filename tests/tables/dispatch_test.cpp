// The translation frame, the tables without forwarding state, and the way back.
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tables/bfd/logical.h"
#include "tables/catalogue.h"
#include "tables/key_hash.h"
#include "tables/mapping.h"
#include "tables/policer/convert.h"
#include "tables/translate/reverse.h"
#include "tables/translate/translate.h"

namespace fwd {
namespace {

using buffer = std::vector<u8>;

// Zeros, but for the runs of bytes at the given offsets.
buffer image(size_t size, const std::map<size_t, buffer>& runs = {}) {
    buffer bytes(size);
    // A run that does not fit makes at() throw, so a wrong offset in a test's table cannot write
    // outside the buffer.
    for (const auto& [offset, run] : runs)
        for (size_t i = 0; i < run.size(); ++i) bytes.at(offset + i) = run[i];
    return bytes;
}

// Each byte holds its own offset, so that a result shows where each of its bytes came from.
buffer numbered(size_t size, const std::map<size_t, u8>& except = {}) {
    buffer bytes(size);
    // The offset is narrowed to a byte and so wraps to 0 at 256.
    for (size_t i = 0; i < size; ++i) bytes[i] = except.contains(i) ? except.at(i) : i;
    return bytes;
}

buffer translated(u32 number, const buffer& logical) {
    // The 0xee filling makes a byte that the translator leaves unwritten differ from an expected
    // zero.
    buffer entry(catalogue[number].result_size, 0xee);
    EXPECT_EQ(hvx_l2p_result_xlate(number, logical, entry), OK_pushHW);
    return entry;
}

buffer read_back(u32 number, u32 index, const buffer& entry) {
    buffer logical(catalogue[number].logical_result_size, 0xee);
    EXPECT_EQ(hvx_p2l_result_xlate(number, index, entry, logical), OK_pushHW);
    return logical;
}

TEST(Dispatch, RefusesWithoutWriting) {
    // All calls below share one output buffer, which is compared once at the end, so a write by a
    // single one of them fails the test.
    const buffer source(320, 1), untouched(max_hash_entry_bytes, 0xee);
    buffer out = untouched;
    for (const u32 number : {19U, 21U, 94U, 101U, 128U, 129U, 130U, 133U, 139U, 154U, 65535U, ~0U}) {
        EXPECT_EQ(hvx_l2p_key_xlate(number, source, out), Not_OK) << number;
        EXPECT_EQ(hvx_l2p_result_xlate(number, source, out), Not_OK) << number;
        EXPECT_EQ(hvx_p2l_result_xlate(number, 0, source, out), Not_OK) << number;
    }
    for (const u32 number : {11U, 13U, 17U, 30U, 149U, 152U, ~0U})
        EXPECT_EQ(hvx_l2p_hash_xlate(number, source, source, out), Not_OK) << number;
    EXPECT_EQ(hvx_l2p_key_xlate(ACL_STR, source, out), Not_OK);
    // The entry takes 32 bytes, and a buffer one byte shorter must be refused before anything is
    // written.
    EXPECT_EQ(hvx_l2p_result_xlate(GLOBAL_CFG_STR, source, bytes_span(out).first(31)), Not_OK);
    EXPECT_EQ(hvx_p2l_result_xlate(BD_LEARN_COUNT_STR, 0, source, out), Not_OK) << "it needs 180 bytes";
    // This table is the exception: its result translation succeeds and still writes nothing.
    EXPECT_EQ(hvx_l2p_result_xlate(DYN_STATS_STR, source, out), OK_pushHW);
    EXPECT_EQ(out, untouched);
}

TEST(Dispatch, ExtendsAShortRecordWithZeros) {
    const buffer message = numbered(32);
    buffer entry(32, 0xee);
    // The view ends after three bytes, but the memory behind it goes on with 3, 4, 5. Reading past
    // the view would therefore put those values into the entry where zeros are expected.
    ASSERT_EQ(hvx_l2p_result_xlate(INDEX_Q_STR, bytes_view(message).first(3), entry), OK_pushHW);
    EXPECT_EQ(entry, image(32, {{1, {1, 2}}}));
}

TEST(Dispatch, AsksTheCallbackForAHandlesIndex) {
    const handle_resolver doubling{[](void*, str_numbers_en number, const hvx_lptr_t& handle, u64* index) {
        EXPECT_EQ(number, DYN_STATS_STR);
        *index = 2 * handle[hvx_lptr_t::index];
        // The return value is not treated as a failure: the call below still has to give OK_pushHW
        // and the index 2 * 21 = 42.
        return -1;
    }};
    u32 index = 0;
    EXPECT_EQ(hvx_l2p_key_xlate(DYN_STATS_STR, buffer{21}, writable_bytes_of(index), doubling), OK_pushHW);
    EXPECT_EQ(index, 42U);
}

TEST(Dispatch, AHostBucketReplacesItsIdAndKey) {
    buffer entry(16, 0xee);
    // Elsewhere a hash entry starts with the table's id, followed by the key. Here all 16 bytes
    // must come from the result, so neither the id nor any of the nines may remain.
    ASSERT_EQ(hvx_l2p_hash_xlate(HASH_HOST_DYN_BUCKET_STR, buffer(4, 9), numbered(16), entry), OK_pushHW);
    EXPECT_EQ(entry, numbered(16));
}

// Buffers are exact, so that a sanitizer sees any access beyond them.
TEST(Dispatch, EveryMappedTableTranslatesAndSurvivesAnyRecord) {
    // The fixed seed gives the same records on each run, so a failure can be repeated.
    std::mt19937 random(1);
    const auto noise = [&](size_t size, int round) {
        buffer bytes(size);
        // Most rounds are sparse and plausible, or they would never get past a translator's first check.
        constexpr u8 plausible[] = {1, 2, 3, BFD_PD_SH_IPV4_ECHO};
        // One round in four is fully random. In the others a byte is zero five times out of six,
        // and otherwise one of the plausible values.
        for (u8& byte : bytes) byte = round % 4 == 1 ? random() : random() % 6 ? 0 : plausible[random() % 4];
        return bytes;
    };
    for (const table_row& row : catalogue) {
        const u32 number = row.struct_number;
        if (hvy_tid_of(number) == HVY_TID_MAX || row.struct_type == PLU) continue;
        int keys = 0, results = 0;
        for (int round = 0; round < 800; ++round) {
            const buffer key = noise(row.logical_key_size, round);
            buffer result = noise(row.logical_result_size, round);
            // The first round offers a result of zeros, a record that noise would hardly ever
            // produce for a long one.
            if (round == 0) result = image(result.size());
            buffer entry(row.result_size), hash_entry(row.entry_size), physical_key(max_hash_entry_bytes);
            keys += hvx_l2p_key_xlate(number, key, physical_key) != Not_OK;
            results += hvx_l2p_result_xlate(number, result, entry) != Not_OK;
            // An accepted hash entry must hold the id in byte 0 and then the same key bytes that
            // hvx_l2p_key_xlate() gave for this key, so the two paths cannot drift apart.
            if (hvx_l2p_hash_xlate(number, key, result, hash_entry) == OK_pushHW) {
                ASSERT_EQ(hash_entry[0], row.hash.id) << row.name;
                // The unused flow table's result begins on the last byte of its key.
                const u32 length = hash_key_length(row.hash.hash_fn_type) - (number == FLOW_QOS_HASH_STR);
                ASSERT_TRUE(std::equal(&hash_entry[1], &hash_entry[1] + length, physical_key.begin()))
                    << row.name;
            }
            // The outcome is ignored, since noise may rightly be refused; what counts is that
            // reading it back stays inside its buffers.
            hvx_p2l_result_xlate(number, round % 16, noise(row.result_size, round), result);
        }
        // TCAM tables must refuse each key here, while every other table tested must accept at
        // least one of its 800. Without these two checks a table that refuses everything would
        // pass unnoticed.
        EXPECT_EQ(keys != 0, row.struct_type != TCAM) << row.name;
        EXPECT_NE(results, 0) << row.name;
    }
}

TEST(GlobalEntries, EachTypeFillsItsView) {
    const struct {
        u8 type, byte_4;
        std::map<size_t, buffer> entry;
    } cases[] = {
        {0, 4, {{0, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 0, 16, 17, 18, 19}}}},
        {1, 4, {{3, {0x80, 6, 7, 4, 5}}}},
        {5, 4, {}},
        {6, 0x01, {}},
        {6, 0x09, {{0, {5, 6, 9, 0x80}}}},
        {6, 0x0a, {{0, {5, 6, 9, 0x20}}}},
        {7, 1, {{0, {5, 6, 13, 0x80, 0, 0, 9, 10}}}},
        {8, 4, {{0, {8, 9, 4, 5}}}},
        {10, 4, {{0, {4, 5, 6, 7}}}},
        {11, 4, {{0, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}}}},
        {12, 3, {{0, {6, 7, 0, 0xc0, 8, 9, 10, 11, 14, 15, 12, 13, 18, 19, 16, 17}}}},
        {13, 4, {}},
    };
    // Bytes 0 to 4 are set by the case and the rest hold their offsets, so type 8 giving 8, 9, 4,
    // 5 means that logical bytes 8 and 9 come before 4 and 5. An empty map expects success with an
    // entry of zeros.
    for (const auto& [type, byte_4, entry] : cases)
        EXPECT_EQ(translated(GLOBAL_CFG_STR, numbered(164, {{0, type}, {1, 0}, {2, 0}, {3, 0}, {4, byte_4}})),
                  image(32, entry))
            << +type;
    EXPECT_EQ(translated(GLOBAL_CFG_STR, {2, 0, 0, 0, 0, 0, 0, 0x40}), image(32, {{0, {5}}}));
    EXPECT_EQ(translated(GLOBAL_CFG_COP_REG_STR, numbered(39, {{0, 0x40}, {4, 0x06}, {5, 0x0a}})),
              (buffer{13, 14, 15, 16, 0xc0, 0x13, 17, 18}));
}

TEST(ReadBack, ResultsTakeTheirFieldsFromTheEntry) {
    // For GLOBAL_CFG_STR the index becomes the type in the record's first byte and selects the
    // view. Index 7 undoes the type 7 case above: entry bytes 0 and 1 return to logical 5 and 6,
    // byte 2 to 13, bytes 6 and 7 to 9 and 10, and the 0x80 in byte 3 to a 1 in byte 4. WRED_STR
    // instead spreads the index 0x10203 over its first three bytes, low byte first.
    const struct {
        u32 number, index;
        std::map<size_t, u8> entry;  // but for these, numbered
        std::map<size_t, buffer> logical;
    } cases[] = {
        {WRED_STR, 0x10203, {{11, 4}}, {{0, {3, 2, 1, 10, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7}}}},
        {WRED_CURVE_STR, 0, {}, {{1, {1}}}},
        {STATS_STATIC_STR, 0, {}, {{0, {4, 5, 6, 7, 0, 1, 2, 3}}}},
        {LPTS_KEY_SEL_STR, 0, {}, {{8, numbered(12)}}},
        {XID_LEARN_COUNT_STR, 0, {}, {{0, numbered(4)}}},
        {BD_LEARN_COUNT_STR, 0, {}, {{116, numbered(4)}}},
        {HWBFD_ASYNC_SESSION_STR, 0, {}, {{52, {80, 81, 82, 83, 48, 49, 50, 51}}}},
        {GLOBAL_CFG_STR, 0, {}, {{4, numbered(10)}, {16, {12, 13, 14, 15}}}},
        {GLOBAL_CFG_STR, 6, {{3, 0x60}}, {{0, {6, 0, 0, 0, 0x06, 0, 1, 0, 0, 2}}}},
        {GLOBAL_CFG_STR, 7, {{3, 0x80}}, {{0, {7, 0, 0, 0, 1, 0, 1, 0, 0, 6, 7, 0, 0, 2}}}},
        {GLOBAL_CFG_STR, 11, {}, {{0, {11}}}},
        {L2_MBX_NP_TO_HOST_STR,
         0,
         {{3, 0x90}},
         {{0, {0x0a}},
          {4, {4, 5, 6, 0, 8, 9, 10, 11, 14, 15}},
          {16, {16, 17, 18, 19, 13, 12}},
          {24, {20, 21, 22, 23, 26, 27}}}},
        {L2_MBX_HOST_TO_NP_STR,
         0,
         {{3, 0}, {20, 0x41}},
         {{0, {2, 0, 0, 0, 26, 27, 1, 0, 24, 25, 28, 29, 30, 31}}, {20, {8, 9, 10, 11}}}},
        {L2_MBX_HOST_TO_NP_STR,
         0,
         {{3, 2}, {20, 0x80}},
         {{0, {1, 0, 0, 0, 26, 27, 0, 0, 24, 25, 28, 29, 30, 31}}, {16, {0x80}}, {28, {10, 11}}}},
        {L2_SMAC_STR,
         0,
         {{0, 0x70}, {1, 0}, {2, 0x80}, {3, 0xc0}, {13, 0x11}, {14, 0}, {15, 0}},
         {{0, {0x50, 0, 0x40, 0xe0, 8, 9, 10, 11}},
          {16, {5, 0, 0, 0, 6}},
          {88, {1, 0, 0, 0, 1}},
          {106, {4}}}},
        {FLOW_QOS_HASH_STR, 0, {{3, 2}}, {{0, {1, 7, 0, 1, 2, 0, 6}}}},
    };
    for (const auto& [number, index, entry, logical] : cases)
        EXPECT_EQ(read_back(number, index, numbered(catalogue[number].result_size, entry)),
                  image(catalogue[number].logical_result_size, logical))
            << catalogue[number].name << " " << index;
}

TEST(ReadBack, KeysTakeTheirFieldsFromTheEntry) {
    // In the two FLOW_QOS_HASH_STR cases byte 22 decides the form of the key: 0x80 gives 1 in the
    // first logical byte and reorders the fields, 0x40 gives 2 and keeps bytes 4 to 21 in
    // sequence.
    const std::tuple<u32, buffer, buffer> cases[] = {
        {WRED_STR, {1, 2, 3, 4}, {1, 2}},
        {L2_SMAC_STR, numbered(9, {{2, 0xc1}}), {1, 0, 0, 0, 0, 1, 1, 0, 3, 4, 5, 6, 7, 8, 0, 0}},
        {FLOW_QOS_HASH_STR, numbered(24, {{22, 0x80}}), {1,  2,  3,  0,  1,  4, 5, 16, 17, 18, 19, 12,
                                                         13, 14, 15, 10, 11, 8, 9, 7,  0,  0,  0}},
        {FLOW_QOS_HASH_STR, numbered(24, {{22, 0x40}}), {2,  2,  3,  0,  1,  4,  5,  6,  7,  8,  9, 10,
                                                         11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
    };
    for (const auto& [number, physical, expected] : cases) {
        buffer logical(expected.size(), 0xee);
        EXPECT_EQ(hvx_p2l_key_xlate(number, physical, logical), OK_pushHW);
        EXPECT_EQ(logical, expected) << catalogue[number].name;
    }
}

TEST(ReadBack, APolicerComesInTheUnitsAskedFor) {
    policer_read_response_type_st policer;
    ASSERT_EQ(x86_pol_l2p({.rb = {.pps = {1000, 0, 200, 0}}, .rate_type = HVX_QOS_RATE_PPS}, policer),
              OK_pushHW);
    // The policer is stored once, with a burst of 200 packets. Read in kbps it gives 51200 bytes,
    // that is 200 * 256, so a packet counts as 256 bytes.
    for (const auto& [units, burst] : {std::pair{HVX_QOS_RATE_KBPS, 51200U}, {HVX_QOS_RATE_PPS, 200U}}) {
        // The output record is also an input: its rate_type must be set before the call, as it
        // names the units wanted.
        log_qos_pol_cfg_params_st cfg{.rate_type = u8(units)};
        EXPECT_EQ(hvx_p2l_result_xlate(DYN_POLICER_STR, 0, bytes_of(policer), writable_bytes_of(cfg)),
                  OK_pushHW);
        // The plus turns the field into a plain value, so that EXPECT_EQ binds no reference to the
        // field itself.
        EXPECT_EQ(+cfg.rb.kbps.cb_bytes, burst);
    }
}

}  // namespace
}  // namespace fwd
