// The overlays, from frame to frame. The router is 192.0.2.1, and its peers lie behind port3.
#include "controlplane/bridge.h"
#include "controlplane/classifiers.h"
#include "controlplane/l2tp.h"
#include "controlplane/mpls.h"
#include "controlplane/multicast.h"
#include "support/router.h"
#include "support/service_chain.h"
#include "tables/nsh/logical.h"
#include "tables/subscriber/logical.h"
#include "tables/tunnel/logical.h"
#include "wire/checksum.h"

namespace fwd {
namespace {

using enum counter;

constexpr u32 here = 0xc0000201, peer = 0xc6336401;
constexpr mac_addr_t near{2, 0, 0, 0, 0, 0xa1}, far{2, 0, 0, 0, 0, 0xa2};

class Overlay : public Router {
protected:
    Overlay() {
        cp.receive("192.0.2.1");
        cp.route("198.51.100.0/24", cp.path(port3, neighbour));
    }

    outcome from_peer(u16 port, const frame_bytes& payload, const char* source = "198.51.100.1") {
        return send(port3, udp(port3, source, "192.0.2.1", {.dst_port = port, .payload = payload}));
    }

    // The UDP payload of the one sound packet that went to the peer's port.
    frame_bytes to_peer(const outcome& result, u16 port, u32 address = peer) {
        const auto frames = result.sent_on(port3);
        if (frames.size() != 1) return ADD_FAILURE() << testing::PrintToString(result), frame_bytes{};
        const auto& ip = header_at<ipv4_hdr_st>(&frames[0].at(sizeof(ether_hdr)));
        const auto& udp = header_at<udp_hdr_st>(start_of(ip) + sizeof ip);
        EXPECT_EQ(internet_checksum(bytes_of(ip)), 0);
        EXPECT_EQ(ip.src.value(), here);
        EXPECT_EQ(ip.dst.value(), address);
        EXPECT_EQ(udp.dst_port.value(), port);
        EXPECT_EQ(udp.length.value() + sizeof ip, ip.packet_length());
        return {start_of(udp) + sizeof udp, start_of(ip) + ip.packet_length()};
    }

