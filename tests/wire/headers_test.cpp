#include <bit>
#include <random>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <tins/ip.h>

#include "wire/ethernet.h"
#include "wire/ipv6_chain.h"
#include "wire/ipv6_upper.h"
#include "wire/mpls.h"

namespace fwd {
namespace {

using bytes = std::vector<u8>;

bytes joined(std::initializer_list<bytes> pieces) {
    bytes all;
    for (const bytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

TEST(Ipv4Header, EveryEditLeavesTheChecksumThatAFreshSumGives) {
    std::mt19937 random(1);
    for (int round = 0; round < 20000; ++round) {
        Tins::IP model(Tins::IPv4Address(random()), Tins::IPv4Address(random() | 1));
        model.id(random());
        bytes packet = model.serialize();
        auto& ip = header_at<ipv4_hdr_st>(packet.data());
        ASSERT_EQ(ones_complement_sum(packet), 0xffff);

        ip.set_traffic_class(random());
        ip.set_ttl(random() | 1);
        ip.decrement_ttl();
        ASSERT_EQ(ones_complement_sum(packet), 0xffff) << round;
    }
}

// Each edit of a label changes its own field and keeps the others, as writing the entry afresh does.
TEST(MplsHeader, AnEditKeepsTheOtherFields) {
    std::mt19937 random(3);
    for (int round = 0; round < 10000; ++round) {
        const u32 label = random() & 0xfffff, to = random();
        const u8 exp = random() & 7, ttl = random();
        const bool eos = random() & 1;
        mpls_hdr_st entry = mpls_hdr_st::make(label, exp, eos, ttl);
        entry.set_label(to);
        ASSERT_EQ(entry.word.value(), mpls_hdr_st::make(to, exp, eos, ttl).word.value());
        entry.set_ttl(u8(ttl - 1));
        ASSERT_EQ(entry.word.value(), mpls_hdr_st::make(to, exp, eos, u8(ttl - 1)).word.value());
    }
}

TEST(Checksum, PadsAnOddLengthOnTheRight) {
    EXPECT_EQ(ones_complement_sum(bytes{1, 2, 3, 4, 5, 6, 7}, 0x0001), 0x0102 + 0x0304 + 0x0506 + 0x0700 + 1);
}

// The test for a sound header asks whether 0xffff divides the sum, where the checksum folds it: the two must
// agree, at the sums that fold to 0 or to 0xffff and at any other.
TEST(Checksum, SaysThatASumIsFfffAsTheFoldedSumDoes) {
    const bytes cases[] = {
        bytes(20, 0),                   // a sum of 0, which no fold makes 0xffff
        bytes(20, 0xff),                // ten words of 0xffff
        bytes{0xff, 0xfe, 0x00, 0x01},  // 0xffff without a carry
        bytes{0xff, 0xff, 0xff, 0xff},  // a carry that goes round
        bytes{0x00, 0x01, 0xff, 0xfe},  // 0xffff in the other order of the words' bytes
        bytes{0x12, 0x34, 0x56},        // an odd length
        bytes{0x00, 0xff, 0xff},        // and one that sums to 0xffff
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sums_to_ffff(cases[i]), ones_complement_sum(cases[i]) == 0xffff) << "case " << i;

    // Headers of every length, half of them with their checksum right.
    std::mt19937 random(2);
    for (int round = 0; round < 20000; ++round) {
        bytes header(20 + 4 * (random() % 11));
        for (u8& byte : header) byte = random() % 4 ? random() : 0xff;
        if (round % 2) {
            store_be<u16>(&header[10], 0);
            store_be<u16>(&header[10], internet_checksum(header));
        }
        ASSERT_EQ(sums_to_ffff(header), ones_complement_sum(header) == 0xffff) << round;
    }
}

TEST(Walks, StopAtTheEndOfTheBytes) {
    const bytes frame = joined({bytes(12), {0x88, 0xa8, 0x20, 0x05}, {0x81, 0, 0, 7}, {0x08, 0}});
    const vlan_walk whole = walk_vlan_tags(frame, 3);
    ASSERT_EQ(whole.tags.size(), 2);
    EXPECT_EQ(whole.tags[0].id(), 5);
    EXPECT_EQ(whole.type, ETHERTYPE_IPV4);
    EXPECT_EQ(walk_vlan_tags(frame, 1).type, ETHERTYPE_VLAN);
    EXPECT_EQ(walk_vlan_tags(bytes_view(frame).first(21), 3).l2_length(), 18);

    const bytes labels{0, 1, 0, 64, 0, 2, 1, 64, 0, 3, 1, 64};
    EXPECT_EQ(label_stack(bytes_view(labels), 7).back().label(), 32);
    EXPECT_FALSE(label_stack(bytes_view(labels).first(7), 7).back().eos());
}

TEST(Ipv6Chain, FindsTheUpperLayerOrSaysThatItCannot) {
    const auto header = [](u8 next, u8 third = 0, u8 fourth = 0) {
        return bytes{next, 0, third, fourth, 0, 0, 0, 0};
    };
    bytes tcp(20);
    tcp[3] = 179;
    tcp[13] = tcp_hdr_st::syn;
    ipv6_chain chain;

    const bytes full = joined({header(IP_PROTO_ROUTING), header(IP_PROTO_FRAGMENT, routing_type_srh),
                               header(IP_PROTO_DEST_OPTIONS, 0, 1), header(IP_PROTO_TCP), tcp});
    ASSERT_TRUE(walk_ipv6_chain(IP_PROTO_HOP_BY_HOP, full, chain));
    EXPECT_TRUE(chain.seen.hop && chain.seen.srh && chain.seen.frag && chain.seen.dest &&
                !chain.seen.routing);
    EXPECT_EQ(chain.l4.l4_ports(), 179);
    EXPECT_EQ(chain.l4.tcp_flags, tcp_hdr_st::syn);
    EXPECT_EQ(chain.l4_offset, 32);
    for (size_t cut = 0; cut < full.size(); ++cut)
        EXPECT_FALSE(walk_ipv6_chain(IP_PROTO_HOP_BY_HOP, bytes_view(full).first(cut), chain)) << cut;

    ASSERT_TRUE(walk_ipv6_chain(IP_PROTO_FRAGMENT, header(IP_PROTO_TCP, 0, 8), chain)) << "a later fragment";
    EXPECT_EQ(chain.l4.protocol, IP_PROTO_TCP);
    EXPECT_EQ(chain.l4.l4_ports(), 0);

    const bytes late_hop = joined({header(IP_PROTO_HOP_BY_HOP), header(IP_PROTO_NO_NEXT)});
    EXPECT_FALSE(walk_ipv6_chain(IP_PROTO_DEST_OPTIONS, late_hop, chain));
}

// The step taken in line finds what the walk finds, for every upper layer and length.
TEST(Ipv6Chain, TakesAnUpperLayerBehindTheHeaderAsTheWalkDoes) {
    bytes payload(24);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = u8(0x11 * (i + 1));
    for (const u8 next : {IP_PROTO_TCP, IP_PROTO_UDP, IP_PROTO_SCTP, IP_PROTO_ICMPV6, IP_PROTO_IPV4,
                          IP_PROTO_GRE, IP_PROTO_NO_NEXT}) {
        ASSERT_FALSE(is_ipv6_extension(next));
        for (size_t length = 0; length <= payload.size(); ++length) {
            const bytes_view some = bytes_view(payload).first(length);
            ipv6_chain walked{}, stepped{};
            const bool walk = walk_ipv6_chain(next, some, walked),
                       step = walk_to_upper_layer(next, some, stepped);
            EXPECT_EQ(walk, step) << int(next) << " " << length;
            const auto fields = [](const ipv6_chain& chain) {
                return std::tuple{chain.l4.l4_ports(), chain.l4.frag_off_mf,          chain.l4.protocol,
                                  chain.l4.tcp_flags,  std::bit_cast<u8>(chain.seen), chain.l4_offset};
            };
            EXPECT_EQ(fields(walked), fields(stepped)) << int(next) << " " << length;
        }
    }
}

}  // namespace
}  // namespace fwd
