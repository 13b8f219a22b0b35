/*
 * Checks that bounded_text, given 6 bytes, keeps five characters and a terminating zero, leaves
 * the bytes beyond alone and still counts all nine characters; without a buffer it just counts.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace fwd {
namespace {

TEST(BoundedText, CutsAtTheBufferButCountsEverything) {
    char buffer[9] = "xxxxxxxx";
    bounded_text text({buffer, 6});
    text.print("{}", 1234);
    EXPECT_FALSE(text.cut());
    text.append("abc");
    text.print("{}", 56);
    EXPECT_TRUE(text.cut());
    EXPECT_EQ(text.length(), 9);
    EXPECT_EQ(std::string(buffer, 8), std::string("1234a\0xx", 8));

    bounded_text nowhere({});
    nowhere.print("{}", "abc");
    EXPECT_EQ(nowhere.length(), 3);
}

}  // namespace
}  // namespace fwd
