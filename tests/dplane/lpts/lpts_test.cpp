// Packets for the router's own addresses: their flows, and BFD.
#include "controlplane/lpts.h"

#include "support/router.h"
#include "tables/lag/logical.h"

namespace fwd {
namespace {

using f = punt_hdr_f;
using flow_f = lpts_hash_key_params_t;
using result_f = lpts_result_log_t;

constexpr auto v4 = LPTS_L3PROTO_IPV4, v6 = LPTS_L3PROTO_IPV6;
constexpr const char *peer = "10.0.0.1", *own = "10.0.0.2", *peer6 = "2001:db8::1", *own6 = "2001:db8::2";
constexpr u16 bgp = 179;

class ForUs : public Router {
protected:
    ForUs() {
        cp.receive(own);
        cp.receive(own6);
        for (u32 reason = 0; reason < MAX_PUNT_REASON; ++reason) cp.enable_punt(hvx_punt_reason(reason));
    }

    outcome receive(const frame_bytes& packet) { return send(port0, arriving(port0, packet)); }

    // A flow is known by its listener, which a punt has as its sub-reason.
    void listen(const lpts_hash_key_params_t& flow, u8 listener) {
        lpts.add(flow, lpts.deliver().set(result_f::lpts_listener_tag, listener));
    }
    int listener_of(const frame_bytes& packet) {
        const outcome result = receive(packet);
        EXPECT_THAT(result.punts, SizeIs(1));
        return result.punts.empty() || result.punts[0].reason() != PUNT_IFIB
                   ? -1
                   : result.punts[0].header[f::punt_subreason];
    }

