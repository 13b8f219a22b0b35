// Tunnel, service-chain and subscriber entries, on literal bytes.
#include <set>

#include "tables/literal_entries.h"
#include "tables/translate/unmapped.h"

namespace fwd::literal {
namespace {

TEST(TunnelRecords, Gre) {
    // Bytes 32 to 63 of the logical entry become bytes 0 to 31: a1 moves from 32 to 0, a2 from 47
    // to 15, b2 from 63 to 31. The ff on either side, at 31 and 64, must leave no trace.
    expect_entries(GRE_ENCAP_STR, {{"31:ffa1 47:a2b1 63:b2ff", "0:a1 15:a2b1 31:b2"}});
    // The pairs in the second list are laid over the first one. Bit 0 of byte 0 widens both
    // addresses from 4 bytes to 16, so a1 and a2, which the first pair drops, then show up as
    // their last bytes, at 15 and 31. The bytes 11121314 come out reversed, and the ff before them
    // vanishes.
    expect_entries(GRE_QUAL_STR,
                   {"1:0a000001 16:a10a000002 32:a20102ff11121314", "0:0a000001 16:0a000002 32:141312110102"},
                   {{"", ""}, {"0.0", "15:a1 31:a2 38:01"}}, hvx_l2p_key_xlate);
    expect_entries(GRE_QUAL_STR, {"1:ffffffffff0102ff", "3:11 6:0102"},
                   {{"0.0", "3.6"}, {"0.1", "3.5"}, {"0.2", "3.7"}});
    expect_keys(GRE_IFH2INDEX_STR, {{"12:010203040c", "0:0c 4:01020304"}, {"16:07", "0:0d"}});
    expect_entries(GRE_IFH2INDEX_STR, {{"2:ffff010203ff", "0:01020311"}});
}

TEST(TunnelRecords, LispInstanceSharesTheRecordsOfGre) {
    const auto key_of = [](const char* logical) {
        gre_ifh_proto_2_index_key_st key{};
        lisp_instance_to_vrf_xlate_key(lisp_instance_hash_key_type::from_bytes(image(logical)), key);
        return load_be<u64>(key.bytes);
    };
    const auto result_of = [](const char* logical) {
        gre_ifh_proto_2_index_table_st result{};
        lisp_instance_to_vrf_xlate_result(lisp_instance_hash_table_st::from_bytes(image(logical)), result,
                                          {});
        return load_be<u64>(result.bytes);
    };
    // Byte 10 set to 01 gives another kind of key. The first key lacks the 21 of byte 12; the
    // second has nothing else behind its leading 0d, the byte that also opens the second GRE key
    // above.
    EXPECT_EQ(key_of("0:01ff02 4:010203ff1112 12:21"), 0x9001020311120000);
    EXPECT_EQ(key_of("0:01ff02 4:010203ff111201 12:21"), 0x0d00000021000000);
    EXPECT_EQ(result_of("2:111221"), 0x1100000011120000);
    // With byte 0 at 01 the result takes the 21 of byte 4 in place of the 1112 before it.
    EXPECT_EQ(result_of("0:01 2:111221"), 0x2100001100000000);
}

TEST(TunnelRecords, Vxlan) {
    expect_keys(VNI_INFO_STR, {{"0:ff 4:01020304", "0:01020304"}});
    // In the long pair the fields change their order: 7172 moves from byte 44 to 12, ahead of
    // 41424344, while 3132 keeps offset 30 and so ends up last.
    expect_entries(VNI_INFO_STR, {"", "3.7"},
                   {{"0.1", "3.5"},
                    {"0.2", "3.6"},
                    {"0.3", "3.4"},
                    {"1:010203ff 20:11121314212223ffffff31324142434451525354616263647172ffff",
                     "0:010203 4:111213140021222371720f00414243445152535461626364 30:3132"}});
}

TEST(TunnelRecords, ServiceChains) {
    expect_keys(NSH_SC_STR, {{"0:010203fe", "0:fe030201"}});
    // The 05 at byte 6 reaches the output when bit 1 of byte 0 is set without bit 0. With both
    // set, 3132 and the reversed 11121314 appear instead.
    expect_entries(NSH_SC_STR, {"2:1112131405ff21222324 24:010203ff 40:3132", "0:010203 12:21222324"},
                   {{"0.1 1:03", "7:05"},
                    {"0.0 1:03", "3.7"},
                    {"0:0300", "3:c03132 8:14131211"},
                    {"0:0303", "3:e03132 8:14131211"}});
    expect_keys(NSH_MDATA_TERM_STR, {{"0:04111213143132", "0:0300313214131211"}});
    expect_entries(NSH_DEF_TERM_STR, {{"0:030100000a0102", "0:010200c00a000001"}, {"0:01", ""}});
    expect_entries(NSH_SF_LB_STR, {{"0:01020304ff", "0:01020304"}});
    // The address is stored lowest byte first, so byte 12 is its top octet: 0a gives 10.0.0.2.
    // With ef, 239, the address is multicast and refused; f0, 240, is just past that range and
    // accepted.
    expect_entries(NSH_SF_STR,
                   {"5:0100000a020000 13:ffffffff111213ff010203ff", "0:010203 4:0a000001 11:0200131211"},
                   {{"0.0 12:0a", "3.7 8:0a"}, {"12:f0", "8:f0"}, {"12:ef", refused}, {"1:01", refused}});
}

TEST(SubscriberRecords, Sessions) {
    expect_keys(PPPOE_STR, {{"0:010201000100ff", "0:010201"}});
    expect_entries(PPPOE_STR, {{"9:ff01020304ff", "0:01020304"}});
    expect_keys(IPOE_STR, {{"0:010211122122a1a2a3a4a5a6ff", "0:010211122122a1a2a3a4a5a6"}});
    expect_entries(IPOE_STR, {{"0:0102ffff", "0:0102"}});
    expect_keys(L2TP_STR, {{"0:01020304ffff", "0:01020304"}});
    // Bits 0 to 3 of byte 44 arrive mirrored as bits 7 to 4 of byte 2: 03 gives c0, 05 gives a0.
    // The 7f at byte 45 shows that its lower seven bits have no effect. In the long pair, 16-bit
    // neighbours trade places: 1112 2122 becomes 2122 1112.
    expect_entries(L2TP_STR, {"", "3:11"},
                   {{"0.1 44:03", "3.6 2:c0"},
                    {"44:05", "2:a0"},
                    {"44.3 45:7f", "1.0 2.4"},
                    {"45.7", "1.7"},
                    {"4:01021112212240313233ff 28:414251526162ffff0100000a0200000a 46:71728182b8",
                     "0:40 4:21221112b8313233010241420a0000010a0000026162515281827172"}});
}

// The default resolver ignores the table; another caller's does not.
TEST(FeatureRecords, ResolveEachHandleInItsOwnTable) {
    const struct {
        str_numbers_en table;
        const char* logical;
        // A multiset, since one table may be asked for twice, as LI_STR does with 16, and the
        // order of asking does not matter.
        std::multiset<int> asked;
    } cases[] = {
        {PUNT_REASON_STR, "0.0", {16}},
        {HWBFD_HASH_RSLT_STR, "", {114}},
        {HWBFD_ASYNC_SESSION_STR, "16:20", {116}},
        {HWBFD_ECHO_SESSION_STR, "32:22", {114, 117}},
        {CFM_HWO_RX_RSLT_STR, "", {34}},
        {CFM_HWO_RX_SESSION_STR, "", {16, 32}},
        {TBPG_ANCHOR_STR, "", {81, 82}},
        {TBPG_SESSION_CTRL_STR, "", {}},
        {TBPG_SESSION_CTRL_STR, "7:03", {114}},
        {TBPG_SESSION_CTRL_STR, "7:04", {117}},
        {TBPG_SESSION_CTRL_STR, "7:07", {32}},
        {TBPG_SESSION_CTRL_STR, "7:08", {34}},
        {LI_STR, "", {16, 16, 89}},
        {LUT_POLICER_STR, "", {95}},
        {BD_EXT_STR, "4.2 12:01", {62, 62}},
        {L2_BRGMEM_STR, "0.3", {39}},
        {XID_STR, "1.5 8:03", {16, 39, 50}},
        {XID_EXT_STR, "", {95}},
        {L2_SMAC_STR, "2.6", {39, 50}},
        {LAG_INFO_STR, "0.2", {68}},
        {L2MC_DTR_STR, "", {16, 61}},
        {REPNODE_IPM4_STR, "15:01 23:02", {59}},
        {REPNODE_IPM4_STR, "0:01 23:05", {62}},
        {REPNODE_IPM4_STR, "23:01", {}},
        {IPM4_SG_STR, "", {73}},
        {IPM6_SG_STR, "", {74}},
        {IPM4_NODE_STR, "", {16, 58}},
        {IPM6_NODE_STR, "64.3", {16, 59, 84}},
        {MVPN_ENCAP_STR, "", {16, 16, 85}},
        {P2MP_MPLS_OLE_STR, "", {43}},
        {P2MP_MPLS_OLE_STR, "0.1", {16, 42}},
        {GRE_IFH2INDEX_STR, "", {140}},
        {NSH_SC_STR, "", {16, 119}},
        {NSH_SF_LB_STR, "", {125}},
    };
    for (const auto& one : cases) {
        std::multiset<int> asked;
        // Having no captures, the resolver gets its list through the context pointer. It notes the
        // table number, returns 0 and leaves the result untouched.
        const auto note = [](void* context, str_numbers_en table, const hvx_lptr_t&, u64*) {
            static_cast<std::multiset<int>*>(context)->insert(table);
            return 0;
        };
        std::vector<u8> out = image("");
        hvx_l2p_result_xlate(one.table, image(one.logical), out, {note, &asked});
        EXPECT_EQ(asked, one.asked) << "table " << one.table << ", logical " << one.logical;
    }
}

}  // namespace
}  // namespace fwd::literal
