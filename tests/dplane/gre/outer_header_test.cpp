// The outer IPv4 header's checksum, which the tunnel's own is brought up to date for.
#include "dplane/gre/outer_header.h"

#include <random>
#include <tuple>

#include <gmock/gmock.h>

namespace fwd {
namespace {

u16 one_word_at_a_time(u16 checksum, std::initializer_list<u32> words) {
    for (const u32 word : words) checksum = ipv4_incremental_checksum_long(checksum, 0, word);
    return checksum;
}

// To the last bit: also 0xffff, never 0, where the checksum comes to a multiple of 0xffff.
TEST(OuterChecksum, TakesTheWordsAtOnceAsOneAtATime) {
    const std::tuple<u16, u32, u32, u32> cases[] = {
        {0, 0, 0, 0},                            // nothing added to nothing
        {0xffff, 0xffffffff, 0xffffffff, 0xff},  // the most taken away
        {0x0002, 0x00010001, 0, 0},              // down to a multiple of 0xffff
        {0x0001, 0x00010001, 0, 0},              // and through it
        {0xfffe, 0x4500fffe, 0x12344000, 4},
    };
    for (const auto& [checksum, a, b, c] : cases)
        EXPECT_EQ(ipv4_checksum_with(checksum, a, b, c), one_word_at_a_time(checksum, {a, b, c}))
            << checksum << " " << a << " " << b << " " << c;

    std::mt19937 random(3);
    for (int round = 0; round < 200000; ++round) {
        const u16 checksum = random();
        const u32 a = random(), b = random() & 0xffff4000, c = round % 2 ? random() & 0xff : 0;
        ASSERT_EQ(ipv4_checksum_with(checksum, a, b, c), one_word_at_a_time(checksum, {a, b, c})) << round;
        ASSERT_EQ(ipv4_checksum_with(checksum, a, b), one_word_at_a_time(checksum, {a, b})) << round;
    }
}

// A tunnel's packets share the part of the sum that their header's constant words make, and each folds once.
TEST(OuterChecksum, TakesTheConstantWordsOnceForAllPackets) {
    std::mt19937 random(5);
    for (int round = 0; round < 200000; ++round) {
        const u16 checksum = round < 8 ? u16(round) : u16(random());
        const u8 tos = random(), protocol = round % 2 ? u8(random()) : 0;
        const u16 length = random(), id = random(), fragment = random() & 0x4000;
        ASSERT_EQ(gre_ipv4_checksum(gre_ipv4_checksum_base(checksum, protocol), tos, length, id, fragment),
                  ipv4_checksum_with(checksum, u32{ipv4_hdr_st::no_options} << 24 | u32{tos} << 16 | length,
                                     u32{id} << 16 | fragment, u32{protocol}))
            << round;
    }
}

}  // namespace
}  // namespace fwd
