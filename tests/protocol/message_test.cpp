/*
 * Pins down the byte layout of protocol messages and the bounds kept when they are written and
 * read. Writing goes through dpa_msg_t, whose header length grows with what is appended; reading
 * goes through dpa_msg_view, which yields less, nothing or zeros where the bytes run out.
 */
#include <memory>

#include <gmock/gmock.h>

#include "base/text.h"
#include "protocol/bodies.h"

namespace fwd {
namespace {

TEST(Message, LiesOnTheWireAsItsHeaderAndWhatWasAppended) {
    const auto tx = std::make_unique<dpa_msg_t>();
    // A fill other than zero, so that the last four bytes below show extend() clearing what it
    // adds.
    std::memset(tx->msg_data, 0xee, sizeof tx->msg_data);
    tx->hdr.msg_tag = 0x01020304;
    tx->put(DPA_ERROR, dpa_error_t{DPA_ERR_TREE_INSERT, 1});
    tx->extend(4);
    // The fourth word is the data length, 12: 8 bytes of error body and 4 of extension.
    EXPECT_EQ(hex_text(tx->bytes()),
              "abcd1234"
              "31000000"
              "04030201"
              "0c000000"
              "20000000"
              "01000000"
              "00000000");

    EXPECT_THAT(tx->extend(tx->room() + 1), testing::IsEmpty());
    tx->extend(tx->room());
    EXPECT_FALSE(tx->append(bytes_of(u8{1})));
    EXPECT_EQ(tx->hdr.msg_data_len, DPA_MAX_MSG_DATA_LEN);
}

TEST(Message, IsNeverReadBehindItsBody) {
    const u8 bytes[] = {7, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 'k', 'e', 'y', 0, 'r', 'e', 's', 't'};
    const dpa_msg_view whole{.data = bytes}, cut{.data = bytes_view(bytes, 18)},
        stub{.data = bytes_view(bytes, 4)};

    const auto entry = whole.body<dpa_variable_sized_entry_t>();
    EXPECT_EQ(hex_text(entry.key(whole)), "6b6579");
    EXPECT_EQ(hex_text(entry.result(whole)), "72657374");
    // The result starts at 16, after 12 bytes of body and the 3-byte key padded to 4, so 18 bytes
    // hold two of it.
    EXPECT_EQ(hex_text(entry.result(cut)), "7265");
    EXPECT_EQ((whole.item<dpa_variable_sized_entry_t, u32>(1)), 0x74736572u);
    EXPECT_EQ((cut.item<dpa_variable_sized_entry_t, u32>(1)), std::nullopt);
    EXPECT_EQ(stub.body<dpa_variable_sized_entry_t>().key_len, 0u);

    // Rounded up to 4 in 32 bits, this key length wraps to 0 and would put the result at 12,
    // inside the message.
    const dpa_variable_sized_entry_t wrapping{.key_len = 0xfffffffe, .result_len = 4};
    EXPECT_THAT(wrapping.result(whole), testing::IsEmpty());
}

TEST(Message, PutsTheFieldsOfTheIrregularBodiesWhereThePeerExpectsThem) {
    constexpr size_t header = sizeof(dpa_msg_hdr_t);
    EXPECT_EQ(header + offsetof(dpa_insert_sub_interface_t, bundle_ports), 34u);
    EXPECT_EQ(header + offsetof(dpa_insert_sub_interface_t, num_tags), 98u);
    EXPECT_EQ(header + offsetof(dpa_insert_sub_interface_t, tag_ranges), 106u);
    EXPECT_EQ(header + offsetof(dpa_insert_sub_interface_t, ifname), 142u);
    EXPECT_EQ(offsetof(dpa_port_t, speed), 16u);
    EXPECT_EQ(offsetof(dpa_dual_sub_stat_t, bytes), 12u);
}

TEST(Message, TagsCountWithinTheProcessNumber) {
    const u32 first = dpa_msg_generate_tag();
    // Holds only if no tag was made earlier in the process. The low half counts from 0 and at
    // 0x10000 wraps back to it, leaving the process number alone.
    EXPECT_EQ(first, u32(getpid()) << 16);
    for (u32 count = 1; count <= 0x10000; ++count) ASSERT_EQ(dpa_msg_generate_tag(), first + count % 0x10000);
}

}  // namespace
}  // namespace fwd
