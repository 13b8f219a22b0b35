// The library against a scripted agent, for what the real one cannot be made to do, and for the bytes.
#include <set>

#include <netinet/in.h>

#include <gmock/gmock.h>

#include "base/text.h"
#include "controlplane/control_plane.h"
#include "tables/catalogue.h"
#include "tables/policer/static_policers.h"

namespace fwd {
namespace {

using namespace testing;

// Plays the agent at the far end of a loopback connection, in the test's own thread: serve runs
// when cp calls its pump. Requests other than the greeting are kept in requests and handed to
// on_request, where a test scripts its answers with say.
class ScriptedAgent : public Test {
protected:
    ScriptedAgent() {
        const sockaddr_in address = socket_address(parse_ipv4("127.0.0.1"), cp.control_port());
        EXPECT_EQ(connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }

    // Queues a message and leaves the sending to serve. The header is four words, the last being
    // the length of the body in bytes: three words after the tag give 12, and 28 bytes in all.
    template <class... Words>
    void say(dpa_msg_e type, u32 tag, Words... words) {
        const u32 message[] = {DPA_MAGIC_NUMBER, type, tag, 4 * sizeof...(words), u32(words)...};
        for (const u8 byte : bytes_of(message)) unsent_.push_back(byte);
    }

    // Answers a byte at a time, so that every message arrives in pieces.
    void serve() {
        // Must not block when no request is waiting, since cp shares this thread and could not
        // send one meanwhile. Once a header is there, its body is waited for in full.
        for (dpa_msg_hdr_t header; recv(socket_.get(), &header, sizeof header, MSG_DONTWAIT) > 0;) {
            cp_message request{header.msg_type, header.msg_tag, std::vector<u8>(header.msg_data_len)};
            if (!request.data.empty())
                recv(socket_.get(), request.data.data(), request.data.size(), MSG_WAITALL);
            // The greeting is answered here and not recorded, so requests[0] is the first request
            // a test makes itself.
            if (request.type == DPA_REQ_HELLO)
                say(DPA_RES_HELLO, request.tag);
            else
                on_request(requests.emplace_back(request));
        }
        if (unsent_.empty()) return;
        // Without MSG_NOSIGNAL, sending after cp has closed its end would kill the test with
        // SIGPIPE.
        send(socket_.get(), &unsent_.front(), 1, MSG_NOSIGNAL);
        unsent_.pop_front();
    }

    // Declared first, cp is already listening when the constructor connects socket_. The pump uses
    // members built after cp, so it must not run before they exist.
    control_plane cp{{.pump = [this] { serve(); }}};
    std::vector<cp_message> requests;
    std::function<void(const cp_message&)> on_request = [](auto&) {};
    unique_fd socket_{socket(AF_INET, SOCK_STREAM, 0)};
    std::deque<u8> unsent_;
};

auto Fails(const char* text) { return ThrowsMessage<control_error>(HasSubstr(text)); }

TEST_F(ScriptedAgent, GetsRequestsByteForByte) {
    const u8 key[] = {1, 2, 3, 4, 5}, result[] = {0xaa};
    // The five key bytes are padded with three zeros so that the result starts on a word; the
    // result itself gets no padding.
    cp.send_entry(DPA_INSERT_HASH_TABLE_ENTRY, 9, key, result);
    // Numbers travel little-endian and the address in network order. The body holds the 3 as its
    // second word, then 4 key bytes, length 16, index 5 and the key 0a010000.
    cp.route("10.1.0.0/16", cp_route{.index = 5}, 3);
    // The key goes out at its full 16 bytes although the prefix covers 4 of them, and no index
    // follows the length.
    cp.withdraw("2001:db8::/32");
    cp.sync();

    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(hex_text(requests[0].data), "0900000005000000010000000102030405000000aa");
    EXPECT_EQ(hex_text(requests[1].data), "00000000030000000400000010000000050000000a010000");
    EXPECT_EQ(hex_text(requests[2].data), "0100000000000000100000002000000020010db8" + std::string(24, '0'));
}

TEST_F(ScriptedAgent, ARefusalNamesItsRequest) {
    on_request = [&](const cp_message& request) {
        if (request.body<dpa_insert_direct_table_entry_t>().entry_index == 6)
            say(DPA_ERROR, request.tag, DPA_ERR_TRANSLATION, 1, HVY_TID_R_LDI);
    };
    // Three writes are under way before any answer is looked at, so the tag alone tells which one
    // was refused.
    for (const u32 index : {5, 6, 7}) cp.write<HVY_TID_R_LDI>(index, {});
    // The 21 is the error code and the bracketed 32 the one detail word sent with it. Throwing
    // uses the refusal up, so the next sync passes.
    EXPECT_THAT([&] { cp.sync(); }, Fails("R_LDI_STR[6] was refused with error 21 [32]"));
    cp.sync();

    cp.write<HVY_TID_R_LDI>(6, {});
    EXPECT_THAT(cp.refusals(), ElementsAre(cp_refusal{DPA_ERR_TRANSLATION, {HVY_TID_R_LDI}}));
}

TEST_F(ScriptedAgent, AFullTablesRefusalNamesTheTableAndTheSettingThatSizesIt) {
    // Index 600000 lies past the 524288 entries of `lite` but within the 8388608 without it, so
    // the setting may be the cause and is named. Index 5 fits either way, and the same error then
    // carries no hint.
    const struct {
        u32 index;  // of the leaf refused
        const char* text;
    } cases[] = {
        {600000,
         "DPA_INSERT_DIRECT_TABLE_ENTRY IP_LEAF_STR[600000] was refused with error 7 []: entry index or "
         "table "
         "kind rejected [entry index]; `lite` in `agent` gives IP_LEAF_STR 524288 entries, and 8388608 "
         "without it"},
        {5,
         "DPA_INSERT_DIRECT_TABLE_ENTRY IP_LEAF_STR[5] was refused with error 7 []: entry index or table "
         "kind "
         "rejected [entry index]"},
    };
    for (const auto& c : cases) {
        on_request = [&](const cp_message& request) {
            say(DPA_ERROR, request.tag, DPA_ERR_INVALID_INDEX, 0);
        };
        cp.write<HVY_TID_IP_LEAF>(c.index, {});
        // Taking the refusals also clears them, or the second round would find two.
        const std::vector<cp_refusal> refused = cp.refusals();
        ASSERT_THAT(refused, SizeIs(1));
        EXPECT_EQ(refused[0].text(), c.text);
    }

    on_request = [&](const cp_message& request) {
        // The hint about `plu` hangs on the detail word, here tree_pool_full.
        say(DPA_ERROR, request.tag, DPA_ERR_TREE_INSERT, 1, tree_pool_full);
    };
    cp.insert_prefix(DPA_TREE_IPV4, 0, std::vector<u8>{10, 0, 0, 0}, 8, 5);
    EXPECT_THAT(cp.refusals(),
                ElementsAre(Property(&cp_refusal::text, EndsWith("`plu` in `agent` sizes it"))));
}

// The stand-in's own refusal, when it has handed out every entry of a table, names it as the agent does.
TEST_F(ScriptedAgent, ATableThatTheStandInHasFilledGoesByItsName) {
    // This is the table's full size without `lite`, so a single request is enough to be turned
    // down.
    EXPECT_THAT([&] { cp.allocate(HVY_TID_IP_LEAF, 8388608); }, Fails("IP_LEAF_STR is full"));
}

TEST_F(ScriptedAgent, AWaitEndsWithTheConnection) {
    // Queued before cp waits for anything; next then pumps until all 24 bytes have come, and the
    // port's state is updated on the way.
    say(DPA_LINK_STATE, 0, 3, 1);
    EXPECT_EQ(cp.next(DPA_LINK_STATE).body<dpa_link_state_t>().port_index, 3);
    EXPECT_TRUE(cp.port(3).link_up);

    // Assigning an empty descriptor closes the socket, so the wait must end by noticing that, not
    // by an answer.
    socket_ = {};
    EXPECT_THAT([&] { cp.next(DPA_LINK_STATE); }, Fails("ended while waiting for DPA_LINK_STATE"));
}

TEST(ControlPlane, GivesUpOnAnAgentThatNeverComes) {
    control_plane cp({.timeout_seconds = 0});
    EXPECT_THAT([&] { cp.connect(); }, Fails("timed out waiting for the agent to connect"));
}

TEST(ControlPlane, TakesPortsThatNoOtherHas) {
    control_plane first, second;
    // Control ports closer than this would let the punt ports of one instance run into those of
    // the other.
    EXPECT_GT(std::abs(first.control_port() - second.control_port()), punt_port_offset + punt_priorities);
    EXPECT_THAT([&] { control_plane({.port = first.control_port()}); }, Fails("cannot listen"));
}

TEST(ControlPlane, KeepsTheEntriesOfTablesThatShareARegionApart) {
    constexpr std::pair<hvy_tid_id_e, str_numbers_en> tables[] = {
        {HVY_TID_RX_ADJ, RX_ADJ_STR}, {HVY_TID_IP_LEAF, IP_LEAF_STR}, {HVY_TID_NR_LDI, NR_LDI_STR}};
    control_plane cp;
    std::set<u64> taken;
    for (u32 round = 0; round < 30; ++round) {
        const auto [id, table] = tables[round % 3];
        // Tables rotate by three and counts by four, so twelve rounds pair each table with each
        // count from 1 to 4. Indexes of different tables may coincide; what must not is the
        // addresses they convert to.
        const u32 count = 1 + round % 4, first = cp.allocate(id, count);
        EXPECT_NE(first, 0);
        for (u64 at = convert_index_to_ptr(table, first); at < convert_index_to_ptr(table, first + count);
             ++at)
            ASSERT_TRUE(taken.insert(at).second) << "round " << round;
    }
}

TEST(ControlPlane, NamesAPuntReasonsOwnPolicer) {
    control_plane cp;
    const auto policer = [&](auto reason) {
        return cp.punt_entry(reason)[punt_reason_entry_log_st::policer_index];
    };
    EXPECT_EQ(policer(PUNT_ARP), POLICER_STATIC_PUNT_ARP);
    EXPECT_EQ(policer(PUNT_FOR_ICMPV6), POLICER_STATIC_PUNT_FOR_ICMPV6);  // not the reason's number
    // This reason gets the default policer instead of one named after it.
    EXPECT_EQ(policer(PUNT_DHCP_SNOOP_REQ_RP), POLICER_STATIC_PUNT_DEFAULT);
}

TEST(Prefix, ParsesOrSaysWhyNot) {
    // An address without a length stands for the single host, hence 32.
    EXPECT_EQ(cp_prefix("10.0.0.1").length, 32);
    EXPECT_EQ(cp_prefix("::/0").key().size(), 16);
    // The first case spells out std::pair to give the list its element type; the others are
    // converted to it.
    for (const auto& [text, length] : {std::pair{"0.0.0.0/0", 0},
                                       {"10.0.0.0/8", 8},
                                       {"10.0.0.0/32", 32},
                                       {"2001:db8::/32", 32},
                                       {"::/128", 128}})
        EXPECT_EQ(cp_prefix(text).length, length) << text;
    // A leading zero is refused in the length as it is in the address ("010.0.0.0").
    for (const char* text : {"", "10.0.0/8", "10.0.0.0/", "10.0.0.0/33", "10.0.0.0/8x", "::/129", "::/300",
                             "010.0.0.0/8", "10.0.0.0/08", "10.0.0.0/00", "10.0.0.0/032", "::/064",
                             "10.0.0.0/+8", "10.0.0.0/-0", "10.0.0.0/ 8"})
        EXPECT_THAT([&] { cp_prefix{text}; }, Fails("is not")) << text;
}

}  // namespace
}  // namespace fwd
