/*
 * Holds the key hashes to literal values, using keys whose bytes count up from 1, so that a change
 * to any function covered here shows as a mismatch.
 */
#include "tables/key_hash.h"

#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace fwd {
namespace {

TEST(KeyHash, GivesTheValuesThatOtherProcessesCompute) {
    // The position in this list is the numeric value of the function type, so the order matters.
    const u32 expected[] = {0xffffffff, 0x7f65ff9f, 0xe66d9c97, 0xa5c47ba5, 0xe9708d6a,
                            0x38a4892b, 0x65ffd07a, 0x1c2d5fa6, 0x479bbb18, 0x960c6aa7,
                            0x32d0faea, 0x6d7a3b96, 0xe8abe93f, 0xffffffff};
    for (u32 number = 0; number < std::size(expected); ++number) {
        const hash_func_type_en type{number};
        std::vector<u8> key(hash_key_length(type));  // exact, so that a sanitizer sees a read past it
        std::iota(key.begin(), key.end(), 1);
        EXPECT_EQ(generic_hash_func(type, key.data()), expected[number]) << number;
    }
    EXPECT_EQ(hash_3_tuple(1, 2, 3), 0x31dd0ffeU);
}

TEST(KeyHash, CollapsesAnIpv6Address) {
    ipv6_addr_t address;
    std::iota(address.begin(), address.end(), 1);
    EXPECT_EQ(bob_hash(address), 0x29fb5548U);
}

}  // namespace
}  // namespace fwd
