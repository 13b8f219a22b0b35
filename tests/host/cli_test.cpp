/*
 * Runs command lines against a few probe commands and checks which one is chosen, what input it
 * gets and how a refusal reads. The commands print what they were given, so the output shows both.
 * The parser and the hex format are tried directly, without a command.
 */
#include "host/cli.h"

#include <gmock/gmock.h>

#include "host/format.h"

namespace fwd {
namespace {

// Name tells the handlers apart in the output. The rest is printed first and then taken word by
// word, because input that a command leaves is refused.
template <char Name>
maybe_error echo(unformat_input_t& in, cli_output& out) {
    out.line("{} {}", Name, in.rest());
    while (!in.at_end()) in.word();
    return {};
}

maybe_error one_word(unformat_input_t& in, cli_output& out) {
    out.line("{}", in.word());
    return {};
}

const cli_command commands[] = {
    {"probe port", "probe port <name>", echo<'a'>}, {"probe port-config", "", echo<'b'>},
    {"probe port queue depth", "", echo<'c'>},      {"probe table", "", echo<'d'>},
    {"probe quiet", "probe quiet", echo<'e'>},      {"probe word", "probe word <word>", one_word},
};

TEST(Cli, RunsTheLongestPathAndSaysWhatCouldFollow) {
    const std::pair<std::string, std::string> cases[] = {
        {"probe port 3", "a 3\n"},
        {"  probe   port-config 3 4 ", "b 3 4\n"},
        {"probe port queue depth 1", "c 1\n"},
        {"probe port queue 1", "a queue 1\n"},
        {"probe port q depth", "a q depth\n"},
        {"pro t x", "d x\n"},
        {"probe quiet", "e \n"},
        {"probe quiet now", "unknown input `now'"},  // its help says that it takes nothing
        {"probe word 1", "1\n"},
        {"probe word 1 2", "unknown input `2'"},  // it left that
        {"probe po",
         "unknown input `po'; after \"probe\" comes one of: port, port-config, quiet, table, word"},
        {"probe", "incomplete command; after \"probe\" comes one of: port, port-config, quiet, table, word"},
        {"", ""},
    };
    for (const auto& [line, expected] : cases) {
        cli_output out;
        // An error, if there is one, is compared in place of the output. "probe port queue 1"
        // completes no longer path, so "probe port" runs and gets "queue 1".
        EXPECT_EQ(cli_run(line, out).value_or(out.text), expected);
    }
    EXPECT_THAT(cli_complete("pro po"), testing::ElementsAre("port", "port-config"));
    EXPECT_THAT(cli_complete("probe port "), testing::ElementsAre("queue"));
    EXPECT_THAT(cli_complete("probe port 3 "), testing::IsEmpty());
}

TEST(Parser, TakesAllOfAMatchOrNothing) {
    unformat_input_t in("not present 256 -1 0x1f ff 10.0.0.1 12x\nmore");
    u8 small = 7;
    u32 number = 0;
    int negative = 0;
    std::array<u8, 4> address{};
    EXPECT_FALSE(in.match("not pres"));
    EXPECT_FALSE(in.match("not present", small));
    EXPECT_EQ(small, 7);
    // 256 fits the first number but -1 does not fit the second, so the input goes back to before
    // "not present" and the next match can start there.
    EXPECT_FALSE(in.match("not present", number, number));
    EXPECT_TRUE(in.match("not present", number, negative, small));
    EXPECT_EQ(std::tuple(number, negative, small), std::tuple(256, -1, 31));
    EXPECT_TRUE(in.match(unformat_hex(number), unformat_ip4_address{address}));
    EXPECT_EQ(std::tuple(number, address[3]), std::tuple(255, 1));
    EXPECT_FALSE(in.match(number));
    EXPECT_EQ(in.unknown(), "unknown input `12x'");
}

TEST(Format, BreaksLongHexIntoLines) {
    const std::vector<u8> bytes(33, 0xab);
    EXPECT_EQ(format_hex_bytes({bytes.data(), 2}), "abab");
    // The first line holds 32 bytes, so the 33rd starts a second one at offset 0x20. Two bytes fit
    // one line and get no offset.
    EXPECT_THAT(format_hex_bytes(bytes), testing::MatchesRegex("00000000: (ab){32}\n00000020: ab"));
}

}  // namespace
}  // namespace fwd