    const frame_bytes packet = ip_udp("10.0.0.2", "198.51.100.9");
    const frame_bytes outward = ethernet(far, near, ETHERTYPE_IPV4, packet),
                      inward = ethernet(near, far, ETHERTYPE_IPV4, packet);
};

TEST_F(Overlay, VxlanFloodsLearnsAndAnswers) {
    using vni_f = hvx_vni_info_res_st;
    using key_f = hvx_l2_np_ttf_bd_mem_key_st;
    using member_f = hvx_l2_np_ttf_bd_mem_res_st;
    cp_bridge bridge(cp, 7);
    bridge.add(port0);
    const cp_xid& tunnel = bridge.add_vxlan(5, be32(here), {be32(peer)});

    const frame_bytes header = from_hex("08000000 00000500");
    EXPECT_EQ(to_peer(send(port0, outward), 4789), from_hex("0a000000 00000500") + outward);
    EXPECT_THAT(from_peer(4789, header + inward), Sent(port0, inward));
    EXPECT_EQ(to_peer(send(port0, outward), 4789), header + outward);

    EXPECT_THAT(from_peer(4789, header + counting_bytes(13)), Dropped(l2_vxlan_invalid_packet_length_drop));
    EXPECT_THAT(from_peer(4789, header + counting_bytes(12) + from_hex("8100 00")),
                Dropped(l2_vxlan_invalid_packet_length_drop));
    EXPECT_THAT(from_peer(4789, from_hex("08000000 00000600") + inward),
                Counted(l2_vni_info_no_hash_entry_drop));

    // An endpoint in a later node gets a recycled copy.
    const frame_bytes to_all = ethernet(broadcast_mac, near, 0x88b5, counting_bytes(46));
    cp.insert<HVY_TID_L2_BRGMEM>(
        key_f{}.set(key_f::bd_id, 7).set(key_f::vni_ing_repl, 1).set(key_f::copy_num, 1),
        member_f{}
            .set(member_f::active_member, 1)
            .set(member_f::vni_ole, 1)
            .set(member_f::xid, tunnel.raw())
            .set(member_f::vni_dip, peer));
    bridge.domain.set(bd_log_f::rep_root_vniole, add_replication_chain(cp, REPNODE_L2FL_STR, 7, {0, 1}, 1));
    EXPECT_EQ(to_peer(send(port0, to_all), 4789), from_hex("0a000000 00000500") + to_all);

    // With an IP group, in both directions; and the domain's router still gets its copy.
    cp.insert<HVY_TID_VNI_INFO>(hvx_vni_info_key_st{}.set(hvx_vni_info_key_st::vni_id, 8),
                                vni_f{}
                                    .set(vni_f::xid, tunnel.raw())
                                    .set(vni_f::tnnl_sip, here)
                                    .set(vni_f::tnnl_mcast_dip, 0xe8010101)
                                    .set(vni_f::tnnl_ifh, port2.handle));
    bridge.domain.record.set(bd_log_f::vni_ing_replication, 0);
    bridge.domain.set(bd_log_f::vxlan_vnni, 8);
    add_multicast_route(cp, {"192.0.2.1", "232.1.1.1"}, port2, {outgoing_entry(cp, enable_multicast(port3))});
    add_multicast_route(cp, {"198.51.100.1", "232.1.1.1"}, port3, {});
    const frame_bytes in_group = from_hex("08000000 00000800");
    EXPECT_THAT(send(port3, ethernet({1, 0, 0x5e, 1, 1, 1}, neighbour, ETHERTYPE_IPV4,
                                     ip_udp("198.51.100.1", "232.1.1.1",
                                            {.dst_port = 4789, .payload = in_group + inward}))),
                Sent(port0, inward));
    EXPECT_EQ(to_peer(send(port0, to_all), 4789, 0xe8010101), in_group + to_all);
    bridge.add_router({2, 0, 0, 0, 0, 0xb1});
    cp.enable_punt(PUNT_ARP);
    const frame_bytes arp =
        ethernet(broadcast_mac, near, ETHERTYPE_ARP, from_hex("0001 0800 0604 0001") + counting_bytes(38));
    const outcome both = send(port0, arp);
    EXPECT_EQ(to_peer(both, 4789, 0xe8010101), in_group + arp);
    EXPECT_THAT(both.punts, SizeIs(1));
}

TEST_F(Overlay, VxlanTakesOnlyWhatIsWhole) {
    cp_bridge bridge(cp, 7);
    bridge.add(port0);
    cp_xid& segment = bridge.add_vxlan(5, be32(here), {be32(peer)});
    const frame_bytes header = from_hex("08000000 00000500");
    EXPECT_EQ(to_peer(send(port0, outward), 4789), from_hex("0a000000 00000500") + outward);
    EXPECT_THAT(from_peer(4789, header + inward), Sent(port0, inward));

    // Bytes behind the outer packet are no part of the inner frame.
    const auto trailed = [&](const frame_bytes& payload) {
        return send(port3, udp(port3, "198.51.100.1", "192.0.2.1", {.dst_port = 4789, .payload = payload}) +
                               counting_bytes(4));
    };
    EXPECT_THAT(trailed(header + inward), Sent(port0, inward));
    EXPECT_THAT(trailed(header + counting_bytes(13)), Dropped(l2_vxlan_invalid_packet_length_drop));
    EXPECT_THAT(trailed(header + frame_bytes(inward.begin(), inward.begin() + 12) + from_hex("8100")),
                Dropped(l2_vxlan_invalid_packet_length_drop));

    // Not VXLAN: without the I flag, or in pieces.
    EXPECT_THAT(from_peer(4789, from_hex("00000000 00000500") + inward).sent, IsEmpty());
    EXPECT_THAT(send(port3, udp(port3, "198.51.100.1", "192.0.2.1",
                                {.dst_port = 4789, .payload = header + inward, .fragment = 0x2000}))
                    .sent,
                IsEmpty());

    segment.set(xid_log_f::ing_stp_blocked, 1);
    EXPECT_THAT(from_peer(4789, header + inward), Dropped(l2_ingress_vni_mstp_blocking_drop));
    segment.set(xid_log_f::ing_stp_blocked, 0);

    // What keeps a flood's copy from the endpoint.
    const frame_bytes to_all = ethernet(broadcast_mac, near, 0x88b5, counting_bytes(46));
    const auto refused = [&](auto mark, counter why) {
        segment.set(mark, 1);
        EXPECT_THAT(send(port0, to_all), Dropped(why));
        segment.set(mark, 0);
    };
    refused(xid_log_f::unbound, l2_ingress_dest_xid_unbound_drop);
    refused(xid_log_f::egr_stp_blocked, l2_egress_vni_mstp_blocking_drop);
    refused(xid_log_f::evpn_flood_block, l2_egress_vni_non_df_drop);
    EXPECT_EQ(to_peer(send(port0, to_all), 4789), from_hex("0a000000 00000500") + to_all);
}

// Each endpoint of the segment gets its copy of a flood, and the domain's router the frame itself.
TEST_F(Overlay, VxlanFloodsToEveryEndpointAndTheRouter) {
    constexpr u32 other_peer = 0xc6336402;
    cp_bridge bridge(cp, 7);
    bridge.add(port0);
    bridge.add_vxlan(5, be32(here), {be32(peer), be32(other_peer)});
    bridge.add_router({2, 0, 0, 0, 0, 0xb1});
    cp.enable_punt(PUNT_ARP);
    const frame_bytes arp =
        ethernet(broadcast_mac, near, ETHERTYPE_ARP, from_hex("0001 0800 0604 0001") + counting_bytes(38));

    const outcome result = send(port0, arp);
    ASSERT_THAT(result.punts, SizeIs(1));
    EXPECT_EQ(result.punts[0].reason(), PUNT_ARP);
    EXPECT_EQ(result.punts[0].packet, arp);
    std::vector<u32> endpoints;
    for (const frame_bytes& copy : result.sent_on(port3)) {
        const u8* const ip = copy.data() + sizeof(ether_hdr);
        endpoints.push_back(load_be<u32>(ip + 16));
        EXPECT_EQ(frame_bytes(ip + 28, copy.data() + copy.size()), from_hex("0a000000 00000500") + arp);
    }
    EXPECT_THAT(endpoints, testing::UnorderedElementsAre(peer, other_peer));
    EXPECT_THAT(result.sent_on(port0), IsEmpty());
}

TEST_F(Overlay, ServiceChainForwardsEndsAndRefuses) {
    using step_f = nsh_spisi_hash_res_st;
    const hvx_lptr_t function = add_service_function(cp, here, peer);
    add_service_step(cp, 2,
                     step_f{}
                         .set(step_f::sn_type, 1)
                         .set(step_f::mdata_lookup, 1)
                         .set(step_f::next_ptr, cp.add<HVY_TID_NSH_TERM_DEF_ACTION>({}).handle()));
    add_service_step(cp, 3, step_f{}.set(step_f::next_ptr, function));

    const auto nsh = [](const char* start, const frame_bytes& inner) {
        return from_hex(start) + counting_bytes(16) + inner;
    };
    const auto chained = [&](const frame_bytes& bytes) {
        return from_peer(4790, from_hex("0c000004 00000100") + bytes);
    };
    EXPECT_EQ(to_peer(chained(nsh("00060101 00010201", packet)), 4790),
              from_hex("0c000004 00000900") + nsh("00060101 00010201", packet));
    EXPECT_THAT(chained(nsh("00060103 00010202", inward)),
                AllOf(Sent(port3, leaving(port3, packet)), Counted(nsh_metadata_hash_lookup_missed)));

    // The second context word, 05060708, chooses VRF 5.
    using end_f = nsh_term_default_action_entry_st;
    add_service_step(cp, 2,
                     step_f{}
                         .set(step_f::sn_type, 1)
                         .set(step_f::mdata_lookup, 1)
                         .set(step_f::mdata_loc, 2)
                         .set(step_f::mdata_mask, 0xffff00ff)
                         .set(step_f::disposition_id, 7)
                         .set(step_f::next_ptr, cp.add<HVY_TID_NSH_TERM_DEF_ACTION>({}).handle()));
    add_service_end(cp, 2, 0x05060008, 7, end_f{}.set(end_f::use_vrf, 1).set(end_f::table_id, 5));
    cp.route("198.51.100.0/24", cp.path(port2, neighbour), 5);
    const outcome chosen = chained(nsh("00060103 00010202", inward));
    EXPECT_THAT(chosen, Sent(port2, leaving(port2, packet)));
    EXPECT_EQ(chosen.counted.count(nsh_metadata_hash_lookup_missed), 0U);

    const std::pair<frame_bytes, counter> faults[] = {
        {nsh("40060101 00010201", packet), nsh_header_has_invalid_version},
        {from_hex("00060101 00010201"), nsh_packet_length_is_not_valid},
        {nsh("00060101 00010202", {packet.begin(), packet.end() - 1}), nsh_packet_length_is_not_valid},
        {nsh("00060102 00010202", packet), unsupported_l3_type_for_nsh_encapsulation},
        {nsh("00060101 00010203", packet), drop_due_to_invalid_table_content}};
    for (const auto& [bytes, why] : faults) EXPECT_THAT(chained(bytes), Dropped(why));

    // The router's own packet is its own under an explicit null label, and as the control plane sends it.
    const frame_bytes onward = from_hex("0c000004 00000900") + nsh("00060101 00010201", packet);
    const frame_bytes datagram = ip_udp(
        "198.51.100.1", "192.0.2.1",
        {.dst_port = 4790, .payload = from_hex("0c000004 00000100") + nsh("00060101 00010201", packet)});
    port3.set(uidb_ing_l3_st::mpls_en_bit, 1);
    EXPECT_EQ(
        to_peer(send(port3, arriving(port3, labelled({{0}}, datagram), {.type = ETHERTYPE_MPLS})), 4790),
        onward);
    cp.inject(inject_header(PKT_DIR_INJECT_IPV4_INWARD).set(punt_hdr_f::pkt_type, HVX_PKT_IPV4), datagram);
    EXPECT_EQ(to_peer(settle(), 4790), onward);

    // A policy puts a whole frame on the chain.
    put_on_service_chain(cp, port0, 1);
    EXPECT_EQ(to_peer(send(port0, arriving(port0, packet)), 4790),
              on_service_chain(arriving(port0, hop(packet))));
}

class L2tp : public Overlay {
protected:
    using f = l2tp_sid_leaf_st;