    cp_lpts lpts{cp};
};

TEST_F(ForUs, PuntsAsTheFlowSaysOrElseAsUnknown) {
    const auto result =
        lpts.deliver(PRIORITY_HIGH).set(result_f::lpts_listener_tag, 9).set(result_f::flow_type, 21);
    lpts.add(lpts_flow(v4, IP_PROTO_TCP, bgp), result);

    const frame_bytes frame = arriving(port0, ip_tcp(peer, own, {.dst_port = bgp}));
    const outcome matched = send(port0, frame);
    ASSERT_THAT(matched, AllOf(Punted(PUNT_IFIB, frame), Counted(punt_counter(PUNT_IFIB))));
    const cp_punt& punt = matched.punts[0];
    EXPECT_EQ(punt.priority, PRIORITY_HIGH);
    EXPECT_EQ(punt.header[f::pkt_type], HVX_PKT_LPTS);
    EXPECT_EQ(punt.header[f::punt_subreason], 9);
    EXPECT_EQ(punt.header[f::flow_type], 21);
    EXPECT_TRUE(punt.header[f::local_punt]);
    EXPECT_EQ(counted(result[result_f::stats_ptr]).bytes, frame.size());

    EXPECT_THAT(receive(ip_tcp(peer, own, {.dst_port = 22})), Punted(PUNT_UNKNOWN_IFIB));
    EXPECT_THAT(receive(ip_udp(peer, own, {.dst_port = bgp})), Punted(PUNT_UNKNOWN_IFIB));
}

TEST_F(ForUs, TakesTheMostSpecificFlow) {
    listen(lpts_flow(v4), 1);
    listen(lpts_flow(v4, IP_PROTO_TCP, bgp), 2);
    listen(lpts_flow(v4, IP_PROTO_TCP, bgp).set(flow_f::remote_word, parse_ipv4(peer).raw), 3);
    listen(lpts_flow(v4, IP_PROTO_TCP, bgp).set(flow_f::is_syn, 1), 4);
    listen(lpts_flow(v4).set(flow_f::is_frag, 1), 5);
    listen(lpts_flow(v4, IP_PROTO_ICMP).set(flow_f::icmp_type, 8).set(flow_f::u_type, LPTS_U_ICMP), 6);
    listen(lpts_flow(v4, IP_PROTO_AH).set(flow_f::spi, 0x04050607).set(flow_f::u_type, LPTS_U_SPI), 7);
    listen(lpts_flow(v6, IP_PROTO_UDP, 2000).set(flow_f::remote_addr, parse_ipv6(peer6)), 8);
    listen(lpts_flow(v6).set(flow_f::is_frag, 1), 9);
    listen(lpts_flow(v4, IP_PROTO_RSVP).set(flow_f::input_ifs, port0.handle).set(flow_f::vrf_id, 0), 10);

    const frame_bytes datagram = from_hex("03e8 07d0 0008 0000");
    const std::pair<frame_bytes, int> cases[] = {
        {ip_udp(peer, own), 1},
        {ip_tcp("10.0.0.9", own, {.dst_port = bgp}), 2},
        {ip_tcp(peer, own, {.dst_port = bgp}), 3},
        {ip_tcp(peer, own, {.dst_port = bgp, .tcp_flags = tcp_hdr_st::syn}), 4},
        {ip_tcp(peer, own, {.dst_port = bgp, .fragment = ipv4_hdr_st::more_fragments}), 5},
        {ip_raw(peer, own, IP_PROTO_ICMP, {.payload = from_hex("0800 0000 0000 0000")}), 6},
        {ip_raw(peer, own, IP_PROTO_ICMP, {.payload = from_hex("0000 0000 0000 0000")}), 1},
        {ip_raw(peer, own, IP_PROTO_AH, {.payload = from_hex("0000 0000 0405 0607")}), 7},
        {ip_udp(peer6, own6), 8},
        {ip_udp("2001:db8::9", own6), -1},
        {ip_raw(peer6, own6, IP_PROTO_DEST_OPTIONS,
                {.payload = from_hex("1101") + frame_bytes(14) + datagram}),
         8},
        {ip_raw(peer6, own6, IP_PROTO_FRAGMENT, {.payload = from_hex("1100 0001 0000 0001") + datagram}), 9},
        {ip_raw(peer, own, IP_PROTO_RSVP, {.router_alert = true}), 10},
    };
    for (const auto& [packet, listener] : cases)
        EXPECT_EQ(listener_of(packet), listener) << &packet - &cases[0].first;
}

TEST_F(ForUs, DropsWhatAFlowRefuses) {
    const auto discard = lpts.discard();
    lpts.add(lpts_flow(v4, IP_PROTO_UDP, 1), discard);
    EXPECT_THAT(receive(ip_udp(peer, own, {.dst_port = 1})), Dropped(counter::ifib_drop_action));
    EXPECT_EQ(counted(discard[result_f::stats_ptr]).packets, 1);

    for (const auto& [family, from, to] : {std::tuple{v4, peer, own}, {v6, peer6, own6}}) {
        lpts.add(lpts_flow(family, IP_PROTO_UDP), lpts.deliver()
                                                      .set(result_f::check_ttl, 1)
                                                      .set(result_f::min_ttl_allowed, 255)
                                                      .set(result_f::ip_tos, 0x40));
        EXPECT_THAT(receive(ip_udp(from, to, {.ttl = 254})), Dropped(counter::ifib_ttl_exceeded));
        EXPECT_THAT(receive(ip_udp(from, to, {.ttl = 255, .tos = 0xc0})),
                    Dropped(counter::lpts_ip_tos_check));
        EXPECT_THAT(receive(ip_udp(from, to, {.ttl = 255, .tos = 0xe0})), Punted(PUNT_IFIB));
    }
}

TEST_F(ForUs, DropsACutHeaderAndAChainThatDoesNotFall) {
    const frame_bytes cut = ip_raw(peer, own, IP_PROTO_TCP, {.payload = counting_bytes(19)});
    frame_bytes frame = arriving(port0, cut);
    frame.resize(sizeof(ether_hdr) + cut.size());
    EXPECT_THAT(send(port0, frame), Dropped(counter::lpts_key_could_not_be_properly_constructed));

    using node_f = lpts_hash_key_select_log_t;
    const u32 head = lpts_chain_head(LPTS_HASH_TABLE_TYPE_IPV4, IP_PROTO_UDP);
    auto node = cp.write<HVY_TID_LPTS_KEY_SEL>(
        head, node_f{}.set(node_f::fields_mask, 0x900).set(node_f::index_next_node, head));
    EXPECT_THAT(receive(ip_udp(peer, own)), Dropped(counter::lpts_loop_found_in_lpts_fields_mask_list));
    node.set(node_f::index_next_node, 0xffffffff);
    EXPECT_THAT(receive(ip_udp(peer, own)), Punted(PUNT_UNKNOWN_IFIB));
}

TEST_F(ForUs, KeepsPimRegistersOffTheStreamOfHellos) {
    lpts.add(lpts_flow(v4, IP_PROTO_PIM), lpts.deliver(PRIORITY_HIGH));
    for (const auto& [type, priority] : {std::pair{0x20, PRIORITY_HIGH}, {0x21, PRIORITY_LOW}})
        EXPECT_EQ(
            receive(ip_raw(peer, own, IP_PROTO_PIM, {.payload = frame_bytes(8, type)})).punts.at(0).priority,
            priority);
}

TEST_F(ForUs, SendsPtpUnderItsOwnReasons) {
    listen(lpts_flow(v4, IP_PROTO_UDP), 1);
    const frame_bytes sync = ip_udp(peer, own, {.dst_port = 319, .payload = frame_bytes(44, 0)});
    const frame_bytes announce = ip_udp(peer, own, {.dst_port = 320, .payload = frame_bytes(64, 11)});
    const outcome event = receive(sync);
    ASSERT_THAT(event, Punted(PUNT_PTP_IPV4, arriving(port0, sync)));
    EXPECT_TRUE(event.punts[0].header[f::ts]);
    EXPECT_THAT(event.punts[0].feature_header, SizeIs(16));
    EXPECT_THAT(receive(announce), Punted(PUNT_PTP_IPV4));

    port0.set(uidb_ing_l3_st::bundle_int, 1);
    EXPECT_THAT(receive(announce), Punted(PUNT_PTP_LAG));
    using key_f = hvx_prot_lag_key_t;
    cp.insert<HVY_TID_PROT_LAG>(key_f{}.set(key_f::prot_id, 1).set(key_f::port_id, port0.port->index), {});
    EXPECT_EQ(receive(sync).punts.at(0).header[f::pkt_type], HVX_PKT_PTP_LAG);
}

// ---- BFD

frame_bytes bfd(const char* to, u16 port, u8 ttl, size_t length = 24) {
    return ip_udp(to == own6 ? peer6 : peer, to,
                  {.ttl = ttl, .dst_port = port, .payload = counting_bytes(length)});
}

TEST_F(ForUs, TakesSingleHopBfdOnlyFromANeighbour) {
    using enum counter;
    frame_bytes later_fragment = ip_raw(
        peer, own, IP_PROTO_UDP, {.payload = from_hex("03e8 0ec8") + counting_bytes(28), .fragment = 3});
    const std::pair<frame_bytes, testing::Matcher<const outcome&>> cases[] = {
        {bfd(own, 3784, 255), Punted(PUNT_IPV4_BFD, arriving(port0, bfd(own, 3784, 255)))},
        {bfd(own, 3784, 254), Dropped(ipv4_bfd_sh_packet_ttl_below_min)},
        {bfd(own, 3784, 255, 11), Dropped(ipv4_bfd_sh_packet_invalid_size)},
        {bfd(own, 3785, 254), Punted(PUNT_IPV4_BFD)},
        {bfd(own, 3785, 253), Dropped(ipv4_bfd_sh_packet_ttl_below_min)},
        {bfd(own, 7784, 1), Dropped(ipv4_bfd_sh_packet_ttl_below_min)},
        {later_fragment, Punted(PUNT_UNKNOWN_IFIB)},
        {bfd(own6, 3784, 255), Punted(PUNT_IPV6_BFD)},
        {bfd(own6, 3785, 254), Dropped(ipv6_bfd_sh_packet_ttl_below_min)},
        {bfd(own6, 3784, 255, 11), Dropped(ipv6_bfd_sh_packet_invalid_size)},
    };
    for (const auto& [packet, expected] : cases) EXPECT_THAT(receive(packet), expected);

    port0.set(uidb_ing_l3_st::bundle_int, 1);
    EXPECT_THAT(receive(bfd(own, 3784, 255)), Punted(PUNT_IPV4_BLB));
    EXPECT_THAT(receive(bfd(own, 3785, 254)), Punted(PUNT_IPV4_BOB));
    EXPECT_THAT(receive(bfd(own6, 3784, 255)), Punted(PUNT_IPV6_BLB));
}

TEST_F(ForUs, FindsAMultihopSessionByItsDiscriminator) {
    constexpr u8 multihop = 248;
    const frame_bytes packet = bfd(own, 4784, 10);
    const u16 discriminator = load_le<u16>(&packet[20 + 8 + 8]);
    listen(lpts_flow(v4, multihop)
               .set(flow_f::hash_afi, LPTS_HASH_TABLE_TYPE_BFD)
               .set(flow_f::remote_word, discriminator),
           5);

    const outcome result = receive(packet);
    ASSERT_THAT(result, Punted(PUNT_IPV4_BFD));
    EXPECT_EQ(result.punts[0].priority, PRIORITY_CRUCIAL);
    EXPECT_EQ(result.punts[0].header[f::punt_subreason], 0);
    EXPECT_TRUE(result.punts[0].header[f::bfd_remote_punt]);
    EXPECT_THAT(receive(bfd(own, 4784, 10, 23)),
                Dropped(counter::lpts_key_could_not_be_properly_constructed));
}

TEST_F(ForUs, TakesMicroBfdEvenOnAnInterfaceThatIsDown) {
    constexpr mac_addr_t micro_bfd{0x01, 0x00, 0x5e, 0x90, 0x00, 0x01};
    const frame_bytes frame = ethernet(micro_bfd, neighbour, ETHERTYPE_IPV4, bfd(own, 6784, 255));
    EXPECT_THAT(send(port0, frame), Punted(PUNT_IPV4_BOB, frame));
    EXPECT_THAT(send(port0, ethernet(micro_bfd, neighbour, ETHERTYPE_IPV6, bfd(own6, 6784, 254))),
                Dropped(counter::ipv6_bfd_sh_packet_ttl_below_min));
    port0.set_up(false);
    EXPECT_THAT(send(port0, frame), AllOf(Punted(PUNT_IPV4_BOB, frame),
                                          Counted(counter::bfd_packet_rx_with_ingress_interface_down)));
}

TEST_F(ForUs, LooksUpIsIsByItsInterface) {
    constexpr mac_addr_t all_level_2{0x01, 0x80, 0xc2, 0x00, 0x00, 0x15};
    const auto osi = [&](const char* header) {
        return ethernet(all_level_2, neighbour, 46, from_hex(header) + counting_bytes(42));
    };
    listen(lpts_flow(LPTS_L3PROTO_CLNS).set(flow_f::input_ifs, port0.handle), 4);

    const outcome result = send(port0, osi("fefe03 83"));
    ASSERT_THAT(result, Punted(PUNT_IFIB, osi("fefe03 83")));
    EXPECT_EQ(result.punts[0].header[f::network_start_offset], 17);
    EXPECT_THAT(send(port1, osi("fefe03 83")), Punted(PUNT_UNKNOWN_IFIB));
    EXPECT_THAT(send(port0, osi("fefe03 81")), Punted(PUNT_UNKNOWN_OSI));
}

}  // namespace
}  // namespace fwd
