// The keys and results of the TCAMs, and the policing and monitoring entries, on literal bytes.
#include "tables/literal_entries.h"
#include "tables/tcam/translate.h"

namespace fwd::literal {
namespace {

// The builder writes into a zeroed buffer of 384 bytes, and places_of() compares all of it, so a
// nonzero byte written past key_size fails as an extra place.
void expect_key(const linear_attributes_t& builder, u32 size, const std::string& logical,
                const std::string& physical) {
    std::vector<u8> key = image("");
    builder.l2p(key.data(), superkey_t::from_bytes(image(logical)));
    EXPECT_EQ(builder.key_size, size);
    EXPECT_EQ(places_of(key), places_of(image(physical)));
}

TEST(TcamKeys, EachBuilderTakesItsFieldsFromOneRule) {
    // The ff bytes appear in no expected key, so a builder that reads a neighbouring byte fails.
    // The bytes 3930 at 44 come out swapped, as 3039, while dc05 at 28 keeps its order. The a1 at
    // 65 and a2 at 81 end two 16-byte addresses that start at 50 and 66; the ipv4 fragment has
    // only the first four bytes of each.
    const std::string rule =
        "0:03050be0 5:0100 7:05012301 11:0200 13:03005604 17:0008 19:ff 20:05 21:02ffffffff "
        "26:9206dc05ff40ffb90b2c3132414243ffffff"
        " 44:3930ffb300ff 50:0a000001 65:a1 66:0a000002 81:a2 82:d1d2d3d4d5d6515253545556 94:ffffffff";
    const std::string ipv4 = "0:0a0000010a000002303900b3 14:06ae ";
    const std::string ipv4_class = ipv4 + "13:01 30:40 32:566423b1 38:2c13 ";
    const std::string ipv6 = "4:0a000001 19:a10a000002 35:a2303900b306a040b8 ";
    const std::string ipv6_class = ipv6 + "48:2c13 52:566423b1 ";
    const std::string qos_ipv4 = ipv4_class + "36:050b ", qos_ipv6 = ipv6_class + "0:050b 47:48 ";
    const std::string qos_mpls = "0:40b9 4:566423b1050b2c13 ";
    const std::string ethernet = "56:6456b123d1d2d3d4d5d65152535455560800 75.6 ";

    expect_key(linear_attributes[TCAM_ID_IPV4_ACL][0], 20, rule, ipv4 + "16:05f040");
    expect_key(linear_attributes[TCAM_ID_IPV6_ACL][0], 80, rule, ipv6 + "2:05f0 47:48");
    // Joined fragments are XORed place by place. ethernet sets bit 6 of byte 75 (40) and 74:0590
    // puts 90 on the same byte, so d0 is expected there.
    expect_key(linear_attributes[TCAM_ID_L2_ACL][0], 80, rule, ethernet + "74:0590");
    expect_key(linear_attributes[TCAM_ID_QOS][TCAM_PROTO_IPV4], 40, rule, qos_ipv4);
    expect_key(linear_attributes[TCAM_ID_QOS][TCAM_PROTO_IPV6], 80, rule, qos_ipv6);
    expect_key(linear_attributes[TCAM_ID_PBR][TCAM_PROTO_IPV4], 40, rule,
               ipv4_class + "20:5152414253545556dc05 36:056b");
    expect_key(linear_attributes[TCAM_ID_PBR][TCAM_PROTO_IPV6], 80, rule,
               ipv6_class + "0:4142050b 50:dc05 60:5152 64:53545556");
    expect_key(linear_attributes[TCAM_ID_PBR][TCAM_PROTO_MPLS], 20, rule, "0:4142050b 6:0240");
    expect_key(linear_attributes[TCAM_ID_IPV4_LI][0], 20, rule, "0:030000a006b93132303900b30a0000010a000002");
    expect_key(linear_attributes[TCAM_ID_IPV6_LI][0], 80, rule,
               "2:90ab31320603303900b30a000001 27:a10a000002 43:a2");
    expect_key(linear_attributes[TCAM_ID_EDPL][0], 40, rule,
               "0:23b1e4a000085664d1d2d3d45152d5d653545556 22:4142");
    // The Ethernet part starts at byte 56, just behind the last field of ipv6_class (52 to 55), so
    // both QoS forms keep their offsets in the combined key.
    expect_key(l2_acl_qos_attributes[TCAM_PROTO_IPV4], 80, rule, qos_ipv4 + ethernet);
    expect_key(l2_acl_qos_attributes[TCAM_PROTO_IPV6], 80, rule, qos_ipv6 + ethernet);
    for (const auto protocol : {TCAM_PROTO_MPLS, TCAM_PROTO_L2}) {
        expect_key(linear_attributes[TCAM_ID_QOS][protocol], 16, rule, qos_mpls);
        expect_key(l2_acl_qos_attributes[protocol], 80, rule, qos_mpls + ethernet);
    }
    EXPECT_EQ(linear_attributes[TCAM_ID_PBR][TCAM_PROTO_L2].l2p, nullptr);

    // The flags that the rule above leaves clear.
    expect_key(linear_attributes[TCAM_ID_QOS][TCAM_PROTO_IPV4], 40, "21.2 26:60", "12:01 15.6 39.3");
    // Four bits go in, two each in 0a and 60, and four come out, two each in 50 and 24.
    expect_key(linear_attributes[TCAM_ID_QOS][TCAM_PROTO_IPV6], 80, "20:0a 26:60", "41:50 47:24");
}

TEST(ClassifierRecords, AccessList) {
    // A row can take back part of the base by repeating it. With bit 0.7 set, the second
    // 12:0100000a clears the four reversed bytes from logical 27, and the 16 bytes from logical 31
    // are expected at 16 to 31 instead, with a1 and a2 as their ends. Row 1.0 likewise swaps
    // 313233 for 41424344 at byte 8.
    expect_entries(ACL_STR,
                   {"2:0111122122313233 23:414243440a000001 31:a1 46:a2", "3:9111122122313233 12:0100000a"},
                   {
                       {"2:01", "2.4"},
                       {"0:0b", "2:c8"},
                       {"0:15", "2:a4"},
                       {"0:26", "2:62"},
                       {"0.6", "2.0"},
                       {"1.0", "3.5 8:313233 8:41424344"},
                       {"0.7", "12:0100000a 16:a1 31:a2"},
                   });
    expect_entries(L2_TCAM_POLICY_STR, {{"0:010203040506ffff", "0:010203040506"}});
}

TEST(ClassifierRecords, QosActions) {
    const row unmarked = {"16:ff0000ff0000ff0000ff0000ff0000ff", "3.7 10:0f0f 26:0f0f"};
    // Marking rows are XORed with the ff of the base, so 16:d0 means ff^d0 = 2f, opcode 2 in the
    // high half, and 11:0a means 0f^0a = 05, the resulting action. The refused rows combine opcode
    // 2 in one marking with opcode 3 in another.
    expect_entries(QOS_STR, unmarked,
                   {
                       {"0:55", "2:05 3:14"},
                       {"0:aa", "2:0a 3:28"},
                       {"1:61 2.0 11:0102030405", "1:21 2.4 3.0 6:0102 16:030405"},
                       {"2:06", ""},  // conform-aware, but without a policer
                       {"1:06 2:06", "1.7 2:c0 3.6 23.0"},
                       {"1.3", "2.7 3.1"},
                       {"1.4 5:64", "0:64 2.5 23.0"},
                       {"1.4 5:6449", "0:64 22:49 23.0"},
                       {"7:a5c3 9:0e", "4:aac3 20:07"},
                       {"4:01", "1:04"},
                       {"4:05", "1:08"},
                       {"2.3 4:05", "1:14"},
                   });
    // An opcode is written over the 15 of an unused marking, and so is the action that results.
    expect_entries(QOS_STR, unmarked,
                   {
                       {"16:d0c3", "9:43 11:0a"},                 // opcode 2 gives action 5
                       {"19:0700e0", "14:47 10:06"},              // opcode 8 gives 9, shifted by 5
                       {"25:e0b8 31:e028", "25:6e 27:0e 29:4a"},  // the parent: DSCP, shifted by 2
                       {"16:d0 19:c0", refused},
                       {"19:0d 22:0c", refused},
                       {"25:d0 31:c0", refused},
                   });
}

TEST(ClassifierRecords, PolicyRouting) {
    // The operations from logical 22 on are packed from byte 8 to byte 31. Operation 06 takes 21
    // bytes with its operand and 0e takes three, which makes 24 and ends at 31. After 06,
    // operation 01 needs four bytes and is refused, as is a third operation after 06 and 0e.
    expect_entries(PBR_STR, {"2:1112212223ff 20:07", "3:8421222307"},
                   {
                       {"0.1", "2.1 4:212223 4:1112"},
                       {"0:4d", "2:55"},
                       {"0.4", "2.3"},
                       {"0.5", "2.5"},
                       {"21:02132e040a000001ff", "0:02 3:28 8:132e040a000001"},
                       {"21:03010102030e040507ffffff", "0:03 3:28 8:010302010e05040720ffff"},
                       {"21:0206 42:aa0e0102", "0:02 3:30 8:06 28:aa0e0201"},  // fills the area
                       {"21:0124 38:aaff", "0:01 3:20 8:24 24:aa"},
                       {"21:ff032e0005", "0:ff 3:08 8:032e"},
                       {"21:0105", refused},
                       {"21:0206 43:01", refused},
                       {"21:0306 43:0e", refused},
                   });
}

TEST(PolicingRecords, WredAndPolicers) {
    // The two counts have 21 bits. The largest, 1fffff, is accepted; 2:20 makes the first one
    // 200000, a bit too wide, and is refused. The second is stored shifted by 10: 1fffff becomes
    // 7ffffc00, written low byte first as 00fcff7f.
    expect_entries(WRED_PROFILE_STR, {{"0:ffff1f00050c0211010000", "0:ffffdf8a0504"},
                                      {"8:ffff1f", "4:00fcff7f"},
                                      {"2:20", refused},
                                      {"2:40", refused},
                                      {"11:01", refused}});
    expect_entries(WRED_OFFSET_STR, {{"0:01 71:02ff", "0:01 71:02"}});
    expect_entries(WRED_CURVE_STR, {{"0:0102ffff", "0:0102"}});
    expect_keys(WRED_STR, {{"0:0102ffff", "0:0102"}});
    expect_entries(EFD_CONFIG_STR, {{"0:01 27:02ff", "0:01 27:02"}});
    expect_entries(LUT_POLICER_STR, {{"0:01020304ff", "0:01020304"}});
    expect_entries(FLOW_QOS_HASH_STR, {{"0:ff 24:ff07010203ffff", "0:010203 7:07"}});
    expect_entries(DYN_POLICER_STR, {{"0:64 8:e803 24:07", refused}});  // in no known units
}

TEST(MonitorRecords, MirrorInterceptAndVideo) {
    expect_keys(SPAN_FWD_STR, {{"0:01ff0203", "0:020301"}});
    // The value at logical 18 is kept when it is 64, but 1500 (dc05) comes out as 128.
    expect_entries(SPAN_FWD_STR, {"0:01020304 20:05060708ff", "0:0102030405060708"},
                   {{"18:40", "10:40"}, {"18:dc05", "10:80"}});
    expect_entries(LI_STR, {"1:010203ff 17:04 33:05", "0:0102039004 8:05"}, {{"0.0", "3.0"}, {"0.1", "3.5"}});
    // Byte 4 of the record selects the addresses: at zero the two four-byte ones from logical 5
    // are used, at one the 32 bytes from logical 43, whose first and last are a1 and a2.
    expect_entries(LI_MD_STR,
                   {"0:01020301 5:0a0000010a000002111213142122232431324142 39:51525354a1 74:a2",
                    "0:01020399 12:1112131421222324 22:3132004142 28:51525354"},
                   {{"", "4:0a0000010a000002"}, {"4:01", "32:a1 63:a2"}});
    // Bits 0 and 1 of the first byte choose what lies at byte 11: nothing when both are clear, the
    // four bytes from logical 21 for bit 0 alone, the five from logical 25 for both.
    expect_entries(VIDMON_STR, {"1:01020304050607ff 21:111213142122232425", "0:91 4:01020304050607"},
                   {{"0.2", "1.5"}, {"0.0", "0.5 11:11121314"}, {"0:03", "0:60 11:2122232425"}});
}

}  // namespace
}  // namespace fwd::literal