    void session(const f& marks) { write_l2tp_session(cp, subscriber, sessions, marks); }

    static frame_bytes pppoe(const frame_bytes& ppp) {
        return from_hex("1100 0007") + frame_bytes{u8(ppp.size() >> 8), u8(ppp.size())} + ppp;
    }

    // A PPPoE subscriber on port1, session 7, whose session 0x10002 goes to the server as 3 and 4.
    const cp_l2tp_session sessions{.subscriber_mac = neighbour,
                                   .pppoe_session = 7,
                                   .session = 0x10002,
                                   .lac = here,
                                   .lns = peer,
                                   .lns_tunnel = 3,
                                   .lns_session = 4};
    cp_interface& subscriber = add_l2tp_subscriber(cp, port1, sessions);
};

TEST_F(L2tp, CarriesPppBothWays) {
    const frame_bytes lcp = from_hex("c021") + counting_bytes(46), pppoe = from_hex("1100 0007 0030") + lcp;
    EXPECT_EQ(to_peer(send(port1, arriving(port1, pppoe, {.type = ETHERTYPE_PPPOE_SESSION})), 1702),
              from_hex("0102 0003 0004 ff03") + lcp);
    EXPECT_THAT(from_peer(1701, from_hex("4a02 0044 0001 0002 00000000 0004 00000000 ff03") + lcp),
                Sent(port1, leaving(port1, pppoe, {.type = ETHERTYPE_PPPOE_SESSION})));

    EXPECT_THAT(from_peer(1701, from_hex("0002 0001 0002") + lcp, "198.51.100.2"),
                Dropped(subscriber_source_ip_did_not_match_with_lns_ip));
    EXPECT_THAT(from_peer(1701, from_hex("0002 0001 0003") + lcp),
                Dropped(entry_not_found_in_l2tp_session_table));
    EXPECT_THAT(from_peer(1701, from_hex("0202 0001 0002 ffff") + lcp),
                Dropped(ipv4_invalid_length_in_ingress));
    EXPECT_THAT(from_peer(1701, from_hex("0003 0001 0002") + lcp),
                Dropped(lac_subscribers_l2tp_version_mismatch_drop));
}

// The outer header takes its ToS and DF from the session, from the packet it carries, or from the tag.
TEST_F(L2tp, MarksTheOuterHeaderAsTheSessionSays) {
    const frame_bytes marked = ip_udp("10.0.0.2", "198.51.100.9", {.tos = 0xb8, .fragment = 0x4000}),
                      marked6 = ip_udp("2001:db8::2", "2001:db8:1::2", {.tos = 0x48});
    const frame_bytes v4 = from_hex("0021") + marked, v6 = from_hex("0057") + marked6,
                      lcp = from_hex("c021") + counting_bytes(46);
    const struct row {
        f marks;
        frame_bytes ppp;
        std::vector<test_tag> tags;
        u8 tos;
        u16 flags;
    } rows[] = {
        {f{}, v4, {}, 0, 0},
        {f{}.set(f::set_tos, 1).set(f::tos, 0x28).set(f::reflect_tos, 1), v4, {}, 0x28, 0},
        {f{}.set(f::reflect_tos, 1), v4, {}, 0xb8, 0},
        {f{}.set(f::reflect_tos, 1), v6, {}, 0x48, 0},
        {f{}.set(f::reflect_tos, 1), lcp, {{0xa000}}, 0xa0, 0},
        {f{}, v4, {{0x6000}}, 0x60, 0},
        {f{}.set(f::reflect_df, 1), v4, {}, 0, 0x4000},
        {f{}.set(f::reflect_df, 1), from_hex("0021") + ip_udp("10.0.0.2", "198.51.100.9"), {}, 0, 0},
        {f{}.set(f::reflect_df, 1), v6, {}, 0, 0},
        {f{}.set(f::set_df, 1), lcp, {}, 0, 0x4000},
    };
    for (const row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.ppp));
        session(row.marks);
        const outcome result =
            send(port1, arriving(port1, pppoe(row.ppp), {.tags = row.tags, .type = ETHERTYPE_PPPOE_SESSION}));
        const bool control = row.ppp[0] >= 0x80;  // has the priority bit
        EXPECT_EQ(to_peer(result, 1702),
                  from_hex(control ? "0102 0003 0004 ff03" : "0002 0003 0004 ff03") + row.ppp);
        const auto sent = result.sent_on(port3);
        ASSERT_THAT(sent, SizeIs(1));
        const auto& outer = header_at<ipv4_hdr_st>(&sent[0].at(sizeof(ether_hdr)));
        EXPECT_EQ(outer.tos, row.tos);
        EXPECT_EQ(outer.fragment.value(), row.flags);
    }
}

