// Injects that the data plane routes: inward from the ingress stage, or from the fabric at egress.
#include "controlplane/lpts.h"
#include "controlplane/multicast.h"
#include "dplane/line.h"
#include "inject_router.h"

namespace fwd {
namespace {

struct RoutedInject : Inject {
    RoutedInject() {
        cp.route("10.1.0.0/16", cp.path(port1, neighbour), vrf);
        cp.route("2001:db8:1::/48", cp.path(port1, neighbour), vrf);
    }

    static punt_hdr_st inward(u8 type, u32 table = vrf) {
        return inject_header(PKT_DIR_INJECT_IPV4_INWARD)
            .set(hdr_f::pkt_type, type)
            .set(hdr_f::table_id_or_xconnect_id, table);
    }
    static punt_hdr_st from_fabric(u8 type) {
        return to_fabric(type).set(hdr_f::table_id_or_xconnect_id, vrf);
    }

    static constexpr u32 vrf = 3;
};

TEST_F(RoutedInject, GoesInwardAndOutWithItsTtlUnchanged) {
    const frame_bytes last_hop = ip_udp("10.0.0.1", "10.1.0.2", {.ttl = 1});
    EXPECT_THAT(inject(inward(HVX_PKT_IPV4), last_hop),
                AllOf(Sent(port1, leaving(port1, last_hop)), Counted(ipv4_inward)));
    EXPECT_THAT(inject(inward(HVX_PKT_IPV6), ipv6), Sent(port1, leaving(port1, ipv6)));

    cp.route("224.0.0.0/4", cp.path(port2, neighbour), vrf);
    EXPECT_THAT(inject(inward(HVX_PKT_IPV4), ip_udp("10.0.0.1", "224.0.0.5")).sent_on(port2), SizeIs(1));
    EXPECT_THAT(inject(inward(HVX_PKT_IPV4), ip_udp("10.0.0.1", "224.0.1.1")), Vanished());

    cp.receive("10.1.0.2", vrf);
    cp_lpts lpts(cp);
    lpts.add(lpts_flow(LPTS_L3PROTO_IPV4), lpts.deliver());
    EXPECT_THAT(inject(inward(HVX_PKT_IPV4), ipv4), Punted(PUNT_IFIB, ipv4));
}

TEST_F(RoutedInject, IsDroppedInSilenceIfItCannotGoInward) {
    // The interface of the packet before would have had its sender told.
    cp.enable_punt(PUNT_FOR_ICMP);
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    cp.discard("10.3.0.0/16", vrf);
    port0.set(uidb_ing_l3_st::ipv4_icmp_punt_bit, 1);
    EXPECT_THAT(send(port0, udp(port0, "10.0.0.1", "10.2.0.2")), Punted(PUNT_FOR_ICMP));

    const auto cut = [](frame_bytes packet) { return packet.pop_back(), packet; };
    const std::tuple<punt_hdr_st, frame_bytes, counter> cases[] = {
        {inward(HVX_PKT_IPV4), ip_udp("10.0.0.1", "10.3.0.2"), ipv4_ingress_null_route},
        {inward(HVX_PKT_IPV4), ip_udp("10.0.0.1", "10.2.0.2"), ipv4_ingress_no_match_on_prefix_lookup},
        {inward(HVX_PKT_IPV4, 60'000), ipv4, ipv4_ingress_no_match_on_prefix_lookup},
        {inward(HVX_PKT_IPV4, 0x10000), ipv4, ipv4_ingress_no_match_on_prefix_lookup},
        {inward(HVX_PKT_IPV4), cut(ipv4), ipv4_invalid_length_in_ingress},
        {inward(HVX_PKT_IPV4), {}, ipv4_invalid_length_in_ingress},
        {inward(HVX_PKT_IPV4), stamped(ipv4, 8, from_hex("01")), ipv4_invalid_checksum},
        {inward(HVX_PKT_IPV6), cut(ipv6), ipv6_ingress_length_error},
        {inward(HVX_PKT_IPV6), stamped(ipv6, 4, from_hex("0000")), ipv6_ingress_length_error},
        {inward(HVX_PKT_IPV6), ip_udp("::", "ff02::3"), ipv6_address_sanity_failure},
        {inward(HVX_PKT_IPV6), ip_udp("::", "ff02::1:ff00:1"), ipv6_ingress_no_match_on_prefix_lookup},
        {inward(HVX_PKT_OSI), ipv4, inject_invalid_type},
    };
    for (const auto& [header, packet, why] : cases) EXPECT_THAT(inject(header, packet), Dropped(why));
}

TEST_F(RoutedInject, CrossesTheFabricAndLosesItsOwnHeaders) {
    EXPECT_THAT(
        inject(from_fabric(HVX_PKT_IPV4).set(hdr_f::network_start_offset, 14), arriving(port0, ipv4),
               counting_bytes(7)),
        AllOf(Sent(port1, leaving(port1, ipv4)), Counted(inject_to_fabric), Counted(ipv4_from_fabric)));
    EXPECT_THAT(inject(from_fabric(HVX_PKT_IPV6).set(hdr_f::critical_inject, 1), ipv6),
                AllOf(Sent(port1, leaving(port1, ipv6)), Counted(ipv6_from_fabric)));
    EXPECT_EQ(counted(port1.port->queue_counters + QUEUE_NUM_STATS + QUEUE_SENT).packets, 1);

    cp.route("10.1.0.0/16", {cp.path(port2, neighbour), cp.path(port3, neighbour)}, vrf);
    EXPECT_THAT(inject(from_fabric(HVX_PKT_IPV4).set(hdr_f::nrldim, 1), ipv4),
                Sent(port3, leaving(port3, ipv4)));
}

TEST_F(RoutedInject, BringsAMulticastHeaderAlong) {
    add_multicast_route(cp, {"10.0.0.1", "232.1.1.1"}, enable_multicast(port0),
                        {outgoing_entry(cp, enable_multicast(port2))});
    const frame_bytes packet = ip_udp("10.0.0.1", "232.1.1.1");
    const auto fab = fabric_hdr_st{}
                         .set(fab_f::nph_type, NPH_IPV4_MULTICAST)
                         .set(fab_f::mc::input_if_handle, port0.handle);
    const auto header = to_fabric(HVX_PKT_IPV4).set(hdr_f::is_multicast, 1);
    EXPECT_THAT(inject(header, packet, {fab.bytes, 38}),
                AllOf(Sent(port2, leaving(port2, packet, {.peer = {1, 0, 0x5e, 1, 1, 1}})),
                      Counted(ipv4_multicast_from_fabric)));
    EXPECT_THAT(inject(header, packet, {fab.bytes, 37}), Dropped(malformed));
}

TEST_F(RoutedInject, IsStampedAsAProbeOrATimingPacket) {
    using f = ipsla_hdr_st;
    const auto header = from_fabric(HVX_PKT_IPV4).set(hdr_f::flow_type, ipsla_flow_type);
    const auto probe = [](f::probe_type_e type) {
        return f{}.set(f::probe_type, type).set(f::timestamp_offset, 30).set(f::delta_offset, 40);
    };
    const auto StampedWith = [&](size_t offset, const auto& stamp) {
        return Sent(port1, leaving(port1, stamped(ipv4, offset, bytes_of(stamp))));
    };
    const u32 of_day = seconds() % 86'400 * 1000 + nanoseconds() / 1'000'000;
    const be32 ntp[] = {be32(seconds() + 2'208'988'800U),
                        be32(nanoseconds() * 0x1'0000'0000 / 1'000'000'000)};

    EXPECT_THAT(inject(header, ipv4, probe(f::udp_echo).set(f::is_sender, 1).bytes),
                AllOf(StampedWith(30, be32(of_day)), Counted(ipsla_packet_injected_on_sender_side)));
    EXPECT_THAT(inject(header, ipv4, probe(f::udp_jitter).set(f::timestamp_t2, of_day - 250).bytes),
                AllOf(StampedWith(40, be16(250)), Counted(ipsla_packet_injected_on_responder_side)));
    EXPECT_THAT(inject(header, ipv4, probe(f::twamp).bytes),
                AllOf(StampedWith(30, ntp), Counted(twamp_packet_injected)));
    EXPECT_THAT(inject(header, ipv4, probe(f::twamp).set(f::timestamp_offset, 60'000).bytes),
                Dropped(malformed));
    EXPECT_THAT(inject(header, ipv4), Dropped(malformed));

    const u32 now[] = {seconds(), nanoseconds()};
    const auto request = inject_ts_st{}.set(inject_ts_st::stamp, 1).set(inject_ts_st::ts_offset, 38);
    EXPECT_THAT(inject(from_fabric(HVX_PKT_IPV4).set(hdr_f::ts, 1), ipv4, request.bytes),
                StampedWith(38, now));
}

TEST_F(RoutedInject, OfAnyOtherTypeIsForThisCardsControlPlane) {
    const auto ptp = [] { return to_fabric(HVX_PKT_PTP_LAG).set(hdr_f::punt_reason, PUNT_IFIB); };
    const std::pair<punt_hdr_st, hvx_punt_reason> cases[] = {
        {to_fabric(HVX_PKT_LPTS), PUNT_RENDIX_RP_TO_LC_CPU},
        {to_fabric(14).set(hdr_f::mbq_punt_or_l2snoop_orig, 1), PUNT_RENDIX_LC_TO_MBQ},
        {to_fabric(HVX_PKT_LPTS).set(hdr_f::bfd_remote_punt, 1), PUNT_BFD_REMOTE},
        {to_fabric(HVX_PKT_EGR_CFM_LAG), PUNT_CFM_CC},
        {ptp(), PUNT_PTP_IPV4},
        {ptp().set(hdr_f::punt_subreason, 31), PUNT_PTP_IPV6},
        {ptp().set(hdr_f::punt_reason, PUNT_ARP), PUNT_ARP},
    };
    for (const auto& [header, reason] : cases) {
        cp.enable_punt(reason);
        EXPECT_THAT(inject(header, ipv4, counting_bytes(3)), Punted(reason, ipv4));
    }
}

}  // namespace
}  // namespace fwd
