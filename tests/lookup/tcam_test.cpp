/*
 * Checks the TCAM code from written lines to search results. A fixture maps table memory and
 * initialises the TCAM state; commit then writes and compiles a group's lines, a search gives a
 * result index, and line_of turns that index back into a line position. The parameterised test
 * compares this with first_match, a plain scan over the same random lines, while the other tests
 * use fixed lines whose answers can be worked out by hand. The state is global, so a test that
 * needs another mode or hooks calls sw_tcam_init again before it commits.
 */
#include "lookup/tcam/tcam.h"

#include <random>

#include <gmock/gmock.h>

#include "lookup/table_memory.h"
#include "lookup/tcam/cut.h"
#include "tables/tcam/translate.h"
#include "tables/translate/translate.h"

namespace fwd {
namespace {

using testing::ElementsAre;
using key_f = superkey_t;
constexpr auto cos_field = key_f::outer_vlan / hvx_tcam_vlan_st::cos;
// Shared by line_of and first_match, so that a failed search compares equal in both.
constexpr int miss = -1;

// Starts with value and mask all zero, which matches every packet; each chained call narrows it.
// It adds no data of its own, so nothing is lost when it is stored as a plain superkey_vmr_t.
struct line : superkey_vmr_t {
    line() : superkey_vmr_t{} {}
    line& with(auto field, u64 field_value, u64 field_mask = ~u64{0}) {
        // No value bit may lie outside the mask: a matcher that compares the masked key with the
        // value could never hit such a line.
        ref(value).set(field, field_value & field_mask);
        ref(mask).set(field, field_mask);
        return *this;
    }
    line& only(tcam_protocol_e protocol) { return with(key_f::l3_type, protocol, 0b11); }
    // Leaves the low bit of l3_type open, so IPv4 and IPv6 both match while MPLS does not.
    line& any_ip() { return with(key_f::l3_type, TCAM_PROTO_IPV4, 0b10); }
};
using lines = std::vector<superkey_vmr_t>;

// The base class has mapped the table memory by the time this constructor runs sw_tcam_init, and
// unmaps it after this part is gone.
struct Tcam : WithTableMemory {
    Tcam() { sw_tcam_init(); }

