// fwdcp's file read quickly, by its own reader of routes, and in full, by the TOML library alone: the same
// plan, or the same refusal at the same line, whatever form the file takes.
#include "fwdcp/plan.h"

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "fwdcp/route_list.h"

namespace fwd {
namespace {

// The key's numbers are joined by dots for either family, so the closing " v6" is what keeps a v6
// prefix apart from a v4 one with the same numbers and length.
std::string text_of(const cp_prefix& prefix) {
    return fmt::format("{}/{}{}", fmt::join(prefix.key(), "."), prefix.length, prefix.is_v6 ? " v6" : "");
}

// Everything that the plan holds, as text, so that a difference shows where it lies.
std::string text_of(const router_plan& plan) {
    std::string text =
        fmt::format("control {} {} {}\n", plan.control.address, plan.control.port, plan.control.node_address);
    for (const auto& i : plan.interfaces) {
        text += fmt::format("interface {} {} {} {} {} {} {}", i.name, i.port, i.vlan.value_or(0),
                            i.bridge.value_or(0), i.vrf, i.mtu, i.place);
        for (const cp_prefix& address : i.addresses) text += " " + text_of(address);
        text += "\n";
    }
    for (const auto& n : plan.neighbours)
        text += fmt::format("neighbour {} {} {}\n", n.interface, text_of(n.address), fmt::join(n.mac, ":"));
    // Written in the plan's own order, without sorting: two readings that find the same routes in
    // a different order give different texts, and the comparison fails.
    for (const auto& r : plan.routes)
        text += fmt::format("route {} {} {}\n", text_of(r.prefix), r.vrf, fmt::join(r.via, ","));
    for (const auto& s : plan.segments) text += fmt::format("vxlan {} {}\n", s.bridge, s.vni);
    return text;
}

// The plan's text, or "refused: " and what was said.
std::string outcome(const std::string& file, plan_reading how) {
    // Only control_error counts as a refusal. Another exception leaves this function and fails the
    // test instead of being compared as an outcome.
    try {
        return text_of(read_plan(file, nullptr, how));
    } catch (const control_error& error) {
        return fmt::format("refused: {}", error.what());
    }
}

// Lines 1 to 13: neighbours of each family, and interfaces in VRF 0 and 3 for them.
constexpr std::string_view head =
    "neighbour = [{interface = \"a\", address = \"10.0.0.2\", mac = \"02:00:00:00:00:02\"},\n"
    "             {interface = \"a\", address = \"2001:db8::2\", mac = \"02:00:00:00:00:02\"},\n"
    "             {interface = \"a\", address = \"10.0.0.3\", mac = \"02:00:00:00:00:03\"},\n"
    "             {interface = \"b\", address = \"10.3.0.2\", mac = \"02:00:00:00:03:02\"}]\n"
    "[[interface]]\nname = \"a\"\nport = \"p\"\naddresses = [\"10.0.0.1/24\", \"2001:db8::1/64\"]\n"
    "[[interface]]\nname = \"b\"\nport = \"q\"\nvrf = 3\naddresses = [\"10.3.0.1/24\"]\n";

struct file_case {
    const char* name;
    std::string routes;    // from line 14
    bool listed;           // the route list reads them, rather than handing all the file to the library
    const char* expected;  // how the outcome begins; "" for a plan
};

const file_case cases[] = {
    {"a route", "[[route]]\nprefix = \"10.1.0.0/16\"\nvia = \"10.0.0.2\"\n", true, ""},
    {"lists over lines, a default route and a VRF",
     "[[route]]  # first\n\tprefix='10.1.0.0/16'\t# quoted once\nvia=[ '10.0.0.2',\"10.0.0.3\" ]\n\n"
     "[[ route ]]\n# a comment\nvia = [\n  \"2001:db8::2\", # the first\n\n  \"2001:db8::2\",\n]\n"
     "prefix = \"2001:db8:5::/48\"\nvrf = 0\n"
     "[[route]]\nvrf = 3\nprefix = \"0.0.0.0/0\"\nvia = [\"10.3.0.2\"]\n",
     true, ""},
    {"lines that end in CR LF", "[[route]]\r\nprefix = \"10.1.0.0/16\"\r\nvia = \"10.0.0.2\" # x\r\n", true,
     ""},
    {"the last line without its end", "[[route]]\nprefix = \"10.1.0.0/16\"\nvia = \"10.0.0.2\"", true, ""},
    {"tables after the routes",
     "[[route]]\nprefix = \"10.1.0.0/16\"\nvia = \"10.0.0.2\"\n[[interface]]\nname = \"c\"\nport = \"r\"\n"
     "addresses = [\"10.9.0.1/24\"]\n",
     true, ""},
    {"a header in a string of several lines",
     "[[interface]]\nname = \"\"\"c\n[[route]]\nprefix = \"10.9.0.0/16\"\"\"\"\nport = \"r\"\n"
     "[[route]]\nprefix = \"10.1.0.0/16\"\nvia = \"10.0.0.2\"\n",
     true, ""},
    {"an escape", "[[route]]\nprefix = \"10.1.0.0\\u002f16\"\nvia = \"10.0.0.2\"\n", false, ""},
    {"a number in another base", "[[route]]\nprefix = \"10.1.0.0/16\"\nvrf = 0x0\nvia = \"10.0.0.2\"\n",
     false, ""},
    {"a number with a leading zero", "[[route]]\nprefix = \"10.1.0.0/16\"\nvrf = 03\nvia = \"10.3.0.2\"\n",
     false, "refused: f.toml:16"},
    {"routes in a second spelling too, in their order",
     "[[route]]\nprefix = \"10.1.0.0/16\"\nvia = \"10.0.0.2\"\n[[ \"route\" ]]\nprefix = \"10.2.0.0/16\"\n"
     "via = \"10.0.0.3\"\n[[route]]\nprefix = \"10.3.0.0/16\"\nvia = \"10.0.0.2\"\n",
     true, ""},
    {"a header spelt otherwise", "[[\"route\"]]\nprefix = \"10.1.0.0/16\"\nvia = \"10.0.0.2\"\n", true, ""},
    {"a key given twice", "[[route]]\nprefix = \"10.1.0.0/16\"\nprefix = \"10.2.0.0/16\"\n", false,
     "refused: f.toml:16: "},
    {"an unknown key", "[[route]]\nprefix = \"10.1.0.0/16\"\nnext = \"10.0.0.2\"\n", false,
     "refused: f.toml:16: unknown key \"next\""},
    {"a list that does not end", "[[route]]\nprefix = \"10.1.0.0/16\"\nvia = [\"10.0.0.2\",\n", false,
     "refused: f.toml:"},
    {"no prefix", "[[route]]\n\nvia = \"10.0.0.2\"\n", true, "refused: f.toml:14: \"prefix\" is missing"},
    {"no next hop", "[[route]]\nprefix = \"10.1.0.0/16\"\n", true, "refused: f.toml:14: \"via\" is missing"},
    {"an empty list of next hops", "[[route]]\nprefix = \"10.1.0.0/16\"\nvia = [\n]\n", true,
     "refused: f.toml:16: a route has 1 to 64 next hops"},
    {"a prefix that is a number", "[[route]]\nprefix = 10\nvia = \"10.0.0.2\"\n", true,
     "refused: f.toml:15: a text in quotes belongs here"},
    {"a prefix that does not parse", "[[route]]\nprefix = \"10.1.0/16\"\nvia = \"10.0.0.2\"\n", true,
     "refused: f.toml:15: "},
    {"bits beyond the length", "[[route]]\nprefix = \"10.1.0.1/16\"\nvia = \"10.0.0.2\"\n", true,
     "refused: f.toml:15: 10.1.0.1/16 has bits set beyond its length"},
    {"a VRF out of range", "[[route]]\nprefix = \"10.1.0.0/16\"\nvrf = 16384\nvia = \"10.0.0.2\"\n", true,
     "refused: f.toml:16: \"vrf\" must be a number from 0 to 16383"},
    {"a VRF in quotes", "[[route]]\nprefix = \"10.1.0.0/16\"\nvrf = \"3\"\nvia = \"10.3.0.2\"\n", true,
     "refused: f.toml:16: \"vrf\" must be a number"},
    {"a next hop of another VRF", "[[route]]\nprefix = \"10.1.0.0/16\"\nvrf = 3\nvia = \"10.0.0.2\"\n", true,
     "refused: f.toml:17: 10.0.0.2 is not a neighbour in VRF 3"},
    {"a next hop that is a prefix",
     "[[route]]\nprefix = \"10.1.0.0/16\"\nvia = [\n\"10.0.0.2\",\n\"10.0.0.0/24\"]\n", true,
     "refused: f.toml:18: an address belongs here, not a prefix"},
    {"a route given twice, and the neighbour's own",
     "[[route]]\nprefix = \"10.1.0.0/16\"\nvia = \"10.0.0.2\"\n[[route]]\nprefix = \"10.0.0.2/32\"\nvia = "
     "\"10.0.0.3\"\n",
     true, "refused: f.toml:18: 10.0.0.2/32 is given twice in VRF 0"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// file_case; without it a failing case would be shown as the bytes of the struct.
void PrintTo(const file_case& c, std::ostream* out) { *out << c.name; }

class PlanReading : public testing::TestWithParam<file_case> {
protected:
    // Moves the process into a folder named after its id, so that test programs running at once do
    // not overwrite each other's f.toml, and messages begin with the bare "f.toml:" that the cases
    // expect. The folder must exist before current_path, which throws otherwise.
    void SetUp() override {
        const auto folder = std::filesystem::temp_directory_path() / fmt::format("plan_test.{}", getpid());
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
};

TEST_P(PlanReading, QuicklyAsInFull) {
    const file_case& c = GetParam();
    const std::string text = std::string(head) + c.routes;
    // The unnamed stream closes at the end of this statement, so the whole text is in the file
    // before outcome reads it; the next case replaces it.
    std::ofstream("f.toml", std::ios::binary) << text;

    // Checks which reader did the work. Without this a route list that gave up on everything would
    // pass, since both readings would then come from the library.
    EXPECT_EQ(list_routes("f.toml", text).has_value(), c.listed);
    const std::string quick = outcome("f.toml", plan_reading::quick);
    EXPECT_EQ(quick, outcome("f.toml", plan_reading::in_full));
    if (*c.expected)
        EXPECT_TRUE(quick.starts_with(c.expected)) << quick;
    else
        EXPECT_FALSE(quick.starts_with("refused")) << quick;
}

INSTANTIATE_TEST_SUITE_P(Forms, PlanReading, testing::ValuesIn(cases), [](const auto& info) {
    // Parameter names in GoogleTest take letters, digits and underscores, so "a route" becomes
    // "a_route". Two cases whose names differ just in punctuation would collide.
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

// Calls the route list alone, on text in memory, so it needs no folder. The cases above run as
// "Forms/PlanReading", so this plain TEST does not share a suite with their fixture.
TEST(PlanReading, GivesEachRouteItsLines) {
    const std::string text =
        "# one\n[[route]]\nprefix = \"10.1.0.0/16\"\nvia = [\n  \"10.0.0.2\",\n  '10.0.0.3']\n";
    const std::optional<route_list> listed = list_routes("f.toml", text);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->routes.size(), 1);
    const listed_route& route = listed->routes[0];
    EXPECT_EQ(route.line, 2);
    EXPECT_EQ(route.prefix.text, "10.1.0.0/16");
    EXPECT_EQ(route.prefix.line, 3);
    ASSERT_EQ(route.via.count, 2);
    EXPECT_EQ(listed->items[route.via.first + 1].text, "10.0.0.3");
    EXPECT_EQ(listed->items[route.via.first + 1].line, 6);
    EXPECT_EQ(listed->rest, "# one\n\n\n\n\n\n");  // the lines kept, for the library's own line numbers
}

}  // namespace
}  // namespace fwd
