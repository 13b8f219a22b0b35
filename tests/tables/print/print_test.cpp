// The texts of entries, keys and TCAM lines, and what becomes of them in a short buffer.
#include "tables/print/print.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "tables/adjacency/physical.h"
#include "tables/bridge/physical.h"
#include "tables/catalogue.h"
#include "tables/intf_hash/physical.h"
#include "tables/ldi/physical.h"
#include "tables/leaf/physical.h"
#include "tables/mapping.h"
#include "tables/policer/convert.h"
#include "tables/print/printers.h"
#include "tables/punt/lpts.h"
#include "tables/tcam/keys.h"
#include "tables/tcam_ids.h"
#include "tables/xid/physical.h"

namespace fwd {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using bytes = std::vector<u8>;

// What a printer writes when it has room, which must be as long as it says.
std::string text_of(auto print) {
    std::vector<char> buffer(entry_text_size, '?');
    const int length = print(std::span(buffer));
    std::string text(buffer.begin(), std::find(buffer.begin(), buffer.end(), '\0'));
    EXPECT_EQ(length, int(text.size()));
    return text;
}
std::string entry(int id, bytes_view data, u32 index = 0) {
    return text_of([&](auto buffer) { return snprintf_struct(id, buffer, data, index); });
}
std::string key(int id, const bytes& data) {
    return text_of([&](auto buffer) { return snprintf_key_struct(id, buffer, data); });
}
std::string match(u32 tcam, u32 protocol, bytes_view value, bytes_view mask, u32 width = 32) {
    return text_of(
        [&](auto buffer) { return snprintf_tcam_value_mask(tcam, protocol, buffer, value, mask, width); });
}
std::string result(u32 tcam, const bytes& data) {
    return text_of([&](auto buffer) { return snprintf_tcam_result(tcam, 0, buffer, data); });
}

std::string line(std::string_view label, std::string_view value) {
    return fmt::format("{:35}= {}\n", label, value);
}
std::string line(std::string_view label, u32 value) {
    return line(label, fmt::format("{0:11} (0x{0:x})", value));
}
long line_count(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST(Frame, EveryTableKeepsWithinEveryBuffer) {
    for (int id = 0; id < int{HVX_MAX_STRUCTURES}; ++id)
        for (const u8 fill : {0x00, 0xff}) {
            SCOPED_TRACE(id);
            const bytes data(catalogue[id].entry_size, fill);
            const std::string texts[] = {entry(id, data), key(id, data)};
            const bool silent =
                id == 19 || id == ISID_STR || id == QOS_EXT_STR || id == FLOW_INDEX_Q_ARRAY_STR;
            EXPECT_EQ(texts[0].empty(), silent);
            if (catalogue[id].struct_type == HASH && hvy_tid_of(id) != HVY_TID_MAX) {
                EXPECT_THAT(texts[1], Not(HasSubstr("not implemented")));
            }

            for (const bool of_key : {false, true})
                for (const size_t size : {size_t{0}, size_t{1}, size_t{40}, texts[of_key].size()}) {
                    const std::string& whole = texts[of_key];
                    std::string buffer(size + 1, '?');
                    const std::span room(buffer.data(), size);
                    const size_t length =
                        of_key ? snprintf_key_struct(id, room, data) : snprintf_struct(id, room, data, 0);
                    EXPECT_EQ(buffer.back(), '?');
                    EXPECT_LE(length, whole.size());
                    EXPECT_GE(length, std::min(size, whole.size()));
                    if (size) {
                        EXPECT_EQ(buffer.c_str(), whole.substr(0, size - 1));
                    }
                }
        }
}

// Each family lists its own tables; a table in two lists would print twice.
TEST(Frame, EveryTableHasOnePrinterAtMost) {
    std::array<int, HVX_MAX_STRUCTURES> printers{};
#define COUNT(family) \
    for (const printer_row& row : family##_printers) ++printers.at(row.number);
    FWD_PRINTER_FAMILIES(COUNT)
#undef COUNT
    for (int id = 0; id < int{HVX_MAX_STRUCTURES}; ++id) EXPECT_LE(printers[id], 1) << id;
}

TEST(Frame, LeavesTheBufferAloneForANumberThatIsNoTables) {
    for (const int id : {-1, 154, 0x7fffffff}) {
        std::string buffer = "before";
        EXPECT_EQ(snprintf_struct(id, buffer, {}, 0), 6);
        EXPECT_EQ(buffer, "before");
    }
    EXPECT_THAT(key(-1, {}), HasSubstr("key print for structure 4294967295 not implemented"));
}

TEST(Frame, StopsAfterTheLineThatWasCut) {
    const bytes pppoe{4, 0x02, 0x01, 7, 0};
    EXPECT_EQ(key(PPPOE_STR, pppoe),
              "KEY:\n"
              "  hash_tbl_id                      =           4 (0x4)\n"
              "  parent_uidb_index                =         258 (0x102)\n"
              "  pppoe_sid                        =           7 (0x7)\n");
    char buffer[6];
    EXPECT_EQ(snprintf_key_struct(PPPOE_STR, buffer, pppoe), 5 + 55);
    EXPECT_STREQ(buffer, "KEY:\n");

    // Without any room, only a notice is counted.
    EXPECT_EQ(snprintf_struct(IP_LEAF_STR, {}, {}, 0), 0);
    EXPECT_EQ(snprintf_struct(EDPL_STR, {}, {}, 0), 37);
}

TEST(Entries, ThatShareAPrinterReadAlike) {
    bytes data(32);
    for (size_t i = 0; i < data.size(); ++i) data[i] = 37 * i + 11;
    const std::pair<int, int> pairs[] = {{58, 59},  {61, 62},   {71, 72},   {73, 74},   {73, 136},  {73, 137},
                                         {75, 76},  {111, 112}, {110, 138}, {110, 139}, {120, 126}, {8, 121},
                                         {56, 131}, {56, 132},  {122, 124}, {50, 55}};
    for (const auto& [one, other] : pairs) EXPECT_EQ(entry(one, data), entry(other, data)) << other;
}

TEST(Entries, HaveTheirExactTexts) {
    const struct {
        int id;
        bytes data;
        std::string text;
    } cases[] = {
        {IFH2UIDB_STR,
         {0, 0, 0, 0x11, 0, 0, 7, 0},
         "RESULT: \n" + line("  uidb_index", 7) + line("  valid", 1) + line("  match", 1) + line("  bvi", 0)},
        {GLOBAL_CFG_COP_REG_STR,
         {0, 0, 0, 0, 0, 0, 0xff, 0xff},
         line("  router_id", 0) + line("  mpls_entropy_label", 0) + line("  router_id_epoch_count", 65535) +
             line("  ip_7tuple_lb_hash", 0) + line("  mpls_ttl_propagate", 0) + line("  frr_active", 0) +
             line("  v6_flow_label_hash_en", 0)},
        {IPM6_BIDIR_STR, {}, "\r"},
        {VRRP_MAC_STR, {}, "RESULT: \n"},
        {IPOE_STR, {0x17, 0x18}, "RESULT:\n  uidb_idx: 0x1817\n"},
        {MSTI_STR, {0xe0, 18}, "ING_BLK, EGR_BLK, LEARN, learnkey: 18"},
        {EVPN_MH_PEER_STR, {0xff, 0xff, 0xff, 0xff}, "\nSHG label:: -1"},
        {LAG_STR, {0, 0, 3, 0x40, 0, 0x05, 0x0c, 0, 0, 0, 9}, "   3      1      5      9        8\n"},
        {LAG_STR, {0, 0, 0, 0, 0, 0x05, 0x08}, "   0      0      5      0        4\n"},
        {LAG_STR, {0, 0, 0, 0, 0, 0x05, 0x04}, "   0      0   1029      0        0\n"},
        {BD_STR, {}, "\nFlags: None, Learn Key: 0x00, Full Age: 0, Learn limit: 0"},
        {XID_STR, {}, "\nType: PBB\nFlags: Load balance flow based"},
        {XID_EXT_STR, {}, "\n"},
        {XID_EXT_STR,
         {0, 0, 0, 0x20},
         "\nBroadcast storm control\n\nStorm Control enabled for: Broadcast, PPS, Pointer: 0x00000000"},
        {SRV6_GLB_ENCAP_STR,
         {0, 0, 0, 0, 0x20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xfc, 0, 1, 2, 3},
         line("  src_addr", "2001::1") + "  SRGB 0:\n    fc:00:01:02:03\n  SRGB 1:\n    00:00:00:00:00\n"},
    };
    for (const auto& [id, data, text] : cases) EXPECT_EQ(entry(id, data), text) << id;

    EXPECT_THAT(entry(PBR_STR, {}), HasSubstr("snprintf__PBR_STR() not implemented, "));
    EXPECT_EQ(entry(GLOBAL_CFG_STR, {}, 4), "");
    EXPECT_THAT(entry(PUNT_REASON_STR, {}, 175), StartsWith("Entry for PUNT_BFD_REMOTE\n"));
    EXPECT_THAT(entry(PUNT_REASON_STR, {}, no_entry_index), StartsWith("Entry for Out of Range\n"));
    EXPECT_THAT(entry(WRED_OFFSET_STR, bytes(65, 1)),
                EndsWith(" part4 dscp 01 01 01 01  01 01 01 01  01 01 01 01  01 01 01 01\n"
                         " part5 exp  01 00 00 00  00 00 00 00\n"));
    EXPECT_EQ(line_count(entry(EGR_UIDB_STR, {})), 51);
    EXPECT_EQ(line_count(entry(EGR_UIDB_STR, bytes{0, 0, 0, 0x40})), 60);
}

TEST(Entries, ShowTheViewsThatTheirFlagsChoose) {
    leaf_f leaf{};
    EXPECT_EQ(line_count(entry(IP_LEAF_STR, leaf.bytes)), 24);
    leaf.set(leaf_f::recursive, 1).set(leaf_f::non_recursive, 1).set(leaf_f::srv6_func_valid, 1);
    leaf.set(leaf_f::r_fwd::srv6_function, 38).set_label(3, mpls_label_st::of(777, true));
    std::string text = entry(IP_LEAF_STR, leaf.bytes);
    EXPECT_THAT(text, Not(HasSubstr("Non recursive:")));
    EXPECT_THAT(text, HasSubstr(line("  3: label", 777)));
    EXPECT_THAT(text, HasSubstr("  neither srv6a_ptr nor srv6_stats_ptr valid\n" + line("  srv6a_ptr", 0) +
                                line("  srv6_function", "         38 (0x26) (Invalid)")));

    label_leaf_f label{};
    label.set(label_leaf_f::recursive, 1).set(label_leaf_f::p2mp, 1).set(label_leaf_f::collapsed, 1);
    EXPECT_THAT(entry(MPLS_LEAF_STR, label.bytes),
                testing::ContainsRegex(
                    "Recursive:\n.*P2MP:\n.*  backup_fab_info: backup_fab_slotmask= .*Collapsed:\n"));
    label = label_leaf_f{}.set(label_leaf_f::vc_label_vpws, 1).set(label_leaf_f::vpws::xid, 5);
    EXPECT_THAT(entry(MPLS_LEAF_STR, label.bytes), HasSubstr(line("  xid: raw", 5)));
    label.set(label_leaf_f::vpws::xid, 0x80000005);
    EXPECT_THAT(entry(MPLS_LEAF_STR, label.bytes), HasSubstr(line("  xid: lag", 0) + line("  xid: key", 5)));

    auto path = nrldi_f{}.set(nrldi_f::frr::sr_bkup_lbl, 0x12345);
    EXPECT_THAT(entry(NR_LDI_STR, path.bytes),
                HasSubstr("sr_bkup_lbl                        =       74565 (0x12345)\n"));
    path.set(nrldi_f::ldi_collapsed, 1);
    EXPECT_THAT(entry(NR_LDI_STR, path.bytes),
                Not(testing::ContainsRegex("sr_bkup_lbl|egress_ifhandle|output_label_2")));

    const auto tunnel = txadj_f{}.set(txadj_f::gre_adj, 1).set(txadj_f::gre::ip_dst, 0x0200000a);
    EXPECT_THAT(entry(TX_ADJ_STR, tunnel.bytes), HasSubstr(line("  ip_dst", "10.0.0.2")));
    EXPECT_THAT(entry(NHINDEX_STR, tunnel.bytes), HasSubstr(line("  gre_rhb_1", 0) + "collapsed:\n"));
}

TEST(Entries, ShowAClassOnAnInterface) {
    using f = qos_intf_fields_st;
    const auto owned = f{}.set(f::l1_oh_size, -4)
                           .set(f::queue_id, 0x10203)
                           .set(f::wred_offset_array::offset_array_0, 076543210);
    const std::string text = entry(QOS_INTF_STR, owned.bytes);
    EXPECT_THAT(text, HasSubstr(line("  val", 4294967292)));
    EXPECT_THAT(text, HasSubstr("\nqueue_id 66051\n"));
    EXPECT_THAT(text, HasSubstr(line("", " 7 6 5 4 3 2 1 0")));
    EXPECT_THAT(entry(QOS_STR, bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x40}),
                HasSubstr(line("child_conform: mark", 1) + line("child_conform: value", 5)));
}

TEST(Entries, DecodeAPolicerInTheUnitsOfItsIndex) {
    log_qos_pol_cfg_params_st cfg{};
    cfg.rb.kbps = {.cir_kbps = 64000, .eir_kbps = 0, .cb_bytes = 10000, .eb_bytes = 0};
    policer_read_response_type_st policer{};
    ASSERT_EQ(x86_pol_l2p(cfg, policer), OK_pushHW);
    policer.current_bucket = -2;
    EXPECT_THAT(entry(STATIC_POLICER_STR, bytes_of(policer), 179), HasSubstr("rates in pps"));
    EXPECT_THAT(entry(STATIC_POLICER_STR, bytes_of(policer), 180), HasSubstr("rates in Kbps"));
    const std::string text = entry(DYN_POLICER_STR, bytes_of(policer), 0);
    EXPECT_THAT(text, HasSubstr(line("current_bucket", "         -2 (0xfffffffffffffffe)")));
    EXPECT_THAT(text, testing::ContainsRegex("committed rate +6[34][0-9]{3}   limit      10000 "));
}

TEST(ItemLists, WrapNamesUnderTheFirstAndValuesToTheMargin) {
    // The first line is exactly 70 long after "BVI", and so goes on.
    EXPECT_EQ(entry(BD_STR, bytes(4, 0xff)),
              "\nFlags: EVPN BD, IGMP Snoop Enable, MLD Snoop Enable, Learn Enable, BVI, BVI PW Optimized,\n"
              "       VNI, VNI Ingress Replication, VNI stitching, VNI iVXLAN, coherency,\n"
              "       Learn limit drop, Learn limit no learn, MMRP Enabled, P2MP Tree Enabled,\n"
              "       PW over BVI, EVPN Flow Label, Learn Key: 0x00, Full Age: 0, Learn limit: 0,\n"
              "BVI TCAM index: 0x000000, rep_root_vniole: 0x00000000, Head-end P-Tree Int Label: 0");
}

TEST(ItemLists, ShowWhatACrossConnectsKindUses) {
    using f = xid_result_st;
    auto bundle = f{}.set(f::link_bundle, 1).set(f::lb_hash_sel, 1).set(f::info::lag::lag_raw_hash, 32);
    EXPECT_EQ(entry(XID_STR, bundle.bytes), "\nType: Bundle\nFlags: None\nuIDB Index: 0x0000, LAG ID: 0" +
                                                line("  vpws_remote_pw", 0) +
                                                ", EFP egress hash: XID value based, value = 33");
    bundle.set(f::vpls_service, 1).set(f::bd_id, 9).set(f::shg, 2);
    EXPECT_THAT(entry(XID_STR, bundle.bytes), EndsWith("value = 33\nBridge Domain ID: 9, SHG: 2"));

    auto wire = f{}.set(f::pw, 1).set(f::cw, 1).set(f::info::pw::vc_label, mpls_label_st::of(0x123, true));
    EXPECT_THAT(entry(XID_STR, wire.bytes),
                EndsWith("\nFlow based hash, nR-LDI Hash: 0x00, R-LDI Hash: 0x00, LAG Hash: 0x00, VC output "
                         "label: 0x00123,\n"
                         "EOS: 0x1, EXP: 0x0, LDI: 0x0000, stats ptr: 0x00000000"));
    wire.set(f::virtual_xid, 1).set(f::info::evpn::evpn_stats_ptr, 0x42);
    EXPECT_EQ(
        entry(XID_STR, wire.bytes),
        "\nType: EVPN (with control word)\nFlags: Type 5, Load balance flow based, stats_ptr: 0x000042");
}

TEST(Keys, ReadEachFieldInItsByteOrder) {
    EXPECT_THAT(key(L2_BRGMEM_STR, {9, 1, 0, 0, 0, 0x12, 0x34}), EndsWith(line("  olist_idx", 0x1234)));
    EXPECT_THAT(key(NSH_SC_STR, {9, 255, 0, 1, 2}), EndsWith(line("  spi", 258) + line("  si", 255)));
    EXPECT_THAT(key(GRE_QUAL_STR, {9, 10, 0, 0, 1}), HasSubstr(line("  ipv4 source_ip", "10.0.0.1")));
    EXPECT_THAT(key(VRRP_MAC_STR, {9, 0, 0, 0x5e, 0, 1, 0x0a}), HasSubstr(line("  mac", "0000.5e00.010a")));
    EXPECT_THAT(key(L2_SMAC_STR, {9, 1, 0, 0, 0xab}), HasSubstr("  mac:\n    mac[0]:        171 (0xab)\n"));
    EXPECT_EQ(key(MSTI_STR, {48, 1, 2, 0, 0, 5}),
              "KEY:\n" + line("  msti", 5) + line("  main_int_ifh", 0x201));
    EXPECT_EQ(key(EVPN_MH_PEER_STR, {9, 1, 0, 0, 0, 2}), "\nhash_tbl_id: 0x00000009, router_id: 1, esi: 2");
    EXPECT_EQ(key(QOS_EXT_STR, {1, 2}), line("qos_index", 0x201));

    using f = lpts_hash_key_t;
    const auto flow_key = [](const f& flow) {
        bytes data{9};
        for (const u8 byte : flow.bytes) data.push_back(byte);
        return key(LPTS_HASH_STR, data);
    };
    EXPECT_THAT(flow_key(f{}.set(f::hash_afi, 3)), EndsWith(line("  bfd: l4protocol", 0)));
    EXPECT_THAT(flow_key(f{}.set(f::hash_afi, 1).set(f::ipv46_flow::u_type, 4).set(f::ipv46_flow::spi, 6)),
                HasSubstr(line("  ipv4/6: spi", 6) + line("  ipv6: local_collapsed_addr", "0.0.0.0")));
}

TEST(TcamLines, ShowTheAddressesAndWhatElseTheyMatchOn) {
    const bytes value{10, 1, 0, 0}, mask{255, 255, 0, 0};
    const std::string addresses = line("src_addr", "10.1.0.0") + line("src_addr_mask", "255.255.0.0") +
                                  line("dest_addr", "0.0.0.0") + line("dest_addr_mask", "0.0.0.0");
    EXPECT_EQ(match(TCAM_ID_IPV4_ACL, 0, value, mask), addresses);
    EXPECT_THAT(match(TCAM_ID_IPV4_ACL, 0, value, mask, 16), StartsWith(line("src_ip", "10.1.0.0")));

    using f = qos_ipv4_lookup_key_st;
    const auto vid = f::vlan_tags / vlan_tags_st::outer / vlan_st::vid;
    EXPECT_EQ(match(TCAM_ID_QOS, TCAM_PROTO_IPV4, f::from_bytes(value).set(vid, 100).bytes,
                    f::from_bytes(mask).set(vid, 0xfff).bytes),
              addresses + line("vlan_tags.outer.vid", "64 / fff"));

    const bytes ones(80, 0xff);
    const std::string ipv6 = match(TCAM_ID_PBR, TCAM_PROTO_IPV6, {}, ones);
    EXPECT_THAT(ipv6, StartsWith(line("uidb_index", "0 / ffff") + line("ipv6_src_addr", "::")));
    EXPECT_THAT(ipv6, HasSubstr(line("prot_tcp_flags.tcp_flags.tcp_ack", "0 / 1")));
    EXPECT_THAT(ipv6, Not(HasSubstr("acl_info")));
    EXPECT_EQ(match(TCAM_ID_QOS, TCAM_PROTO_MPLS, ones, ones), "");
    EXPECT_EQ(match(TCAM_ID_L2_ACL, 0, ones, ones), "");

    EXPECT_EQ(result(TCAM_ID_IPV4_LI, ones), "");
    EXPECT_EQ(line_count(result(TCAM_ID_QOS, ones)), 62);
    EXPECT_THAT(result(TCAM_ID_QOS, ones), EndsWith(line("parent.mark_violate.field2.value", 63)));
}

TEST(TcamLines, WalkThePolicyActionsWithinTheirArea) {
    const auto policy = [](u8 count, bytes actions) {
        actions.insert(actions.begin(), {count, 0, 0, 0, 0, 0, 0, 0});
        return result(TCAM_ID_PBR, actions);
    };
    constexpr int header = 15, next_hop = 6;
    EXPECT_EQ(line_count(policy(2, {0, 4, 10, 0, 0, 1})), header);
    EXPECT_THAT(policy(2, {4, 10, 0, 0, 1, 9}), EndsWith(line("  next_hop", "10.0.0.1")));
    EXPECT_THAT(policy(2, {1, 0, 0, 0, 0x24, 0x20, 1}), EndsWith(line("  next_hop", "2001::")));
    EXPECT_THAT(policy(1, {6, 0, 1, 2, 255, 0, 0, 0, 7}),
                HasSubstr(line("  spi", 258) + line("  si", 255) + line("  m1", 7)));
    EXPECT_EQ(line_count(policy(1, bytes(40, 4))), header + next_hop);
    EXPECT_EQ(line_count(policy(255, bytes(40, 4))), header + 4 * next_hop);
}

}  // namespace
}  // namespace fwd