    static bool commit(u32 tcam, u32 group, const lines& all) {
        return write_line(tcam, group, all.size(), 0, all.size(), all) && compile_group(tcam, group);
    }
    // Result indexes start at 1 and 0 means no match. An index that the group does not hold gives
    // the size of its list, which is no valid line position.
    static int line_of(u32 tcam, u32 group, u32 index) {
        const auto& indexes = find_group(tcam, group)->tcam_result_indexes;
        return index ? std::ranges::find(indexes, index) - indexes.begin() : miss;
    }
    static lines hosts(u32 count) {
        lines all;
        for (u32 host = 0; host < count; host++) all.push_back(line().with(key_f::dst_ipv4, host));
        return all;
    }
    // Returns the raw result index, not a line position; a group without a table gives 0.
    static u32 search_host(u32 group, u32 host) {
        using acl_f = acl_ipv4_lookup_key_st;
        return search_linear(classification_entry<TCAM_ID_IPV4_ACL>(group),
                             acl_f{}.set(acl_f::dest_addr, host));
    }
};

// ---- Every format against the first matching logical line

struct format_case {
    logical_tcam_id_e tcam;
    tcam_protocol_e protocol;
    linear_format_e format;
    superkey_t fields;  // what the lines may mask
};

// Builds a mask with all bits of the named fields set. Reading each field from an all-ones key
// gives a value of the right width, also for fields wider than an integer.
template <class... Field>
superkey_t fields(Field... each) {
    superkey_t key{};
    const auto ones = superkey_t::from_bytes(std::vector<u8>(superkey_t::size, 0xFF));
    (key.set(each, ones[each]), ...);
    return key;
}

// The fields decide the format: for the IPv4 ACL, adding ttl and dscp moves the table from the
// 16-byte to the 32-byte layout.
const format_case format_cases[] = {
    {TCAM_ID_IPV4_ACL,
     {},
     LINEAR_16B_V4_ACL,
     fields(key_f::src_ipv4, key_f::dst_ipv4, key_f::src_port, key_f::ip_frag, key_f::tcp_proto)},
    {TCAM_ID_IPV4_ACL,
     {},
     LINEAR_32B,
     fields(key_f::dst_ipv4, key_f::dst_port, key_f::ttl, key_f::dscp, key_f::tcp_proto)},
    {TCAM_ID_IPV6_ACL,
     {},
     LINEAR_32B_V6_ACL,
     fields(key_f::src_ipv4, key_f::dst_ipv4, key_f::src_port, key_f::dscp, key_f::v6_rh, key_f::tcp_proto)},
    {TCAM_ID_IPV6_ACL,
     {},
     LINEAR_48B_V6_ACL,
     fields(key_f::src_ip, key_f::dst_ip, key_f::dst_port, key_f::dscp, key_f::v6_ah)},
    {TCAM_ID_L2_ACL, {}, LINEAR_80B, fields(key_f::dmac, key_f::smac, key_f::etype, key_f::vlan_out)},
    {TCAM_ID_QOS, TCAM_PROTO_IPV4, LINEAR_48B, fields(key_f::src_ipv4, key_f::ttl, key_f::qos_group)},
    {TCAM_ID_QOS, TCAM_PROTO_IPV6, LINEAR_80B, fields(key_f::dst_ip, key_f::qos_group)},
    {TCAM_ID_QOS, TCAM_PROTO_MPLS, LINEAR_16B, fields(key_f::ttl, key_f::tos_exp, key_f::qos_group)},
    {TCAM_ID_QOS, TCAM_PROTO_L2, LINEAR_80B, fields(key_f::smac, key_f::qos_group)},
    {TCAM_ID_IPV6_LI, {}, LINEAR_64B, fields(key_f::src_ip, key_f::dst_ip, key_f::vrf_id)},
    {TCAM_ID_PBR, TCAM_PROTO_IPV4, LINEAR_16B_V4_ACL,
     fields(key_f::dst_ipv4, key_f::dst_port, key_f::tcp_proto)},
    {TCAM_ID_EDPL, {}, LINEAR_48B, fields(key_f::dmac, key_f::etype)},
};

struct TcamFormat : Tcam, testing::WithParamInterface<format_case> {
    // Has to be declared before by_protocol, whose initialiser reads it.
    const format_case& row = GetParam();
    const bool by_protocol = logical_tcams[row.tcam].protocols > 1;
    // The fixed seed makes each case draw the same lines and packets in every run.
    std::mt19937 random{1};

    superkey_t random_packet() {
        superkey_t key;
        for (u8& byte : key.bytes) byte = random();
        constexpr u8 protocols[] = {1, 17, 47};
        key.set(key_f::prot_flags, protocols[random() % 3]);
        // The bytes before tpid1 are cleared before l3_type is set, so the clearing cannot undo
        // the protocol.
        std::fill_n(key.bytes, key_f::tpid1.byte, 0);
        return key.set(key_f::l3_type, row.protocol);
    }

    superkey_vmr_t random_line() {
        superkey_t value = random_packet(), mask;
        // Masks stay within the fields of the case. About one byte in four is compared in full,
        // the others by random bits.
        for (size_t i = 0; i < mask.size; i++)
            mask.bytes[i] = row.fields.bytes[i] & (random() % 4 ? random() : 0xFF);
        // A line that asks for tcp_proto to be clear is changed to compare prot_flags in full with
        // 1 or 17.
        if (mask[key_f::tcp_proto] && !value[key_f::tcp_proto])
            mask.set(key_f::prot_flags, 0xFF), value.set(key_f::prot_flags, random() % 2 ? 1 : 17);
        // Some lines thus name another protocol than the one under test, and the search has to
        // pass over them.
        if (by_protocol) mask.set(key_f::l3_type, random() % 4), value.set(key_f::l3_type, random() % 4);
        // Clears value bits outside the mask, without which first_match would never accept the
        // line.
        for (size_t i = 0; i < mask.size; i++) value.bytes[i] &= mask.bytes[i];
        return line().set(line::value, value).set(line::mask, mask);
    }

