// What a reason's entry makes of a punt, shown on packets whose TTL has run out.
#include "dplane/punt/ce_encap.h"
#include "support/router.h"

namespace fwd {
namespace {

using entry_f = punt_reason_entry_log_st;
using dest_f = punt_dest_info_log_st;

constexpr counter punted = punt_counter(PUNT_TTL_EXCEEDED);
constexpr counter policed = punt_counter(PUNT_TTL_EXCEEDED, punt_event::policed);

class PuntCore : public Router {
protected:
    PuntCore() { cp.route("10.1.0.0/16", cp.path(port1, neighbour)); }

    void add_destination(hvx_punt_dest_node type) {
        punt_dest_info_log_st node = entry.record[entry_f::dest_nodes[0]];
        entry.set(entry_f::dest_nodes[1], node.set(dest_f::node_type, type)).set(entry_f::dest_count, 2);
    }

    cp_entry<HVY_TID_PUNT_REASON> entry = cp.enable_punt(PUNT_TTL_EXCEEDED, PRIORITY_LOW);
    const frame_bytes expired = udp(port0, "10.0.0.1", "10.1.0.2", {.ttl = 1});
};

TEST_F(PuntCore, WritesTheHeaderByteForByte) {
    cp.receive("10.0.0.2");
    cp.enable_punt(PUNT_UNKNOWN_IFIB, PRIORITY_LOW);
    port0.set(uidb_ing_l3_st::uidb_ifhandle, 0x0a0b0c0e);
    const frame_bytes frame = udp(port0, "10.0.0.1", "10.0.0.2");
    const outcome result = send(port0, frame);
    ASSERT_THAT(result, AllOf(Punted(PUNT_UNKNOWN_IFIB, frame), Counted(punt_counter(PUNT_UNKNOWN_IFIB))));
    EXPECT_EQ(result.punts[0].priority, PRIORITY_LOW);

    // The flow's hash is 0x8516ec4a, and the member bytes are cut from it.
    frame_bytes expected = from_hex(
        "0c0f 0000 0000 004a 0000 4aec1685 b7ec 0000 0e0c0b0a"
        "0029 0109 0001 0e03 0000 0000 0000 3c00 00000000 00000000 00000000 0000 0000");
    punt_hdr_st::at(expected.data()).set(punt_hdr_f::np_port, port0.port->index);
    EXPECT_THAT(result.punts[0].header.bytes, testing::ElementsAreArray(expected));
}

TEST_F(PuntCore, SendsEachDestinationItsOwnCopyAndCountsOnce) {
    add_destination(HVX_PUNT_DEST_NODE_RP_STANDBY);
    const outcome result = send(port0, expired);
    ASSERT_THAT(result.punts, SizeIs(2));
    EXPECT_THAT(result, Counted(punted));
    EXPECT_EQ(result.punts[0].header, result.punts[1].header);
    for (const cp_punt& punt : result.punts) EXPECT_EQ(punt.packet, expired);

    entry.set(entry_f::dest_count, 0);
    EXPECT_THAT(send(port0, expired), AllOf(Vanished(), Counted(punted)));
}

TEST_F(PuntCore, PuntsAChainedPacketWhole) {
    add_destination(HVX_PUNT_DEST_NODE_RP_ACTIVE);
    const frame_bytes jumbo = udp(port0, "10.0.0.1", "10.1.0.2", {.ttl = 1, .payload = counting_bytes(9000)});
    const outcome result = send(port0, jumbo);
    ASSERT_THAT(result.punts, SizeIs(2));
    for (const cp_punt& punt : result.punts) EXPECT_EQ(punt.packet, jumbo);
}

TEST_F(PuntCore, SendsNothingUnderAnEntryThatCannotBeServed) {
    add_destination(HVX_PUNT_DEST_NODE_LC_ACTIVE_ALT);
    EXPECT_THAT(send(port0, expired), Dropped(counter::drop_due_to_invalid_table_content));
    entry.set(entry_f::dest_count, 1).set(entry_f::sid, LOGICAL_STREAM_ID_INVALID);
    EXPECT_THAT(send(port0, expired), Dropped(counter::drop_due_to_invalid_table_content));
    EXPECT_EQ(counted(punted), 0);
}

TEST_F(PuntCore, CountsOnAPairOfItsOwnAndOnTheReason) {
    const u32 pair = cp.allocate_counters(2);
    entry.set(entry_f::is_dynamic_stats, 1).set(entry_f::stats_ptr, hvx_lptr_t::of(pair));
    EXPECT_THAT(send(port0, expired), AllOf(Punted(PUNT_TTL_EXCEEDED), Counted(punted)));
    entry.set(entry_f::zero_policer, 1);
    EXPECT_THAT(send(port0, expired), Dropped(policed));
    for (const u32 index : {pair, pair + 1}) {
        EXPECT_EQ(counted(index).packets, 1);
        EXPECT_EQ(counted(index).bytes, expired.size());
    }
}

TEST_F(PuntCore, HoldsAFloodToItsPolicerAndLetsTheRestThrough) {
    constexpr u64 burst = 400, rate = 2000;  // of this reason's static policer
    cp.enable_punt(PUNT_ARP, PRIORITY_CRUCIAL);
    const frame_bytes transit = udp(port0, "10.0.0.1", "10.1.0.2");
    std::vector<frame_bytes> flood(1000, expired);
    flood.push_back(ethernet(broadcast_mac, neighbour, ETHERTYPE_ARP, counting_bytes(46)));
    flood.push_back(transit);

    advance(1);
    const outcome result = send(port0, flood);
    EXPECT_NEAR(counted(punted), burst, 2);
    EXPECT_EQ(counted(punted) + counted(policed), 1000);
    EXPECT_THAT(result.sent, SizeIs(1));
    EXPECT_EQ(std::ranges::count(result.punts, PUNT_ARP, &cp_punt::reason), 1);

    advance(0.05);
    EXPECT_NEAR(send(port0, flood).counted.at(punted), rate * 0.05, 2);
}

TEST(ControlEthernet, EncapsulatesAPuntForItsNode) {
    using ce = punt_dest_info_st::ce;
    const auto node =
        punt_dest_info_st{}.set(ce::rack, 1).set(ce::slot, 2).set(ce::instance, 3).set(ce::vlan_id, 100);
    const auto entry = punt_reason_entry_st{}
                           .set(punt_reason_entry_st::stream_id, 13)
                           .set(punt_reason_entry_st::dest_nodes[0], node);
    const frame_bytes header = counting_bytes(54), feature{7}, packet{8, 9};
    const ce_punt_encap_st encap = ce_build_punt_encap(entry, 0, header, feature, packet);

    frame_bytes datagram =
        ip_udp("172.0.0.1", "172.1.2.4",
               {.ttl = 255, .tos = 0xc0, .src_port = 0, .dst_port = 0, .payload = header + feature + packet});
    ipv4_hdr_st& ip = header_at<ipv4_hdr_st>(datagram.data());
    ip.id = be16(0);
    ip.compute_checksum();
    EXPECT_EQ(frame_bytes{} + bytes_of(encap) + header + feature + packet,
              ethernet({0, 0, 0, 1, 2, 4}, {0, 0, 0, 0, 0, 1}, ETHERTYPE_IPV4, datagram, {{0xc064}}));
}

}  // namespace
}  // namespace fwd
