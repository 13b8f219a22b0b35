/*
 * Checks the quick decoding of IPv4, IPv6 and MPLS headers against the decode in full, which
 * serves as the reference. The tests start from a packet known to be clean, change some of its
 * bytes, and hand the same 64 bytes and the same length to both ways, which must return equal
 * keys. For IPv4 the clean test is also run by itself and on four headers at a time. Tables of
 * named cases hold the known edges, and random changes from a fixed seed reach combinations that
 * the tables do not list. Packets are built anew for each case, so no change carries over to the
 * next.
 */
#include "npu/decode.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "host/format.h"
#include "wire/checksum.h"

namespace fwd {
namespace {

// 198.19.0.1 to 198.18.3.7, UDP, TTL 64, 50 bytes long: what most traffic looks like.
std::array<u8, 64> clean_header() {
    std::array<u8, 64> bytes{0x45, 0, 0, 50, 0, 0, 0, 0, 64, 17, 0, 0, 198, 19, 0, 1, 198, 18, 3, 7};
    // The checksum field is still zero here, as the sum over the 20 bytes needs. The result is
    // 0xEB8D, stored high byte first: 0xEB at 10 and 0x8D at 11.
    const u16 checksum = internet_checksum({bytes.data(), 20});
    bytes[10] = checksum >> 8;
    bytes[11] = checksum & 0xff;
    return bytes;
}

// The length is that of the frame, passed apart from the array, which has 64 bytes whatever the
// header claims.
decode_key decoded(const std::array<u8, 64>& bytes, u32 length) { return detail::decode_ipv4(bytes, length); }
decode_key in_full(const std::array<u8, 64>& bytes, u32 length) {
    return detail::decode_ipv4_in_full(header_at<ipv4_hdr_st>(bytes.data()), bytes, length);
}

// Whether four headers at once, this one in each lane among clean ones, come to what it comes to alone.
bool four_at_once_agree(const std::array<u8, 64>& header, u32 length) {
    const std::array<u8, 64> clean = clean_header();
    const bool alone = detail::is_clean_ipv4(header_at<ipv4_hdr_st>(header.data()), length);
    // The other three lanes hold a clean header, so the answer for the four turns on this lane.
    // Trying each lane in turn shows up a test that mixes lanes or leaves one out.
    for (size_t lane = 0; lane < 4; ++lane) {
        const u8* at[4] = {clean.data(), clean.data(), clean.data(), clean.data()};
        at[lane] = header.data();
        // _mm_load_si128 needs an address aligned to 16 bytes. A length of 50 is what the clean
        // header itself states, so the filler lanes fit their frames exactly.
        alignas(16) u32 lengths[4] = {50, 50, 50, 50};
        lengths[lane] = length;
        const detail::four_ipv4_headers four(at[0], at[1], at[2], at[3]);
        if (four.clean(_mm_load_si128(reinterpret_cast<const __m128i*>(lengths))) != alone) return false;
    }
    return true;
}

TEST(Decode, ACleanHeaderIsFoundCleanWithoutBeingDecodedInFull) {
    EXPECT_EQ(decoded(clean_header(), 50), detail::clean_ipv4_key);
    EXPECT_EQ(in_full(clean_header(), 50), detail::clean_ipv4_key);
}

// Each field that a finding reads, changed alone and then together with others at random, from a clean
// header: whichever way a header is decoded, it has the same key.
TEST(Decode, EveryHeaderHasTheKeyThatItsDecodeInFullGives) {
    // Name, offset and new value of a single byte. Lengths are judged against a frame of 50: a
    // total length of 51 runs past it, and one of 23 leaves 3 bytes behind the 20 of the header.
    const std::tuple<const char*, size_t, u8> single[] = {
        {"options", 0, 0x46},
        {"version 6", 0, 0x65},
        {"no length", 0, 0x40},
        {"more fragments", 6, 0x20},
        {"an offset", 7, 0x01},
        {"don't fragment", 6, 0x40},
        {"TTL 1", 8, 1},
        {"TTL 0", 8, 0},
        {"GRE", 9, IP_PROTO_GRE},
        {"IGMP", 9, IP_PROTO_IGMP},
        {"longer than the frame", 3, 51},
        {"too short a payload", 3, 23},
        {"a bad checksum", 11, 0},
        {"from 0.0.0.0", 12, 0},
        {"from loopback", 12, 127},
        {"from a group", 12, 224},
        {"to a group", 16, 239},
        {"to 0.0.0.0", 16, 0},
    };
    for (const auto& [name, at, value] : single) {
        std::array<u8, 64> bytes = clean_header();
        bytes[at] = value;
        if (std::string_view(name) == "to 0.0.0.0") std::fill_n(&bytes[16], 4, 0);
        EXPECT_EQ(decoded(bytes, 50), in_full(bytes, 50)) << name;
        // The checksum is left as it was, so it no longer fits the changed header. That is why
        // "don't fragment" belongs here, although the same flag is clean in the next test, where
        // the checksum is computed again.
        EXPECT_NE(decoded(bytes, 50), detail::clean_ipv4_key) << name;
    }

    // The fixed seed repeats the same sequence from run to run, so a failing round can be reached
    // again.
    std::mt19937 random(7);
    for (int round = 0; round < 200'000; ++round) {
        std::array<u8, 64> bytes = clean_header();
        // The number of changes, 1 to 3, is drawn once, before the loop counts it down. Two
        // changes may fall on the same byte.
        for (int change = std::uniform_int_distribution(1, 3)(random); change; --change) {
            u8& byte = bytes[random() % 24];  // the header and a little beyond
            // Half of the changes replace the byte and half flip one bit of it, which keeps the
            // header close to clean. The shift binds tighter than the xor, so a draw of 5 flips
            // 0x20.
            byte = random() % 2 ? u8(random()) : u8(byte ^ 1u << random() % 8);
        }
        // From 20 to 64: at least an IPv4 header without options and at most the size of the
        // array, so a decoder that keeps to the length stays inside the bytes.
        const u32 length = 20 + random() % 45;
        ASSERT_EQ(decoded(bytes, length), in_full(bytes, length))
            << format_hex_bytes(bytes) << " of " << length;
        ASSERT_TRUE(four_at_once_agree(bytes, length)) << format_hex_bytes(bytes) << " of " << length;
    }
}

// The findings that the clean test reads a byte at a time, each at the edges of what it refuses, with the
// checksum made right again, so that the one finding decides.
TEST(Decode, EachFindingAloneDecidesWhetherAHeaderIsClean) {
    // The bytes overwrite the clean header from the offset on. There can be several, since some
    // findings depend on a whole address or on both addresses.
    struct change {
        const char* name;
        size_t at;
        std::vector<u8> bytes;
        bool clean;
    };
    // Refused values stand beside their nearest accepted neighbours: TTL 1 and 2, source 223 and
    // 224, total length 23 and 24. The fragment offset spans two bytes, so its bits are tried on
    // both sides of the split, 256 in byte 6 and 128 in byte 7. Source and destination follow
    // different rules: loopback and broadcast are refused as a source but accepted as a
    // destination.
    const change changes[] = {
        {"TTL 0", 8, {0}, false},
        {"TTL 1", 8, {1}, false},
        {"TTL 2", 8, {2}, true},
        {"TTL 255", 8, {255}, true},
        {"IGMP", 9, {IP_PROTO_IGMP}, false},
        {"GRE", 9, {IP_PROTO_GRE}, false},
        {"protocol 1", 9, {1}, true},
        {"protocol 3", 9, {3}, true},
        {"protocol 46", 9, {46}, true},
        {"protocol 48", 9, {48}, true},
        {"more fragments", 6, {0x20}, false},
        {"the offset's highest bit", 6, {0x10}, false},
        {"the offset's 256", 6, {0x01}, false},
        {"the offset's 128", 7, {0x80}, false},
        {"don't fragment", 6, {0x40}, true},
        {"the reserved flag", 6, {0x80}, true},
        {"the identification", 4, {0xff, 0xff}, true},
        {"from 126", 12, {126}, true},
        {"from loopback", 12, {127}, false},
        {"from 128", 12, {128}, true},
        {"from 223", 12, {223}, true},
        {"from the first group", 12, {224}, false},
        {"from the last group", 12, {239}, false},
        {"from 240", 12, {240}, true},
        {"from broadcast", 12, {255, 255, 255, 255}, false},
        {"from 255.255.255.254", 12, {255, 255, 255, 254}, true},
        {"from 0.0.0.0", 12, {0, 0, 0, 0}, false},
        {"from 0.0.0.1", 12, {0, 0, 0, 1}, true},
        {"from a host without an address", 12, {0, 0, 0, 0, 255, 255, 255, 255}, false},
        {"to loopback", 16, {127}, true},
        {"to 223", 16, {223}, true},
        {"to the first group", 16, {224}, false},
        {"to the last group", 16, {239}, false},
        {"to 240", 16, {240}, true},
        {"to broadcast", 16, {255, 255, 255, 255}, true},
        {"to 0.0.0.0", 16, {0, 0, 0, 0}, false},
        {"to 0.0.0.1", 16, {0, 0, 0, 1}, true},
        {"24 bytes long", 2, {0, 24}, true},
        {"23 bytes long", 2, {0, 23}, false},
        {"as long as the frame", 2, {0, 50}, true},
        {"longer than the frame", 2, {0, 51}, false},
    };
    for (const auto& [name, at, bytes, clean] : changes) {
        std::array<u8, 64> header = clean_header();
        std::copy(bytes.begin(), bytes.end(), &header[at]);
        // The old checksum must be out of the field before the sum is taken, or it would be
        // counted in. With TTL 1, for example, the new checksum is 0x2A8E instead of 0xEB8D.
        header[10] = header[11] = 0;
        const u16 checksum = internet_checksum({header.data(), 20});
        header[10] = checksum >> 8;
        header[11] = checksum & 0xff;
        EXPECT_EQ(detail::is_clean_ipv4(header_at<ipv4_hdr_st>(header.data()), 50), clean) << name;
        // Comparing the two decodes with each other would not notice an error that they share, so
        // the expected answer from the table is held against the decode in full as well.
        EXPECT_EQ(in_full(header, 50) == detail::clean_ipv4_key, clean) << name;
        EXPECT_EQ(decoded(header, 50), in_full(header, 50)) << name;
        EXPECT_TRUE(four_at_once_agree(header, 50)) << name;
    }
}

// 2001:db8::1 to 2001:db8:1::2, UDP, hop limit 64, 10 bytes of payload.
std::array<u8, 64> clean_ipv6_header() {
    // The payload length of 10 and the fixed header of 40 make the 50 bytes that the tests pass as
    // the frame's length. IPv6 has no header checksum, so nothing needs computing after a change.
    std::array<u8, 64> bytes{0x60, 0, 0, 0, 0, 10, IP_PROTO_UDP, 64};
    const u8 source[] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const u8 destination[] = {0x20, 0x01, 0x0d, 0xb8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    std::ranges::copy(source, &bytes[8]);
    std::ranges::copy(destination, &bytes[24]);
    return bytes;
}

decode_key decoded_v6(const std::array<u8, 64>& bytes, u32 length) {
    return detail::decode_ipv6(bytes, length);
}
decode_key in_full_v6(const std::array<u8, 64>& bytes, u32 length) {
    return detail::decode_ipv6_in_full(header_at<ipv6_hdr_st>(bytes.data()), length);
}

TEST(Decode, AnIPv6HeaderHasTheKeyThatItsDecodeInFullGives) {
    // Unlike the IPv4 key, the key of a clean IPv6 header also tells the next header, here the bit
    // for UDP beside the clean ones.
    EXPECT_EQ(decoded_v6(clean_ipv6_header(), 50),
              detail::clean_ipv6_key | key_bits(baf_f::v6::nxthdr_is_udp));

    const std::tuple<const char*, size_t, u8> single[] = {
        {"version 4", 0, 0x40},           {"no payload", 5, 0},
        {"longer than the frame", 5, 11}, {"hop limit 1", 7, 1},
        {"GRE", 6, IP_PROTO_GRE},         {"TCP", 6, IP_PROTO_TCP},
        {"ICMP", 6, IP_PROTO_ICMPV6},     {"IPv4 inside", 6, IP_PROTO_IPV4},
        {"from a link", 8, 0xfe},         {"to a group", 24, 0xff},
        {"from a group", 8, 0xff},        {"to ::1", 24, 0},
    };
    // Agreement is the whole claim here; whether a changed header still counts as clean is not
    // asserted.
    for (const auto& [name, at, value] : single) {
        std::array<u8, 64> bytes = clean_ipv6_header();
        bytes[at] = value;
        // Link-local addresses begin with fe80::/10. The first byte alone would leave fe01, which
        // is outside that range.
        if (at == 8 && value == 0xfe) bytes[9] = 0x80;
        // For ::1 the first 15 bytes of the destination are cleared and the last, which was 2,
        // becomes 1.
        if (at == 24 && value == 0) std::fill_n(&bytes[24], 15, 0), bytes[39] = 1;
        EXPECT_EQ(decoded_v6(bytes, 50), in_full_v6(bytes, 50)) << name;
    }

    std::mt19937 random(11);
    for (int round = 0; round < 200'000; ++round) {
        std::array<u8, 64> bytes = clean_ipv6_header();
        for (int change = std::uniform_int_distribution(1, 3)(random); change; --change) {
            u8& byte = bytes[random() % 44];  // the header and a little beyond
            byte = random() % 2 ? u8(random()) : u8(byte ^ 1u << random() % 8);
        }
        // From 40, the fixed IPv6 header, to the 64 bytes of the array.
        const u32 length = 40 + random() % 25;
        ASSERT_EQ(decoded_v6(bytes, length), in_full_v6(bytes, length))
            << format_hex_bytes(bytes) << " of " << length;
    }
}

// A stack of labels, each given as label, TTL and bottom; the IPv4 header behind them.
std::array<u8, 64> label_stack_of(std::initializer_list<std::tuple<u32, u8, bool>> labels) {
    // The labels must fit into the 64 bytes. The copy of the IPv4 packet is cut by the room they
    // take, which loses nothing but zeros for the short stacks used here.
    std::array<u8, 64> bytes{};
    size_t at = 0;
    for (const auto& [label, ttl, bottom] : labels) {
        header_at<mpls_hdr_st>(&bytes[at]) = mpls_hdr_st::make(label, 0, bottom, ttl);
        at += sizeof(mpls_hdr_st);
    }
    const std::array<u8, 64> ip = clean_header();
    std::copy_n(ip.begin(), bytes.size() - at, bytes.begin() + at);
    return bytes;
}

// The lone label above the reserved ones with a TTL to spare is found clean, and every other stack has the
// key that its decode in full gives.
TEST(Decode, AStackOfLabelsHasTheKeyThatItsDecodeInFullGives) {
    // A smaller size cuts the packet short without changing its bytes.
    const auto decoded_stack = [](const std::array<u8, 64>& bytes, size_t size = 64) {
        return detail::decode_mpls({bytes.data(), size});
    };
    const auto in_full_stack = [](const std::array<u8, 64>& bytes, size_t size = 64) {
        return detail::decode_mpls_in_full({bytes.data(), size});
    };
    // 16 is the first label above the reserved ones and 0xfffff the greatest that 20 bits hold.
    for (const u32 label : {16U, 1000U, 0xfffffU}) {
        const auto bytes = label_stack_of({{label, 64, true}});
        EXPECT_EQ(decoded_stack(bytes), detail::clean_label_key) << label;
        EXPECT_EQ(in_full_stack(bytes), detail::clean_label_key) << label;
    }
    const std::pair<const char*, std::array<u8, 64>> others[] = {
        {"reserved", label_stack_of({{15, 64, true}})},
        {"explicit null", label_stack_of({{0, 64, true}})},
        {"the channel's", label_stack_of({{MPLS_GAL, 64, true}})},
        {"TTL 1", label_stack_of({{1000, 1, true}})},
        {"TTL 0", label_stack_of({{1000, 0, true}})},
        {"not the bottom", label_stack_of({{1000, 64, false}, {2000, 64, true}})},
        {"entropy", label_stack_of({{1000, 64, false}, {MPLS_ENTROPY_INDICATOR, 64, false}, {5, 64, true}})},
    };
    for (const auto& [name, bytes] : others) {
        EXPECT_EQ(decoded_stack(bytes), in_full_stack(bytes)) << name;
        EXPECT_NE(decoded_stack(bytes), detail::clean_label_key) << name;
    }
    // Three bytes cannot hold a label entry of four, and the key is then 0, with no bit set.
    EXPECT_EQ(decoded_stack(label_stack_of({{1000, 64, true}}), 3), 0U) << "cut short";

    std::mt19937 random(13);
    for (int round = 0; round < 200'000; ++round) {
        std::array<u8, 64> bytes = label_stack_of({{1000, 64, true}});
        for (int change = std::uniform_int_distribution(1, 3)(random); change; --change) {
            // The label entry and the first 8 bytes behind it. A change that clears the bottom bit
            // turns those following bytes into further labels.
            u8& byte = bytes[random() % 12];
            byte = random() % 2 ? u8(random()) : u8(byte ^ 1u << random() % 8);
        }
        // From 0 to 64, so an empty packet and cuts inside the first entry are covered too.
        const size_t size = random() % 65;
        ASSERT_EQ(decoded_stack(bytes, size), in_full_stack(bytes, size))
            << format_hex_bytes(bytes) << " of " << size;
    }
}

}  // namespace
}  // namespace fwd