    // Mostly a packet that the line matches; at times one that it misses by a bit.
    superkey_t packet_near(const superkey_vmr_t& near) {
        superkey_t key = random_packet();
        for (size_t i = key_f::tpid1.byte; i < key.size; i++) {
            const u8 mask = near.ref(near.mask).bytes[i];
            // Takes the masked bits from the line and keeps the random rest: mask 0xF0, value 0x30
            // and random 0x5A give 0x3A.
            key.bytes[i] = (key.bytes[i] & ~mask) | near.ref(near.value).bytes[i];
            // Flips the highest masked bit, 0x3A to 0xBA for mask 0xF0. With mask 0 bit_floor
            // gives 0, so a byte that the line ignores stays as it is.
            if (random() % 24 == 0) key.bytes[i] ^= std::bit_floor(mask);
        }
        return key;
    }

    // The reference for the search: the lowest matching position wins, and i reaches the key size
    // only if all bytes agree.
    static int first_match(const lines& all, const superkey_t& key) {
        for (size_t index = 0; index < all.size(); index++) {
            const u8 *mask = all[index].ref(line::mask).bytes, *value = all[index].ref(line::value).bytes;
            size_t i = 0;
            while (i < key.size && (key.bytes[i] & mask[i]) == value[i]) i++;
            if (i == key.size) return index;
        }
        return miss;
    }
};

TEST_P(TcamFormat, GivesTheFirstMatchingLineWithAndWithoutCuts) {
    const bool ethernet_qos = row.tcam == TCAM_ID_QOS && row.protocol == TCAM_PROTO_L2;
    // The key has to be built with the attributes that belong to the table's layout; Ethernet QoS
    // takes them from a table of its own.
    const auto& builder =
        ethernet_qos ? l2_acl_qos_attributes[row.protocol] : linear_attributes[row.tcam][row.protocol];
    // Five lines stay below the cut threshold and get no blocks; 600 need two.
    for (const auto& [count, blocks] : {std::pair(5, 0), std::pair(600, 2)}) {
        lines all(count);
        std::ranges::generate(all, [&] { return random_line(); });
        // Empties the group first, so the second round does not build on the five lines of the
        // first.
        ASSERT_TRUE(write_line(row.tcam, 0, 0, 0, 0, {}) && commit(row.tcam, 0, all));
        const classification_entry_t& entry = group_descriptors(row.tcam, 0)[row.protocol];
        ASSERT_EQ(entry.format(), row.format);
        ASSERT_EQ(entry.cut_data.block_length, blocks);

        for (int i = 0; i < 300; i++) {
            const superkey_t packet = packet_near(all[random() % count]);
            ES_acl_lookup_key_st key{};
            builder.l2p(key.bytes, packet);
            // The expected line need not be the one the packet was made from, as an earlier line
            // may match too.
            ASSERT_EQ(line_of(row.tcam, 0, search_linear(entry, key)), first_match(all, packet));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, TcamFormat, testing::ValuesIn(format_cases));

TEST_F(Tcam, CutsFromTheThresholdOnAndOnTheBytesThatTellMost) {
    // The group number equals the line count, so 26 lines expect 0 blocks and 27 expect 1.
    for (const u32 count : {26, 27}) {
        ASSERT_TRUE(commit(TCAM_ID_IPV4_ACL, count, hosts(count)));
        EXPECT_EQ(classification_entry<TCAM_ID_IPV4_ACL>(count).cut_data.block_length, count - 26);
    }
    lines all;
    for (u32 i = 0; i < 600; i++)
        all.push_back(line()
                          .with(key_f::dst_ipv4, i << 8, 0xFFFFFF00)
                          .with(key_f::src_ipv4, i << 24, 0xFF000000)
                          .with(key_f::dst_port, i, 0xC0));
    ASSERT_TRUE(commit(TCAM_ID_IPV4_ACL, 2, all));
    const auto& entry = classification_entry<TCAM_ID_IPV4_ACL>(2);
    // The order follows how many values a byte takes over the lines: 256 for the third byte of
    // dst_ipv4 and the top byte of src_ipv4, 4 for dst_port under 0xC0, 3 for the second byte of
    // dst_ipv4. The top byte of dst_ipv4 is 0 in all lines and is left out.
    EXPECT_THAT(entry.cut_data.byte_offset, ElementsAre(6, 0, 11, 5));
    // Each of the 600 lines masks this byte with 0xC0, which is 192.
    EXPECT_EQ(last_cut_selection.weight[11], 600u * 192);
    EXPECT_EQ(cut_blocks_of(entry)[1].blocks[0][513 % 256].bitvec[0], u64{1} << 62);

    // Lite mode allows 16 such tables at a time.
    for (u32 group = 100; group < 115; group++) ASSERT_TRUE(commit(TCAM_ID_IPV4_ACL, group, hosts(27)));
    // Groups 27 and 2 already hold a table each, so groups 100 to 113 take the remaining 14.
    EXPECT_EQ(classification_entry<TCAM_ID_IPV4_ACL>(113).cut_data.block_length, 1);
    // Running out of cut tables is no failure: the commit succeeds and the group goes without
    // cuts.
    EXPECT_EQ(classification_entry<TCAM_ID_IPV4_ACL>(114).cut_data.block_length, 0);
    // Emptying group 100 gives its table back, but group 114 gets one only when it is compiled
    // again.
    ASSERT_TRUE(commit(TCAM_ID_IPV4_ACL, 100, {}) && compile_group(TCAM_ID_IPV4_ACL, 114));
    EXPECT_EQ(classification_entry<TCAM_ID_IPV4_ACL>(114).cut_data.block_length, 1);
}

// The summary below the blocks leaves only the words of lines that can match, in order, over several of its
// own words.
TEST_F(Tcam, SearchesEveryBlockThatCanMatchInOrder) {
    table_memory.lite = false;  // for more lines than lite mode has results
    sw_tcam_init();
    constexpr u32 count = 66 * cut_line_st::lines;
    lines all = hosts(count);
    all.push_back(line().with(key_f::dst_ipv4, 7));  // found by no packet: an earlier line has it
    all.push_back(line());                           // and every packet that no host line takes
    ASSERT_TRUE(commit(TCAM_ID_IPV4_ACL, 3, all));
    // The two extra lines spill over 66 full blocks into one more.
    ASSERT_EQ(classification_entry<TCAM_ID_IPV4_ACL>(3).cut_data.block_length, 67);
    for (const u32 host : {0u, 7u, 511u, 512u, 8u * 512 + 5, 63u * 512, 64u * 512 + 1, count - 1})
        EXPECT_EQ(line_of(TCAM_ID_IPV4_ACL, 3, search_host(3, host)), int(host)) << host;
    // Position count holds the duplicate of host 7, so the line that matches everything is at
    // count + 1.
    for (const u32 other : {count, 0xC6120001U})
        EXPECT_EQ(line_of(TCAM_ID_IPV4_ACL, 3, search_host(3, other)), int(count + 1)) << other;
}

TEST_F(Tcam, FlagsOnlyTheLastLineOfTheCommonAclAndTranslatesItsResult) {
    lines all = hosts(2);
    std::ranges::fill(all[1].ref(line::result).bytes, 0x11);
    ASSERT_TRUE(commit(TCAM_ID_IPV4_ACL, 1, all) && commit(TCAM_ID_IPV4_ACL, 2, all));
    // Group 1 takes results 1 and 2, group 2 takes 3 and 4. Bit 23 marks the last line of group 1
    // only; group 1002 has no table and gives 0.
    EXPECT_THAT((std::array{search_host(1, 0), search_host(1, 1), search_host(2, 1), search_host(1002, 0)}),
                ElementsAre(1, 2 | 1 << 23, 4, 0));

    std::array<u8, 32> result{};
    hvx_l2p_result_xlate(ACL_STR, all[1].ref(line::result).bytes, result);
    // The index passed here still carries bit 23, which must not affect which result is read.
    EXPECT_THAT(tcam_result_bytes(search_host(1, 1)), testing::ElementsAreArray(result));
    EXPECT_EQ(tcam_result_bytes(2).data(), &table_memory.mmap_memory[0x78D9F38 + 2 * 32]);
}

TEST_F(Tcam, KeepsTheOldTableUntilANewOneIsPublishedAtTheBarrier) {
    // Static, so the lambda can reach it without a capture; it outlives the test and is cleared
    // for a repeated run.
    static std::vector<u32> seen;
    seen.clear();
    const auto look = [] { seen.push_back(search_host(0, 2999)); };
    // The first hook runs before the new table is published and the second after it, so each
    // effective compile adds two entries to seen.
    sw_tcam_init({look, look});
    const auto& free = tcam_database[TCAM_ID_IPV4_ACL].tcam_result_ids;

    ASSERT_TRUE(commit(TCAM_ID_IPV4_ACL, 0, hosts(3000)));
    // Nothing has changed since the last compile, so this returns false and runs no hook.
    EXPECT_FALSE(compile_group(TCAM_ID_IPV4_ACL, 0));
    EXPECT_EQ(free.size(), 5119u - 3000);
    ASSERT_TRUE(commit(TCAM_ID_IPV4_ACL, 0, {}));
    // Host 2999 has result 3000. The first commit goes from no match to 3000, the second from 3000
    // back to no match.
    EXPECT_THAT(seen, ElementsAre(0, 3000, 3000, 0));
    // Freed results join the end of the queue: 3001 to 5119 are handed out before 1 to 3000 come
    // round again.
    EXPECT_THAT((std::array<size_t, 3>{free.size(), free.front(), free.back()}),
                ElementsAre(5119, 3001, 3000));
}

TEST_F(Tcam, ReplacesInsertsAndDeletesLines) {
    const struct {
        u32 lines_in_group, start, length;
        std::vector<u32> after;  // empty: refused
    } cases[] = {
        {3, 1, 2, {1, 8, 9}},       {3, 2, 2, {}},          {5, 1, 2, {1, 8, 9, 2, 3}},
        {5, 3, 2, {1, 2, 3, 8, 9}}, {6, 4, 2, {}},          {5, 0, 1, {8, 1, 2, 3, 0}},
        {4, 1, 2, {1, 8, 9, 2}},    {2, 1, 1, {1, 3}},      {2, 2, 1, {}},
        {2, 0, 2, {3, 2}},          {3, 0xFFFFFFFF, 2, {}}, {2, 0xFFFFFFFF, 2, {}},
        {65536, 3, 2, {}},          {6, 3, 3, {}},
    };
    const lines all = hosts(10);
    for (const auto& each : cases) {
        SCOPED_TRACE(&each - cases);
        ASSERT_TRUE(write_line(TCAM_ID_L2_ACL, 1001, 0, 0, 0, {}) &&
                    write_line(TCAM_ID_L2_ACL, 1001, 3, 0, 3, std::span(all).subspan(1)));
        EXPECT_EQ(write_line(TCAM_ID_L2_ACL, 1001, each.lines_in_group, each.start, each.length,
                             std::span(all).subspan(8)),
                  !each.after.empty());
        std::vector<u32> held;
        const tcam_lines read = read_line(TCAM_ID_L2_ACL, 1001, 0, 100, 65496).value();
        for (const auto& one : read.vmr) held.push_back(one[line::value / key_f::dst_ipv4]);
        // A refused write must leave the three earlier lines untouched.
        EXPECT_EQ(held, (each.after.empty() ? std::vector<u32>{1, 2, 3} : each.after));
    }
    for (const auto& [tcam, group] : {std::pair(2, 1002), std::pair(8, 0), std::pair(22, 0)})
        EXPECT_FALSE(write_line(tcam, group, 1, 0, 1, all) || read_line(tcam, group, 0, 1, 379) ||
                     compile_group(tcam, group));

    ASSERT_TRUE(write_line(TCAM_ID_QOS, 0, 500, 0, 0, {}));
    // The last argument limits the reply, so only 172 of the 500 lines come back.
    EXPECT_EQ(read_line(TCAM_ID_QOS, 0, 0, 500, 65496)->vmr.size(), 172u);
    // A start past the end gives an empty list, not a refusal.
    EXPECT_EQ(read_line(TCAM_ID_QOS, 0, 501, 1, 65496)->vmr.size(), 0u);
}

TEST_F(Tcam, ExpandsPoliciesOnOneSmallField) {
    struct packet {
        tcam_protocol_e protocol;
        u8 value;  // of every field
        int line;
        // An untagged packet matches no line on cos, even if its value is equal.
        bool tagged = true;
    };
    constexpr auto v4 = TCAM_PROTO_IPV4, v6 = TCAM_PROTO_IPV6, mpls = TCAM_PROTO_MPLS;
    const struct {
        std::string_view format;
        lines policy;
        std::vector<packet> packets;
    } cases[] = {
        {"DSCP_V4", {line().only(v4).with(key_f::dscp, 46), line()}, {{v4, 46, 0}, {v4, 45, 1}, {v6, 46, 1}}},
        {"DSCP_V6",
         {line().only(v6).with(key_f::dscp, 10), line().only(v6).with(key_f::dscp, 8, 0x38)},
         {{v6, 10, 0}, {v6, 11, 1}, {v6, 16, miss}, {v4, 10, miss}}},
        {"DSCP_V4_V6",
         {line().any_ip().with(key_f::dscp, 5), line()},
         {{v4, 5, 0}, {v6, 5, 0}, {mpls, 5, 1}}},
        {"QOS_GROUP", {line().only(v4).with(key_f::qos_group, 5)}, {{mpls, 5, 0}, {v4, 6, miss}}},
        {"PREC/EXP",
         {line().any_ip().with(key_f::tos_exp, 5 << 5, 0xE0), line().only(mpls).with(key_f::tos_exp, 3, 7),
          line()},
         {{v4, 46, 0}, {v6, 3, 2}, {mpls, 3, 1}, {mpls, 5, 2}}},
        {"COS",
         {line().with(cos_field, 3, 7).with(key_f::vlan_out, 1), line()},
         {{v4, 3, 0}, {v4, 4, 1}, {v4, 3, 1, false}}},
        {"COS", {line().with(cos_field, 3, 7)}, {{v4, 4, miss}, {v4, 3, miss, false}}},
        {"class-default", {line(), line()}, {{mpls, 9, 0}}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.format);
        const u32 group = &each - cases;
        ASSERT_TRUE(commit(TCAM_ID_QOS, group, each.policy));
        // A COS table is simple by its entry, yet plat_simple_qos_info does not report it.
        EXPECT_EQ(plat_simple_qos_info(group), each.format != "COS");
        for (const auto [protocol, value, expected, tagged] : each.packets) {
            const auto& entry = classification_entry<TCAM_ID_QOS>(group, protocol);
            ASSERT_TRUE(entry.is_simple());
            EXPECT_EQ(get_tcam_format_name_sce(entry.format()), each.format);
            // The same value goes in for all three fields, so the table's format alone decides
            // which one counts.
            EXPECT_EQ(line_of(TCAM_ID_QOS, group,
                              search_sce_internal(entry, value, value, value, tagged, protocol)),
                      expected);
        }
    }
    // Mask 0xFC covers three bits more than the 0xE0 of the PREC/EXP case above, so the group
    // cannot use that small table.
    ASSERT_TRUE(commit(
        TCAM_ID_QOS, 99,
        {line().any_ip().with(key_f::tos_exp, 0, 0xFC), line().only(mpls).with(key_f::tos_exp, 3, 7)}));
    EXPECT_FALSE(classification_entry<TCAM_ID_QOS>(99).is_simple())
        << "a DSCP does not fit the precedence table";
}

}  // namespace
}  // namespace fwd
