/*
 * Sets fields of small records and compares the bytes, or the values read back through other
 * fields. A field is a place given by byte offset, first bit and width, and sample_st lays several
 * over the same bytes, so what one writes another must read. Later tests build a whole word apart
 * from its record and copy fields between two layouts.
 */
#include "base/record.h"

#include <gmock/gmock.h>

namespace fwd {
namespace {

using testing::ElementsAre;

enum class kind_e : u8 { none, five = 5 };

struct label_st : record<label_st, 3> {
    FIELD(label, 0, 4, 20);
};

struct sample_st : record<sample_st, 16> {
    FIELD(flag, 0, 14, 1);
    FIELD_AS(kind_e, kind, 0, 0, 3);
    FIELD_BE(port, 2, 0, 16);
    FIELD_BE(vlan, 2, 0, 12);
    // The big-endian bytes 12 34 aa make 0x1234aa, and skipping the low four bits leaves 0x1234a.
    FIELD_BE(flow, 2, 4, 20);
    BYTES(pair, 4, 2);
    NESTED(label_st, top, 6);
    ARRAY_OF(label_st, labels, 6, 2);
    // Elements of three bits lie end to end from bit 4 of byte 9, so offsets[1] starts at bit 7
    // and a 7 there straddles two bytes, as 0x80 and 0x03.
    ARRAY(offsets, 9, 4, 3, 4);
    ARRAY(words, 0, 0, 16, 2, 32);
    // The low part comes first: 0x9ef puts 0xef in byte 12 and the 9 in the upper half of byte 11.
    SPLIT(vrf, (12, 0, 8), (11, 4, 4));
    struct view {
        FIELD(last, 13, 0, 24);
    };
};
using sample_f = sample_st;

struct other_st : record<other_st, 8> {
    FIELD(flag, 7, 0, 1);
    FIELD(port, 0, 0, 16);
};

TEST(Record, EveryKindOfFieldLandsOnItsOwnBytes) {
    sample_st sample{};
    sample.set(sample_f::flag, true).set(sample_f::kind, kind_e::five).set(sample_f::port, 0x1234);
    sample.set(sample_f::pair, {0xaa, 0xbb}).set(sample_f::top / label_st::label, 0xabcde);
    sample.set(sample_f::offsets[1], 7).set(sample_f::vrf, 0x9ef).set(sample_f::view::last, 0x010203);

    EXPECT_THAT(sample.bytes, ElementsAre(0x05, 0x40, 0x12, 0x34, 0xaa, 0xbb, 0xe0, 0xcd, 0xab, 0x80, 0x03,
                                          0x90, 0xef, 3, 2, 1));
    EXPECT_EQ(sample[sample_f::kind], kind_e::five);
    EXPECT_EQ(sample[sample_f::vlan], 0x234);
    EXPECT_EQ(sample[sample_f::flow], 0x1234a);
    EXPECT_EQ(sample[sample_f::labels[0]][label_st::label], 0xabcde);
    EXPECT_EQ(sample[sample_f::offsets[1]], 7);
    EXPECT_EQ(sample[sample_f::words[1]], 0xbbaa);
    EXPECT_EQ(sample[sample_f::vrf], 0x9ef);
    EXPECT_EQ(sample[sample_f::view::last], 0x010203);
}

TEST(Record, AValueTooWideOrAnIndexTooHighTouchesNoNeighbour) {
    sample_st sample{};
    sample.set(sample_f::flag, 0xfe).set(sample_f::vlan, 0xf000).set(sample_f::offsets[0], 8);
    sample.set(sample_f::offsets[4], 7).set(sample_f::labels[2], label_st{{0xff, 0xff, 0xff}});
    EXPECT_EQ(sample, sample_st{});

    // A third label would begin at byte 12, which vrf fills here, so reading zeros shows that the
    // index is checked on reads too.
    sample.set(sample_f::vrf, 0xfff);
    EXPECT_EQ(sample[sample_f::labels[2]], label_st{});
}

TEST(Record, AWordOfFieldsLandsAsTheFieldsSetOneByOne) {
    sample_st by_fields{}, by_word{};
    by_fields.set(sample_f::pair, {0xaa, 0xbb}).set(sample_f::top, label_st{{1, 2, 3}});
    by_fields.set(sample_f::vrf, 0x0ef);  // its high bits lie in the word, which no field sets there
    by_word.set(sample_f::vrf, 0x9ef);
    record_word<sample_st, 4>{}
        .set(sample_f::pair, {0xaa, 0xbb})
        .set(sample_f::top, label_st{{1, 2, 3}})
        .store_in(by_word);
    EXPECT_EQ(by_word, by_fields);

    other_st flags{};
    record_word<other_st, 0>{}.set(other_st::port, 0x1234).set(other_st::flag, 0xfe).store_in(flags);
    EXPECT_EQ(flags, other_st{}.set(other_st::port, 0x1234).set(other_st::flag, 0xfe));
    // A store replaces the word instead of merging into it: the port stored before must be gone.
    record_word<other_st, 0>{}.set(other_st::flag, 0xff).store_in(flags);
    EXPECT_EQ(flags, other_st{}.set(other_st::flag, 1));
}

TEST(Record, CopiesFieldsByNameAndZeroExtendsShortBytes) {
    const auto other = other_st::from_bytes(std::array<u8, 2>{0x34, 0x12});
    sample_st sample{};
    sample.set(sample_f::flag, 1).copy(other, sample_f::flag, sample_f::port);
    EXPECT_EQ(sample[sample_f::flag], 0);
    EXPECT_EQ(sample[sample_f::port], 0x1234);
}

}  // namespace
}  // namespace fwd
