// Injects that name their interface, and what is checked of every inject.
#include "controlplane/bundles.h"
#include "dplane/line.h"
#include "inject_router.h"
#include "support/injects.h"
#include "support/packet_in_hand.h"

namespace fwd {
namespace {

frame_bytes arp_to(const mac_addr_t& destination) {
    return ethernet(destination, neighbour, ETHERTYPE_ARP, counting_bytes(28));
}

const frame_bytes arp = arp_to(neighbour);

TEST_F(Inject, SendsAFrameAsItStandsAndCountsItByItsDestination) {
    u32 pair = port1.egress_counters;
    for (const mac_addr_t& destination : {neighbour, broadcast_mac, mac_addr_t{1, 0, 0x5e, 0, 0, 1}}) {
        EXPECT_THAT(inject(to_port(port1), arp_to(destination), counting_bytes(5)),
                    AllOf(Sent(port1, arp_to(destination)), Counted(inject_to_port)));
        EXPECT_EQ(counted(pair++), (cp_count{1, 42}));
    }
    EXPECT_EQ(counted(port1.port->queue_counters), (cp_count{3, 126}));
}

TEST_F(Inject, BelievesNoLengthOrTypeOfItsHeader) {
    const auto as_it_stands = [&](const punt_hdr_st& header) {
        cp.sync();
        cp.send_datagram(inject_datagram(frame_bytes{} + bytes_of(header) + arp));
        return settle();
    };
    const auto good = [&] { return to_port(port1).set(hdr_f::pkt_len, arp.size()); };
    const std::pair<punt_hdr_st, counter> cases[] = {
        {good().set(hdr_f::pkt_len, arp.size() + 1), malformed},
        {good().set(hdr_f::feature_hdr_len, 1), malformed},
        {good().set(hdr_f::pkt_len, 13), malformed},
        {to_fabric(HVX_PKT_IPV4).set(hdr_f::pkt_len, 42).set(hdr_f::network_start_offset, 43), malformed},
        {good().set(hdr_f::pkt_dir, PKT_DIR_PUNT_EGRESS), inject_invalid_type},
        {good().set(hdr_f::pkt_dir, pkt_dir_e(10)), inject_invalid_type},
        {good().set(hdr_f::nph_type, NPH_IPV4_UNICAST), inject_invalid_type},
        {good().set(hdr_f::output_if_handle, 0xdead), ifh_to_uidb_index_lookup_miss},
    };
    for (const auto& [header, why] : cases) EXPECT_THAT(as_it_stands(header), Dropped(why));
    EXPECT_THAT(as_it_stands(good().set(hdr_f::pkt_len, 20)), Sent(port1, {arp.begin(), arp.begin() + 20}));
}

TEST_F(Inject, SendsOnlyLinkDetectionOutOfAnInterfaceThatIsDown) {
    port1.set_up(false);
    const auto snap = [](std::string_view protocol) {
        return ethernet({1, 0, 0x0c, 0xcc, 0xcc, 0xcc}, neighbour, 8,
                        from_hex("aaaa03 00000c") + from_hex(protocol), {{5}});
    };
    EXPECT_THAT(inject(to_port(port1), snap("0111")), Sent(port1, snap("0111")));
    EXPECT_THAT(inject(to_port(port1), snap("2000")), Dropped(egress_uidb_in_down_state));
}

TEST_F(Inject, PassesAFullQueueOnlyIfCritical) {
    cp.set_queue_limit(port1.port->default_queue(), 0);
    EXPECT_THAT(inject(to_port(port1), arp), Dropped(queue_tail_drops_due_to_queue_buffer_limit));
    EXPECT_THAT(inject(to_port(port1).set(hdr_f::critical_inject, 1), arp), Sent(port1, arp));
    EXPECT_EQ(counted(port1.port->queue_counters + QUEUE_TAIL_DROPPED), (cp_count{1, 42}));
    EXPECT_EQ(counted(port1.port->queue_counters + QUEUE_NUM_STATS + QUEUE_SENT), (cp_count{1, 42}));
}

TEST_F(Inject, LeavesByTheBundleMemberThatItNames) {
    const cp_bundle bundle = add_bundle(cp, 7, {port1.port, port2.port});
    EXPECT_THAT(inject(to_port(bundle.interface).set(hdr_f::lagm, 1), arp), Sent(port2, arp));
    EXPECT_THAT(inject(to_port(bundle.interface).set(hdr_f::lagm, 2), arp),
                Dropped(l2_egress_lag_no_match_drop));
}

TEST_F(Inject, GainsTheTagOfASatellitePort) {
    using f = uidb_global_egress_log_st;
    port1.set(f::satellite_port_flag, 1).set(f::sat_port_vlan_or_sat_id, 9);
    EXPECT_THAT(inject(to_port(port1), arp), Dropped(satellite_egress_port_disable_drop));
    port1.set(f::sat_port_unicast_state, 1).set(f::satellite_nplocal, 1);
    EXPECT_THAT(inject(to_port(port1), arp),
                Sent(port1, ethernet(neighbour, neighbour, ETHERTYPE_ARP, counting_bytes(28),
                                     {{9, ETHERTYPE_DOT1AD}})));
    EXPECT_EQ(counted(port1.egress_counters), (cp_count{1, 46}));
}

TEST_F(Inject, IsStampedWhereItAsksAndNowhereElse) {
    using f = inject_ts_st;
    const auto timed = to_port(port1).set(hdr_f::ts, 1).set(hdr_f::network_start_offset, 14);
    const auto at = [](u16 offset) { return f{}.set(f::stamp, 1).set(f::ts_offset, offset); };
    const frame_bytes jumbo = leaving(port1, counting_bytes(3000), {.type = 0x88f7});
    const u32 now[] = {seconds(), nanoseconds()};

    for (const u16 offset : {20, 1964, 2992})  // the second lies across two buffers
        EXPECT_THAT(inject(timed, jumbo, at(offset).bytes),
                    Sent(port1, stamped(jumbo, 14 + offset, bytes_of(now))));
    for (const u16 offset : {2993, 65530})
        EXPECT_THAT(inject(timed, jumbo, at(offset).bytes), Dropped(malformed));
    EXPECT_THAT(inject(timed, arp), Dropped(malformed));
    EXPECT_THAT(inject(timed, arp, f{}.bytes), Sent(port1, arp));
    EXPECT_THAT(inject(timed, arp, f{}.set(f::followup, 1).bytes), Sent(port1, arp));

    const frame_bytes cfm = ethernet(neighbour, neighbour, ETHERTYPE_CFM, counting_bytes(60), {{5}});
    const be32 network_order[] = {be32(now[0]), be32(now[1])};
    EXPECT_THAT(inject(timed, cfm, f{}.set(f::ts_offset, 4).bytes),
                Sent(port1, stamped(cfm, 18 + 4, bytes_of(network_order))));
    EXPECT_THAT(inject(timed, cfm, f{}.set(f::ts_offset, 53).bytes), Dropped(malformed));
}

// What another card sent across the fabric: the egress stage reads the direction its own way.
TEST_F(Inject, ReadsItsDirectionByTheStageThatItReaches) {
    const auto from_another_card = [&](punt_hdr_st header, bytes_view packet = arp) {
        header.set(hdr_f::pkt_len, packet.size());
        cp.sync();
        packet_in_hand held(frame_bytes(fab_f::buffhdr_length) + bytes_of(header) + packet);
        held.env->metadata().dst_format = DST_FORMAT_FABRIC;
        held.release_to("vek-egress");
        return settle();
    };
    cp.enable_punt(PUNT_ARP);
    EXPECT_THAT(from_another_card(to_port(port1)), AllOf(Sent(port1, arp), Counted(inject_to_port)));
    const outcome looped =
        from_another_card(inject_header(PKT_DIR_INJECT_DIAG_LOOPBACK).set(hdr_f::punt_reason, PUNT_ARP));
    ASSERT_THAT(looped, Punted(PUNT_ARP, arp));
    EXPECT_EQ(looped.punts[0].header[hdr_f::pkt_dir], PKT_DIR_PUNT_EGRESS);
    for (const pkt_dir_e direction : {PKT_DIR_PUNT_EGRESS, pkt_dir_e(10)})
        EXPECT_THAT(from_another_card(to_port(port1).set(hdr_f::pkt_dir, direction)),
                    Dropped(inject_invalid_type));
    EXPECT_THAT(from_another_card(to_port(port1).set(hdr_f::nph_type, NPH_NPU_MESSAGE), {}),
                Counted(npu_message));
}

}  // namespace
}  // namespace fwd
