// Entries that the control plane wrote, as it and the command line get them back in text.
#include "support/agent.h"
#include "support/frames.h"
#include "tables/adjacency/logical.h"
#include "tables/ipmc/logical.h"
#include "tables/leaf/logical.h"
#include "tables/punt_reasons.h"
#include "tables/tcam/logical.h"

namespace fwd {
namespace {

using testing::ContainsRegex;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// Starts an agent for each test and reads entries back over two ways, the display request of the
// control connection and the command line. The tests program entries through cp first and then ask
// for them by index, by hash key or by address.
class Display : public Agent {
protected:
    Display() { start("sim plu 8"); }

    // The answer to the request, which the command must show too.
    std::string shown(u32 id, u32 index) {
        // The command prints more ahead of the entry, so its output is compared from the end. The
        // text is returned for the caller to look into.
        const std::string text = cp.display(id, bytes_of(index));
        EXPECT_THAT(cli(fmt::format("show dpa table hvytid {} {}", id, index)),
                    EndsWith(" \n\n" + text + "\n"));
        return text;
    }
    // key_len is separate from the key itself, so that a test can announce one length and send
    // another.
    void expect_refusal(u32 id, u32 key_len, bytes_view key, dpa_error_e error, u32 argument) {
        cp.send(DPA_REQ_HW_DISP_ENTRY, dpa_req_hw_disp_entry_msg_t{id, 0, key_len}, key);
        EXPECT_THAT(cp.refusals(), ElementsAre(cp_refusal{error, {argument}}));
    }
};

TEST_F(Display, ShowsWhatWasProgrammed) {
    const auto leaf = cp.add<HVY_TID_IP_LEAF>(ip_leaf_st{}.set(ip_leaf_st::default_rte, 1));
    EXPECT_THAT(shown(HVY_TID_IP_LEAF, leaf.index), ContainsRegex("\ndefault_rte += +1 "));

    // The address is stored in network byte order, hence the swap, and must be shown as 10.0.0.2.
    const auto tunnel = cp.add<HVY_TID_TX_ADJ>(
        tx_adj_st{}.set(tx_adj_st::gre_adj, 1).set(tx_adj_st::gre::gre_ip_dst, byteswap(u32{0x0a000002})));
    EXPECT_THAT(shown(HVY_TID_TX_ADJ, tunnel.index), ContainsRegex("\n  ip_dst += 10.0.0.2\n"));

    cp.enable_punt(PUNT_ARP);
    EXPECT_THAT(shown(HVY_TID_PUNT_REASON, PUNT_ARP), StartsWith("Entry for PUNT_ARP\n"));
}

TEST_F(Display, AnswersWithEveryTableBehindAnIdOrSaysWhyNot) {
    const u32 one = 1, beyond = 0xffffffff;
    EXPECT_THAT(cp.display(HVY_TID_ING_UIDB, bytes_of(one)), ContainsRegex("L2 uIDB data:.*parent_ifhandle"));
    // A table that cannot be displayed is answered with text and not with an error.
    EXPECT_EQ(cp.display(HVY_TID_IFH2UIDB, bytes_of(one)), "Table type 14 not supported.\n");

    expect_refusal(HVY_TID_MAX, 4, bytes_of(one), DPA_ERR_INVALID_TABLE, HVY_TID_MAX);
    expect_refusal(HVY_TID_PUNT_REASON, 4, bytes_of(beyond), DPA_ERR_INVALID_INDEX, beyond);
    // The argument of a wrong key is the length of the whole body, three words and the key: 12 + 3
    // = 15 here, where four bytes were announced. The next case sends all four but announces two,
    // so 12 + 4 = 16.
    expect_refusal(HVY_TID_PUNT_REASON, 4, bytes_of(one).first(3), DPA_ERR_DISPLAY_KEY, 15);
    expect_refusal(HVY_TID_PUNT_REASON, 2, bytes_of(one), DPA_ERR_DISPLAY_KEY, 16);
}

TEST_F(Display, FindsAnOutgoingEntryByItsLogicalKey) {
    using key = ipmc_ole_key_t;
    const auto outgoing = ipmc_ole_res_t{}.set(ipmc_ole_res_t::uidb_index, 77);
    // Builds the key from its fields, so that what is looked up has the same layout as what was
    // inserted.
    const auto of = [](u32 mli, u32 olist_index) {
        return key{}.set(key::mli, mli).set(key::olist_idx, olist_index);
    };
    cp.insert<HVY_TID_IPM4_OLE>(of(0x0102'0304, 0x0506), outgoing);
    cp.insert<HVY_TID_IPM6_OLE>(of(7, 0), outgoing);
    EXPECT_THAT(cp.display(HVY_TID_IPM4_OLE, bytes_of(of(0x0102'0304, 0x0506))),
                ContainsRegex("uidb_index += +77 "));
    EXPECT_THAT(cp.display(HVY_TID_IPM6_OLE, bytes_of(of(7, 0))), ContainsRegex("uidb_index += +77 "));
    // The same key with the two bytes of the list index exchanged. It was not inserted, so the
    // lookup misses, and that is an error and not an empty text.
    cp.send(DPA_REQ_HW_DISP_ENTRY, dpa_req_hw_disp_entry_msg_t{HVY_TID_IPM4_OLE, 0, 8},
            of(0x0102'0304, 0x0605));
    EXPECT_THAT(cp.refusals(), ElementsAre(cp_refusal{DPA_ERR_DISPLAY_HASH}));
}

TEST_F(Display, ShowsTheMulticastRouteThatCoversAGroup) {
    // Both prefixes are 16 bits long, and the groups asked for below differ from them in later
    // bits, so the display has to match by prefix.
    cp.insert_prefix(DPA_TREE_IPM4, 0, std::vector<u8>{232, 1, 0, 0}, 16, 5);
    cp.insert_prefix(DPA_TREE_IPM6, 3, from_hex("ff0e0000000000000000000000000000"), 16, 6);
    EXPECT_THAT(cp.display(HVY_TID_IPM4, std::vector<u8>{232, 1, 2, 3}),
                ContainsRegex("\n232.1.0.0/16 +5\\(0x5\\)"));
    EXPECT_THAT(cp.display(HVY_TID_IPM6, from_hex("ff0e0000000000000000000000000001"), 3),
                ContainsRegex("VRF id: 3\n.*\nff0e::/16 +6\\(0x6\\)"));
    // The same group without VRF 3, where the route was put, must not find it.
    EXPECT_THAT(cp.display(HVY_TID_IPM6, from_hex("ff0e0000000000000000000000000001")),
                testing::Not(HasSubstr("ff0e::")));
}

TEST_F(Display, FindsATableByNameAndStopsAtItsEnd) {
    EXPECT_THAT(cli("show dpa table strid names"), HasSubstr("\n 64 PUNT_REASON_STR\n"));
    // Size 32 gives two lines of four words of four bytes, then the entry in words.
    EXPECT_THAT(
        cli("show dpa table strid punt_reason_str 3"),
        ContainsRegex("^Index: 3 Size: 32(\n0x[0-9a-f]+: ([0-9a-f]{8} ){4}){2}\n\nEntry for PUNT_ARP\n"));
    // The count goes far beyond the table, so the command must stop at its last index and say so.
    EXPECT_THAT(cli("show dpa table strid efd_config_str 0 4000000000"),
                HasSubstr("\nStopping at max table index ("));
    // This table has a maximum index of 0, so there is not even a first entry to show.
    EXPECT_EQ(cli("show dpa table strid ifh2uidb_str 0"), "\nStopping at max table index (0)\n");
    EXPECT_THAT(cli("show dpa table strid nothing 0"), HasSubstr("unknown str_id table name NOTHING"));
    EXPECT_THAT(cli("show dpa table hvytid 165 0"), HasSubstr("unknown hvy_tid 165"));
}

TEST_F(Display, TakesATableByEachOfItsNames) {
    // A name is taken in upper or lower case, without _STR, or as HVY_TID_ and the id. The ids
    // need not resemble the table's name: hvy_tid_label_ufib leads to MPLS_LEAF_STR.
    const struct {
        const char* name;
        const char* table;  // the one name
    } cases[] = {
        {"IP_LEAF_STR", "IP_LEAF_STR"},
        {"ip_leaf_str", "IP_LEAF_STR"},
        {"IP_LEAF", "IP_LEAF_STR"},
        {"Ip_Leaf", "IP_LEAF_STR"},
        {"HVY_TID_IP_LEAF", "IP_LEAF_STR"},
        {"hvy_tid_ip_leaf", "IP_LEAF_STR"},
        {"hvy_tid_label_ufib", "MPLS_LEAF_STR"},
        {"mpls_leaf", "MPLS_LEAF_STR"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(cli(fmt::format("show dpa table strid {} 2", c.name)),
                    testing::StartsWith("Index: 2 Size: "))
            << c.name;
        // Success prints nothing. The setting replaces that of the case before, and show dpa debug
        // must give the table's one name whatever was typed.
        EXPECT_EQ(cli(fmt::format("debug dpa table on name {} entry 4", c.name)), "") << c.name;
        EXPECT_THAT(cli("show dpa debug"),
                    HasSubstr(fmt::format("Table debug:     on {} on entry 4\n", c.table)))
            << c.name;
    }
    // The hash table is empty, and answers by its one name as by the others.
    ASSERT_EQ(cli("show dpa hash strid IFH2UIDB_STR 0"), "");
    for (const char* name : {"ifh2uidb", "HVY_TID_IFH2UIDB"})
        EXPECT_EQ(cli(fmt::format("show dpa hash strid {} 0", name)), "") << name;
    // The beginning of a name is not enough.
    EXPECT_THAT(cli("show dpa hash strid ifh2 0"), HasSubstr("unknown str_id table name ifh2"));
    EXPECT_THAT(cli("debug dpa table on name HVY_TID_NOTHING"),
                HasSubstr("unknown table name HVY_TID_NOTHING"));
    cli("debug dpa table off");
}

TEST_F(Display, LogsTheTcamRulesItReceivesWhileAsked) {
    cli("debug dpa tcam on");
    // All zero but for byte 163 of the mask, the last one, so that its place in the log can be
    // told.
    superkey_vmr_t rule{};
    rule.ref(superkey_vmr_t::mask).bytes[163] = 0xab;
    cp.write_tcam(TCAM_ID_IPV4_ACL, 1, {rule});
    cp.sync();
    // The log prints rows of 32 bytes under the offset of the first. Byte 163 falls in the row at
    // 160 as its fourth byte, hence 000000ab.
    EXPECT_THAT(log(),
                ContainsRegex("VMR 0:\n.*DPA_TCAM: Mask  \\[160\\]: 000000ab\n.*Result\\[ 32\\]: 0{38}\n"));
}

}  // namespace
}  // namespace fwd
