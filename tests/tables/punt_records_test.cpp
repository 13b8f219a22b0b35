// Punt reasons, LPTS, BFD, CFM, the timers and the pre-route table, on literal bytes.
#include "tables/key_hash.h"
#include "tables/literal_entries.h"
#include "tables/punt/lpts_key.h"

namespace fwd::literal {
namespace {

TEST(PuntRecords, Reason) {
    expect_entries(PUNT_REASON_STR, {"", "0.0 8:cf05"},  // counter 1487
                   {
                       {"24:05", "8:cf05 8:de05"},
                       {"0.0 8:04030201 24:05", "0.4 8:cf05 8:04030201"},
                       {"0.1", "0.3"},
                       {"0.4", "0.2"},
                       {"1.6", "0.1"},
                       {"2.2", "4.5"},
                       {"0:ecbffbff 32:ffffffffffffffffffffffff 50:ff 52:ffffffffff", ""},
                       {"28:01020304 44:111213ff1516 51:17", "2:1211c0161513 12:17010203"},
                       {"4:0f", "1:0f"},
                       {"4:10", "1:20"},
                       {"4:15", "1:25"},
                       {"4:16", "1:28"},
                       {"4:3d", "1:4f"},
                       {"4:47", "1:ff"},
                       {"57:02 58:0004000000f1020300bcfa 71:010600000001000000010203ff 84:0101",
                        "0.6 16:bc3a4440 20:01020381"},
                       {"4:48", refused},
                       {"57:05", refused},
                   });
    expect_entries(LPTS_HASH_STR, {{"0.0 8:07 47:02", "0.4 4.7 8:07"}});
    expect_entries(LPTS_KEY_SEL_STR, {{"0:ff 8:01 12:02 16:03", "0:01 4:02 8:03"}});
    expect_keys(PUNT_REASON_STR, {{"0:afff", "0:af"}});
}

TEST(PuntRecords, LptsKey) {
    expect_keys(
        LPTS_HASH_STR,
        {
            // TCP to port 179 between two addresses, in any VRF: mask 2317, length 28.
            {"0:01 8:01 16:0a000001 32:0a000002 49:06 56:b300 62:01",
             "0:0d090838 5:01 12:c020 18:b3000a0000020a000001"},
            {"0:452301 4:09 8:01 48:01110201 58:3500 63:01", "0:f20f0838 5:45236109 12:38023500"},
            {"0:01 8:01 49:01 56:ffff 60:0811 62:01", "0:01090838 5:01 12:2040 19:08"},
            {"0:01 8:01 49:02 60:0811 62:01", "0:01090838 5:01 12:4060 19:11"},
            {"0:01 8:01 49:32 52:01020304 62:01", "0:01090838 5:01 12:4086 16:01020304"},
            {"0:01 8:01 49:59 56:ffff 62:01", "0:01090838 5:01 12:200b"},
            {"0:01 8:02 12:01", "0:00085078 5:01"},
            {"0:01 8:01 12:03 16:01020304 49:f7 56:c80e 62:01", "0:0901c028 5:01 12:f700c80e01020304"},
            {"0:01 4:07 8:03 12:02 48:01010101 58:ffff 62:0101", "0:80089818 5:01 8:07"},
            {"8:00", refused},
            {"8:04", refused},
            {"8:01 12:04", refused},
        });
}

TEST(PuntRecords, LptsKeyOfAPacketMatchesTheStoredFlow) {
    const auto flow = image("0:01 8:02 12:01 47:01 49:06 56:b300 62:01");
    auto packet = lpts_hash_key_params_t::from_bytes(
        image("0:05 4:09 8:02 12:01 16:fe80 47:01 49:060101 56:b300cdab 62:0101"));
    lpts_hash_key_t stored{};
    ASSERT_EQ(hvx_l2p_key_xlate(LPTS_HASH_STR, flow, stored.bytes), OK_pushHW);
    EXPECT_EQ(load_le<u32>(stored.bytes + 20), bob_hash({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(stored.bytes[43], 1);

    const u32 mask = stored[lpts_hash_key_t::fields_mask];
    EXPECT_EQ(lpts_form_hash_key_from_params(mask, packet), stored);
    packet.set(lpts_hash_key_params_t::local_port, 22);
    EXPECT_NE(lpts_form_hash_key_from_params(mask, packet), stored);
}

TEST(BfdRecords, Sessions) {
    expect_keys(HWBFD_HASH_RSLT_STR, {{"0:ffffffff01020304", "0:01 4:01020304"}});
    expect_entries(HWBFD_HASH_RSLT_STR, {{"0:01020304", "0:01020304"}});
    expect_entries(HWBFD_ASYNC_SESSION_STR, {"4:01020304 52:ffffffffffffffff09", "0:01020304 16.0 20:09"},
                   {{"16:20", "19:01"},
                    {"16:22 9:01", "19:01 31.7"},
                    {"16:3d 10:01", "19:02 31.6"},
                    {"16:01 8:01 11:01", "19:03 16.0 31.5"},
                    {"16:02", refused}});
    expect_entries(
        HWBFD_ECHO_SESSION_STR,
        {"20:01020304 25:010101 76:08 92:3412ff 96:83 100:09", "0:01020304 16:073412 20:09 24:08"},
        {{"32:22", "19:01"}, {"32:3d", "19:02"}, {"32:01", "19:03"}, {"32:20", refused}, {"32:00", refused}});
}

TEST(BfdRecords, Templates) {
    expect_entries(HWBFD_ASYNC_PACKET_STR, {"8:ffffffff01020304 20:a1 128:d1 151:d2", "3.7 12:01020304a1"},
                   {
                       {"0:20 4:0107 16:0e 33:a2ff 80:45 99:b2ff 120:c1 127:c2",
                        "0:070e42 3.6 4:2a 29:a245 49:b2c1 57:c2d1 81:d2"},
                       {"0:21 16:24 119:b2", "1:246c 4:54 91:b2 100:d1 123:d2"},  // the longest
                       {"0:01 16:0e 80:02e1e2ff", "1:0e28 4:10 30:e1e2d1 55:d2"},
                       {"0:21 16:25", refused},
                       {"0:20 16:c8", refused},
                       {"0:01 16:3d 80:01", refused},
                       {"0:20 16:0e000001", refused},
                       {"0:01 80:00", refused},
                       {"0:01 80:11", refused},
                       {"0:22", refused},
                   });
    expect_entries(HWBFD_ECHO_PACKET_STR,
                   {
                       {"0:22 8:09 12:0e 16:a1 76:45 116:c1 124:ff", "1:0e2a802a 12:09 16:a1 30:45 50:c1"},
                       {"0:3d 12:3c 123:c2", "1:3c6c806c 123:c2"},
                       {"0:20", refused},
                       {"0:01 76:01", refused},
                   });
}

TEST(OamRecords, ContinuityCheck) {
    expect_keys(CFM_HWO_RX_RSLT_STR, {{"0:010205e00b", "0:2b000102"}});
    expect_entries(CFM_HWO_RX_SESSION_STR, {"48:ffffffff", "3.7"},
                   {{"0.0", "3.4"},
                    {"0.1", "3.6"},
                    {"0.2", "3.5"},
                    {"1:010203040506 7:0381 9:1112fd21222324313233ff 32:414243ff",
                     "0:0506000a0102030411120602003132330041424321222324"}});
    expect_entries(CFM_HWO_TX_SESSION_STR, {"1:ff 146:ffffffffff", "3.7"},
                   {{"0.0", "3.4"},
                    {"0.1", "3.3"},
                    {"2:0655313233ff 20:1112ffff2122232425262728 38:46ff01a1",
                     "0:11125540468701a12122232425262728 136:313233"},
                    {"32:010203040506 42:b1 89:b2c1c2d1 143:d2d3d4",
                     "28:c1c2 32:b1 79:b2d1 131:d20102d3d4 140:03040506"}});
    expect_entries(LMM_COUNTER_STR, {{"0:01020304ff", "0:01020304"}});
}

TEST(OamRecords, Timers) {
    expect_entries(TBPG_ANCHOR_STR,
                   {{"0:08 4:0102030405 24:06", "0:010200080304 8:06 12:05"}, {"0:09", refused}});
    expect_entries(TBPG_SESSION_CTRL_STR, {"0:01020304050607 11:0109", "0:0506030401028007"},
                   {{"7:01", "8:09"}, {"7:05", "8:09"}, {"7:06", ""}, {"7:09", refused}});
}

TEST(InjectRecords, PreRoute) {
    expect_keys(PRRT_PIT_STR, {{"0:010203040cff", "0:010203040c"}});
    expect_entries(
        PRRT_PIT_STR, {"1:ffffdc05", "0:dc05"},
        {
            {"5:ffffffffffffffffffffffff", ""},
            {"0.0 6:111213142122232431323334414200000000515253546162717273ff 46:81828384",
             "3.7 4:717273 8:81828384131412112122232431323334515253544142 30:6162"},
            {"0.0 5:03", "3.7 7:c0"},
            {"0.0 5:15", "3.7 7:a8"},
            {"0.0 5:28", "3.7 7:14"},
            {"0.1 5:01452301000110000000002122232431323334", "3.6 4:3132008000513412000001 16:21222324"},
            {"0.3 12:010203040506 26:0708", "3.3 4:0102 8:03040506"},
            {"0.1 0.2 12:010203040506 26:0708", "3.4 3.5 4:0102070803040506"},
        });
    expect_entries(RMI_MCB_STR, {{"0:ffffffff", ""}});
}

}  // namespace
}  // namespace fwd::literal