// A subscriber behind two tags gets them back, and its PPP control frames the priority it was given.
TEST_F(L2tp, TagsTheSubscribersFramesAndPrioritisesItsControl) {
    using out_f = uidb_egr_l2_st;
    subscriber.set(out_f::pre_vlan2_tag_valid, 1)
        .set(out_f::vlan1_tpid, ETHERTYPE_DOT1AD)
        .set(out_f::vlan1_tag, 10)
        .set(out_f::vlan2_tpid, ETHERTYPE_VLAN)
        .set(out_f::vlan2_tag, 20)
        .set(out_f::ppp_ctrl_cos_ena, 1)
        .set(out_f::ppp_ctrl_cos_value, 5);
    const frame_bytes ipcp = from_hex("8021") + counting_bytes(46), v4 = from_hex("0021") + packet;
    const auto from_server = [&](const frame_bytes& ppp) {
        return from_peer(1701, from_hex("0002 0001 0002 ff03") + ppp);
    };
    const auto to_subscriber = [&](const frame_bytes& ppp, u16 priority) {
        return Sent(port1, leaving(port1, pppoe(ppp),
                                   {.tags = {{u16(priority | 10), ETHERTYPE_DOT1AD}, {u16(priority | 20)}},
                                    .type = ETHERTYPE_PPPOE_SESSION}));
    };
    EXPECT_THAT(from_server(v4), to_subscriber(v4, 0));
    EXPECT_THAT(from_server(ipcp), to_subscriber(ipcp, 0xa000));
}

