// The commands on the hash tables, the prefix trees and the TCAM.
#include "base/text.h"
#include "controlplane/classifiers.h"
#include "lookup/hash/search.h"
#include "lookup/tcam/tcam.h"
#include "support/router.h"

namespace fwd {
namespace {

using testing::ContainsRegex;
using Show = Router;

// The search resumes one character after the start of each match, so overlapping matches count as
// well: "aa" is found twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != text.npos; at++) count++;
    return count;
}

// Each command must fail, and its output must contain the given part of the error. The setup gives
// group 7 one compiled line, so the linear case accepts VMR index 0 as the highest and refuses 1.
// Writing more lines to that group changes the limits expected in the table.
TEST_F(Show, RefusesWhatIsOutOfRange) {
    cp.write_tcam(TCAM_ID_IPV4_ACL, 7, {tcam_match().then(acl_deny(cp))});
    settle();
    const superkey_vmr_t uncompiled{};
    // This line goes straight into the table and not through the control plane. The linear case
    // below still expects 0 as the highest VMR index of the group, so the added line must not show
    // up among the compiled ones.
    ASSERT_TRUE(write_line(TCAM_ID_IPV4_ACL, 7, 2, 1, 1, {&uncompiled, 1}));

    const std::pair<const char*, const char*> cases[] = {
        {"show dpa hash hvytid 5", "unknown input2 `hvytid 5'"},
        {"show dpa hash strid nothing 0", "unknown str_id table name nothing"},
        {"show dpa hash strid ing_uidb_str 0", "table ing_uidb_str is not a hash table"},
        {"show dpa hash strid ifh2uidb_str 99999999", "index 99999999 is out of range"},
        {"show dpa hash hvytid 999 0 1", "unknown hvy_tid 999"},
        {"search dpa hash l2_smac_str 00", "not yet supported"},
        {"search dpa hash ifh2uidb_str ffffffff", "no search results"},
        {"show dpa hashinfra host col 99999999", "invalid input '99999999'"},
        {"show dpa hashinfra dp dyn 10", "invalid input '10'"},
        {"clear dpa hashinfra single 3 col 0", "invalid index wtihin bucket"},
        {"clear dpa hashinfra multi 0 dyn 9800000 0", "invalid input"},
        {"clear dpa hashinfra single 0 dyn 9800000 9800010", "invalid input"},
        {"show dpa fib", "must be specified"},
        {"test dpa fib insert 10.0.0.0/33", "unknown input"},
        {"test dpa fib insert 10.0.0.0", "unknown input"},
        {"show dpa tcam physical unknown", "TCAM unknown"},
        {"show dpa tcam physical qos 3", "No entries in group"},
        {"show dpa tcam logical qos 5000", "Group id out of range"},
        {"show dpa tcam logical ipv4_acl 7 2", "Entry not found"},
        {"show dpa tcam linear ipv4_acl 1002 ipv4 0", "group 1002 out of range (max 1002)"},
        {"show dpa tcam linear qos 1 ipx 0", "protocol 4 (IPX) out of range"},
        {"show dpa tcam linear ipv4_acl 7 ipv4 1", "vmr index 1 out of range (max 0)"},
        {"show dpa tcam linear ipv4_acl 7 ipv4 -1", "out of range"},
        {"show dpa tcam cut ipv4_acl 7 ipv4 4", "cut 4 out of range (max 4)"},
        {"show dpa tcam cut ipv4_acl 7 ipv4 0", "cut algorithm not used"},
    };
    // The command is streamed into the assertion, because all cases share this one line and a
    // failure would not otherwise tell which of them it was.
    for (const auto& [command, error] : cases) EXPECT_THAT(run_failing(command), HasSubstr(error)) << command;
}

TEST_F(Show, FindsHashEntriesAndUnlinksOne) {
    settle();
    // The summary counts four entries, the same four that the listing further down finds. It must
    // leave out L2_SMAC, although the list of names right after it has that table.
    EXPECT_THAT(run("show dpa hash strid summary"),
                AllOf(ContainsRegex("IFH2UIDB_STR .* G  4\n"), Not(HasSubstr("L2_SMAC"))));
    EXPECT_THAT(run("show dpa hash strid names"), HasSubstr("L2_SMAC_STR"));
    // The help's forms, without "strid", are the same.
    EXPECT_EQ(run("show dpa hash names"), run("show dpa hash strid names"));
    EXPECT_EQ(run("show dpa hash summary"), run("show dpa hash strid summary"));
    EXPECT_EQ(run("show dpa hash ifh2uidb_str 0 2 detail"),
              run("show dpa hash strid ifh2uidb_str 0 2 detail"));
    EXPECT_THAT(run("show dpa hash ifh2uidb_str 0 2 detail"), HasSubstr("Entry index: 1,"));
    // The range 0 99 reaches far beyond the four entries that exist. It must list just these four
    // and not fail, unlike a first index that is out of range.
    EXPECT_EQ(occurrences(run("show dpa hash strid ifh2uidb_str 0 99"), "Entry index"), 4u);
    EXPECT_EQ(occurrences(run("show dpa hash strid ifh2uidb_str 1 2"), "Entry index"), 2u);
    EXPECT_THAT(run("show dpa indexQ"), HasSubstr("indexQ 255, index array 0x"));

    const u32 key = port1.handle;
    // The search command takes the key as the hex digits of its bytes in memory order, not as a
    // number. A u32 therefore always gives eight digits.
    const std::string search = "search dpa hash ifh2uidb_str " + hex_text(bytes_of(key));
    EXPECT_THAT(run(search), HasSubstr(hex_text(bytes_of(key))));
    EXPECT_THAT(run(search + " detail"), HasSubstr("uidb_index"));
    // The lookup gives an address in host memory. Its distance from the start of the bucket array,
    // divided by the size of a bucket, is the number that the "col" commands take, while "dyn"
    // takes the address itself in hex.
    const memaddr_t node = hash_lookup(catalogue[IFH2UIDB_STR], bytes_of(key)).bucket_addr;
    const u32 bucket = (node - host_hash_infra.buckets) / sizeof(bucket_f);
    // The listing pads the decimal number to eight digits, so bucket 42 would appear as 00000042.
    EXPECT_THAT(run("show dpa hashinfra"), HasSubstr(fmt::format("Col Bucket Idx {:08}:", bucket)));
    EXPECT_THAT(run(fmt::format("show dpa hashinfra host dyn {:x}", node)),
                HasSubstr("cnt 1 chained 0 [0] hash"));

    // Clearing the bucket takes the entry out of the table itself and not just out of the listing:
    // the bucket then prints nothing, and the search that succeeded above fails. This has to stay
    // last, since the earlier checks need the entry.
    run(fmt::format("clear dpa hashinfra multi 0 col {}", bucket));
    EXPECT_THAT(run(fmt::format("show dpa hashinfra host col {}", bucket)), IsEmpty());
    EXPECT_THAT(run_failing(search), HasSubstr("no search results"));
}

TEST_F(Show, ListsRoutesInAddressOrder) {
    // The prefixes go in out of order on purpose, so that the order of the listing can't come from
    // the order of insertion. The loop variable is a std::string because two plain literals could
    // not be joined with +.
    for (const std::string prefix : {"11.0.0.0/8", "10.1.0.0/16", "10.0.0.0/9", "10.0.0.0/8", "0.0.0.0/0"})
        EXPECT_EQ(run("test dpa fib insert " + prefix), "insert returns DPA_FIB_NO_ERROR\n");
    EXPECT_THAT(run("show dpa fib ipv4"),
                ContainsRegex("leaf_index\n10.0.0.0/8 +1.0x1.\n10.0.0.0/9 .*\n10.1.0.0/16 .*\n11.0"));
    EXPECT_THAT(run("show dpa fib ipv4 10.2.3.4"), AllOf(HasSubstr("10.0.0.0/9"), Not(HasSubstr("/8"))));
    EXPECT_THAT(run("show dpa fib ipv4 10.0.0.0/10"), Not(HasSubstr("10.0")));
    run("test dpa fib remove 11.0.0.0/8");
    // The counters 5/1/0 agree with the five inserts and the one removal made so far, so another
    // insert or removal above this line changes the expected text.
    EXPECT_THAT(run("show dpa fib sum ipv4"),
                AllOf(HasSubstr("0.0.0.0/0 -> leaf:1"), HasSubstr("replaces: 5/1/0")));
    EXPECT_THAT(run("show dpa fib summary"), HasSubstr("Table IPV4_VPN_TABLE_ID"));

    cp.route("2001:db8:1::/48", cp.path(port1, {2, 0, 0, 0, 9, 9}), 5);
    settle();
    EXPECT_THAT(run("show dpa fib ipv6 vrf 5 2001:db8:1::1"), HasSubstr("2001:db8:1::/48"));
    // A VRF without routes gives empty output and not an error.
    EXPECT_THAT(run("show dpa fib ipv6 vrf 16384"), IsEmpty());
}

TEST_F(Show, ShowsTcamGroupsAsWrittenAndAsCompiled) {
    // Thirty equal lines: the count of 30 in the logical listing and the compiled entries read
    // below show that duplicates are not merged.
    std::vector lines(30, tcam_match().to("10.1.0.0/16").then(acl_deny(cp)));
    cp.write_tcam(TCAM_ID_IPV4_ACL, 7, lines);
    cp.write_tcam(TCAM_ID_QOS, 3, {tcam_match().ip().dscp(10).then(qos_class_result(1))});
    settle();

    EXPECT_THAT(run("show dpa tcam logical"), ContainsRegex("IPV4_ACL +7 +30\nQOS +3 +1\n"));
    EXPECT_THAT(run("show dpa tcam logical qos 3 0"), ContainsRegex("Mask  .160.: [0-9a-f]{8}\nResult.  0."));
    EXPECT_THAT(run("show dpa tcam physical"), AllOf(ContainsRegex("IPV4 +cut +LINEAR_16B_V4_ACL"),
                                                     ContainsRegex("MPLS +simple +DSCP_V4_V6")));
    EXPECT_EQ(occurrences(run("show dpa tcam attributes"), "UNKNOWN"), 14u);
    // Indexes run from 0 to 29, so starting at 28 and asking for two entries reads exactly the
    // last two compiled ones.
    EXPECT_EQ(occurrences(run("show dpa tcam linear ipv4_acl 7 ipv4 28 2"), "Value [  0]: "), 2u);
    // Index 10 is the DSCP that the line of group 3 matches, so this entry must carry the class 1
    // that the line gives.
    EXPECT_THAT(run("show dpa tcam simple qos 3 10 detail"), ContainsRegex("class_id += +1 "));
    // DSCP has six bits, which makes 64 results, and one more for packets that are not IP makes
    // 65.
    EXPECT_EQ(occurrences(run("show dpa tcam simple qos 3"), "tcam_result_index"), 65u);
    // An index beyond the last DSCP value, 63, leads to the result for packets that are not IP.
    EXPECT_THAT(run("show dpa tcam simple qos 3 70"), testing::StartsWith("non-IP      tcam_result_index"));
    EXPECT_EQ(occurrences(run("show dpa tcam cut ipv4_acl 7 ipv4 0"), "\n"), 3u + 256);
    EXPECT_THAT(run("show dpa tcam cut last"), HasSubstr("VMRs at IPV4_ACL 7 IPV4"));
    EXPECT_THAT(run("show dpa tcam cut fields"), HasSubstr("IPV4_ACL IPV4 LINEAR_16B_V4_ACL "));
}

}  // namespace
}  // namespace fwd