TEST_F(Overlay, HeadEndRoutesCrossConnectsAndBridges) {
    using f = mpls_leaf_st;
    cp_interface& head_end = cp.add_unbound_interface();
    port2.set(uidb_ing_l3_st::mpls_en_bit, 1);
    bind_label(cp, 900, f{}.set(f::pwhe, 1).set(f::pwhe::uidb_tcam_index, head_end.uidb_index));
    const auto receive = [&](const frame_bytes& frame) {
        return send(port2, arriving(port2, labelled({{900}}, frame), {.type = ETHERTYPE_MPLS}));
    };
    EXPECT_THAT(receive(inward), Sent(port3, leaving(port3, hop(packet))));
    cp.enable_punt(PUNT_TTL_EXCEEDED);
    EXPECT_THAT(receive(ethernet(near, far, ETHERTYPE_IPV4, hop(packet, 63))), Punted(PUNT_TTL_EXCEEDED));
    EXPECT_THAT(receive(ethernet(near, far, ETHERTYPE_IPV6, ip_udp("2001:db8::2", "2001:db8:1::2"))),
                Dropped(ipv6_ingress_no_match_on_prefix_lookup));

    const frame_bytes to_group = ethernet(near, far, ETHERTYPE_IPV4, ip_udp("10.0.0.2", "239.1.1.1"));
    EXPECT_THAT(receive(to_group), Dropped(ipv4_multicast_not_enabled));

    connect_to(head_end, add_circuit(cp, port1).raw());
    EXPECT_THAT(receive(inward), AllOf(Sent(port1, inward), Counted(vpws_ingress_from_pwhe_decap)));
    connect_to(head_end, 0x1234);
    EXPECT_THAT(receive(inward), Dropped(l2_egress_dest_xid_not_found_drop));

    cp_bridge bridge(cp, 7);
    bridge.add(port0);
    cp_xid& bridged = bridge.add(head_end);
    EXPECT_THAT(receive(inward), AllOf(Sent(port0, inward), Counted(vpls_ingress_from_pwhe_decap)));
    const frame_bytes to_all = ethernet(broadcast_mac, far, 0x88b5, counting_bytes(46));
    EXPECT_THAT(receive(to_all), AllOf(Sent(port0, to_all), Counted(vpls_ingress_from_pwhe_decap)));
    bridged.set(xid_log_f::hvx_xid_invalid, 1);
    EXPECT_THAT(receive(inward), Dropped(l2_source_xid_not_found_drop));
}

// What a routed head end delivers to the router, and what it cannot send.
TEST_F(Overlay, HeadEndDeliversToTheRouterButSendsNothingIntoItsPseudowire) {
    using f = mpls_leaf_st;
    cp_interface& head_end = cp.add_unbound_interface({.vrf = 3});
    port2.set(uidb_ing_l3_st::mpls_en_bit, 1);
    bind_label(cp, 900, f{}.set(f::pwhe, 1).set(f::pwhe::uidb_tcam_index, head_end.uidb_index));
    const auto receive = [&](u16 type, const frame_bytes& packet) {
        return send(port2, arriving(port2, labelled({{900}}, ethernet(near, far, type, packet)),
                                    {.type = ETHERTYPE_MPLS}));
    };
    cp.receive("10.3.0.1", 3);
    cp.receive("2001:db8:3::1", 3);
    cp.enable_punt(PUNT_UNKNOWN_IFIB);

    // Still as it arrived, but for its label.
    const frame_bytes mine = ip_udp("10.0.0.2", "10.3.0.1");
    const outcome delivered = receive(ETHERTYPE_IPV4, mine);
    ASSERT_THAT(delivered, Punted(PUNT_UNKNOWN_IFIB, ethernet(near, far, ETHERTYPE_IPV4, mine)));
    EXPECT_EQ(delivered.punts[0].header[punt_hdr_f::input_if_handle], port2.handle);  // what carried it
    EXPECT_EQ(delivered.punts[0].header[punt_hdr_f::table_id_or_xconnect_id], 3U);
    EXPECT_EQ(delivered.punts[0].header[punt_hdr_f::pkt_type], HVX_PKT_IPV4);
    EXPECT_THAT(receive(ETHERTYPE_IPV6, ip_udp("2001:db8::2", "2001:db8:3::1")), Punted(PUNT_UNKNOWN_IFIB));

    // A route into a head end's pseudowire.
    cp_path into = cp.path(head_end, far);
    into.rx.set(rx_adj_st::pwhe, 1);
    cp.route("10.4.0.0/16", cp.leaf_over({into.load_entry()}));
    EXPECT_THAT(send(port0, arriving(port0, ip_udp("10.0.0.2", "10.4.0.1"))),
                Dropped(pwhe_encap_not_supported));
}

}  // namespace
}  // namespace fwd
