// Cross-connects, and through them what every attachment circuit does: tags, filters, tunnelling, drops.
#include "base/clock.h"
#include "controlplane/circuits.h"
#include "controlplane/classifiers.h"
#include "controlplane/mpls.h"
#include "npu/ports.h"
#include "npu/statistics.h"
#include "support/router.h"
#include "tables/key_hash.h"
#include "wire/inject_headers.h"
#include "wire/l2_protocols.h"

namespace fwd {
namespace {

using enum counter;
using in_f = uidb_ing_l2_st;
using out_f = uidb_egr_l2_st;
using op = vlan_ops_st;
using tags = std::vector<test_tag>;

constexpr mac_addr_t alice{2, 0, 0, 0, 0, 1}, bob{2, 0, 0, 0, 0, 2};
constexpr u16 priority(u8 value) { return value << 13; }
constexpr u16 drop_eligible = 1 << 12;

class CrossConnect : public Router {
protected:
    frame_bytes frame(const tags& with = {}, const mac_addr_t& to = bob) const {
        return ethernet(to, alice, ETHERTYPE_IPV4, packet, with);
    }

    const frame_bytes packet = ip_udp("10.0.0.1", "10.0.0.2", {.payload = counting_bytes(40)});
    const frame_bytes arp = padded(ethernet(broadcast_mac, alice, ETHERTYPE_ARP, counting_bytes(28)));
    std::pair<cp_xid, cp_xid> ends = cross_connect(cp, port0, port1);
    cp_xid& far_end = ends.second;
};

TEST_F(CrossConnect, CarriesEveryFrameAsItIsAndCountsItByKind) {
    const mac_addr_t destinations[] = {bob, broadcast_mac, {1, 0, 0x5e, 0, 0, 1}};
    for (u32 kind = 0; kind < 3; ++kind) {
        const frame_bytes sent = frame({}, destinations[kind]);
        EXPECT_THAT(send(port0, sent), Sent(port1, sent));
        EXPECT_EQ(counted(port0.ingress_counters + kind), (cp_count{1, sent.size()}));
        EXPECT_EQ(counted(port1.egress_counters + kind), (cp_count{1, sent.size()}));
    }
    const frame_bytes snap = padded(ethernet(bob, alice, 46, from_hex("aaaa03 000000 0800"), {{7}}));
    const frame_bytes jumbo = ethernet(bob, alice, 0x1234, counting_bytes(9000));
    for (const frame_bytes& sent : {arp, snap, jumbo, frame({{1, ETHERTYPE_DOT1AD}, {2}})})
        EXPECT_THAT(send(port1, sent), Sent(port0, sent));
}

TEST_F(CrossConnect, DropsAtEitherEnd) {
    const auto charged = [&](u32 pair) { return counted(pair).packets; };
    const u32 in_drops = port0.ingress_counters + STATS_IF_DROP_INPUT_CNT;
    const u32 out_drops = port1.egress_counters + STATS_IF_DROP_OUTPUT_CNT;

    EXPECT_THAT(send(port0, from_hex("020000000002 020000000001 8100 000a")),
                Dropped(l2_ingress_invalid_header_length_drop));
    EXPECT_THAT(send(port0, frame(tags(7, {5}))), Dropped(l2_egress_invalid_header_length_drop));

    far_end.set(xid_log_f::unbound, 1);
    EXPECT_THAT(send(port0, frame()), Dropped(l2_egress_dest_xid_unbound_drop));
    EXPECT_THAT(send(port0, arp), Dropped(l2_egress_dest_xid_unbound_drop));  // only OAM passes
    far_end.set(xid_log_f::unbound, 0).set(xid_log_f::egr_stp_blocked, 1);
    EXPECT_THAT(send(port0, frame()), Dropped(l2_egress_mstp_blocking_drop));
    far_end.set(xid_log_f::egr_stp_blocked, 0);
    port1.set_up(false);
    EXPECT_THAT(send(port0, frame()), Dropped(l2_egress_uidb_down_drop));
    EXPECT_THAT(send(port1, frame()), Dropped(l2_ingress_uidb_down_drop));
    EXPECT_EQ(charged(out_drops), 4U);

    far_end.set(xid_log_f::local::uidb_index, 0);
    EXPECT_THAT(send(port0, frame()), Dropped(l2_egress_ac_dest_xid_not_local_drop));
    far_end.set(xid_log_f::hvx_xid_invalid, 1);
    EXPECT_THAT(send(port0, frame()), Dropped(vpws_ingress_dxid_no_match_drop));
    connect_to(port0, 0);
    EXPECT_THAT(send(port0, frame()), Dropped(vpws_ingress_dxid_no_match_drop));
    port0.set(uidb_global_ingress_log_st::standby_bundle_member, 1);
    EXPECT_THAT(send(port0, frame()), Dropped(frames_dropped_due_to_bundle_member_in_standby));
    EXPECT_EQ(charged(in_drops), 4U);
}

TEST_F(CrossConnect, ChangesTags) {
    struct row {
        op in, out;
        tags sent, expected;
    };
    const op none{};
    const test_tag customer{10 | priority(5) | drop_eligible}, inner{11 | priority(2)};
    const test_tag provider{10 | priority(5) | drop_eligible, ETHERTYPE_DOT1AD};
    const test_tag first{20 | priority(5), ETHERTYPE_DOT1AD}, second{30 | priority(5)};
    const test_tag eligible_first{u16(first.tci | drop_eligible), ETHERTYPE_DOT1AD};
    // clang-format off
    const row rows[] = {
        {tag_operations(op::pop_1_tag),  tag_operations(op::push_1_tag),  {customer},        {first}},
        {tag_operations(op::pop_1_tag),  tag_operations(op::push_1_tag),  {provider},        {eligible_first}},
        {tag_operations(op::pop_2_tags), tag_operations(op::push_2_tags), {customer, inner}, {first, second}},
        {tag_operations(op::push_2_tags), none,                           {customer},        {first, second, customer}},
        {tag_operations(op::push_1_tag), tag_operations(op::pop_2_tags),  {customer, inner}, {inner}},
        {tag_operations(op::translate_1st_tag, op::translate_2nd_tag), none, {provider, inner}, {eligible_first, {30 | priority(2)}}},
        {none, tag_operations(op::pop_1_tag, op::translate_1st_tag),      {provider, inner}, {{20 | priority(2), ETHERTYPE_DOT1AD}}},
    };
    // clang-format on
    for (const row& r : rows) {
        set_ingress_tags(port0, r.in, {20, ETHERTYPE_DOT1AD}, {30});
        set_egress_tags(port1, r.out, {20, ETHERTYPE_DOT1AD}, {30});
        EXPECT_THAT(send(port0, frame(r.sent)), Sent(port1, frame(r.expected))) << &r - rows;
    }
    EXPECT_THAT(send(port0, frame()), Dropped(l2_egress_vlan_tag_missing_drop));
    set_ingress_tags(port0, tag_operations(op::pop_2_tags));
    EXPECT_THAT(send(port0, ethernet(bob, alice, 0x1234, counting_bytes(7))),
                Dropped(l2_ingress_invalid_header_length_drop));
}

TEST_F(CrossConnect, LetsOutOnlyWhatIsTheCircuitsOwn) {
    cp_interface& vlan = cp.add_vlan(port2, 20);
    cp.add_vlan(port2, 21);
    cross_connect(cp, port0, vlan);
    vlan.set(out_f::efp_filtering_en, 1);
    EXPECT_THAT(send(port0, frame({{20}})), Sent(port2, frame({{20}})));
    for (const tags& others : {tags{}, tags{{21}}, tags{{22}}})
        EXPECT_THAT(send(port0, frame(others)), Dropped(l2_egress_efp_post_filter_drop));

    vlan.set(out_f::pre_vlan1_tag_valid, 1)
        .set(out_f::vlan1_pre_tpid, ETHERTYPE_VLAN)
        .set(out_f::vlan1_pre_tag, 10);
    set_egress_tags(vlan, tag_operations(op::translate_1st_tag), {20});
    EXPECT_THAT(send(port0, frame({{10 | priority(3)}})), Sent(port2, frame({{20 | priority(3)}})));
    for (const tags& others : {tags{}, tags{{20}}, tags{{10, ETHERTYPE_DOT1AD}}})
        EXPECT_THAT(send(port0, frame(others)), Dropped(l2_egress_efp_pre_filter_drop));
}

TEST_F(CrossConnect, RunsListsAndPoliciesOnBothCircuits) {
    cp.write_tcam(TCAM_ID_IPV4_ACL, 7, {tcam_match().to("10.0.0.9/32").then(acl_deny(cp))});
    cp.write_tcam(TCAM_ID_QOS, 3,
                  {tcam_match().ip().then(marking(qos_class_result(1), QOS_OPCODE_DSCP, 46))});
    const frame_bytes denied = ethernet(bob, alice, ETHERTYPE_IPV4, ip_udp("10.0.0.1", "10.0.0.9"));
    const frame_bytes marked = ethernet(bob, alice, ETHERTYPE_IPV4, with_tos(packet, 46 << 2));
    for (const direction way : {direction::in, direction::out}) {
        cp_interface& to = way == direction::in ? port1 : port0;
        apply_acl(port0, way, TCAM_ID_IPV4_ACL, 7);
        apply_qos(port0, way, 3);
        bind_qos_class(cp, port0, way, 1, qos_class_entry(cp));
        const cp_interface& from = way == direction::in ? port0 : port1;
        EXPECT_THAT(send(from, denied), Vanished());
        EXPECT_THAT(send(from, frame()), Sent(to, marked));
    }
}

TEST_F(CrossConnect, TunnelsControlProtocols) {
    const auto llc = [](const mac_addr_t& to, const char* header) {
        return padded(ethernet(to, alice, 46, from_hex(header)));
    };
    const std::pair<mac_addr_t, const char*> protocols[] = {{ieee_group_mac(IEEE_GROUP_STP), "424203"},
                                                            {pvst_mac, "aaaa03 00000c 010b"},
                                                            {discovery_mac, "aaaa03 00000c 2003"}};
    port0.set(in_f::l2pt_enable, 1).set(out_f::l2pt_enable, 1);
    for (const auto& [address, header] : protocols) {
        EXPECT_THAT(send(port0, llc(address, header)), Sent(port1, llc(l2pt_mac, header)));
        EXPECT_THAT(send(port1, llc(l2pt_mac, header)), Sent(port0, llc(address, header)));
    }
    const frame_bytes other = llc(discovery_mac, "aaaa03 00000c 2004");
    EXPECT_THAT(send(port0, other), Sent(port1, other));

    port0.set(in_f::l2pt_reverse_mode, 1).set(out_f::l2pt_reverse_mode, 1);
    const auto& [address, header] = protocols[1];
    EXPECT_THAT(send(port0, llc(l2pt_mac, header)), Sent(port1, llc(address, header)));
    EXPECT_THAT(send(port1, llc(address, header)), Sent(port0, llc(l2pt_mac, header)));
}

TEST_F(CrossConnect, GivesTheSpanningTreeItsFramesAtEgress) {
    const frame_bytes bpdu = padded(ethernet(ieee_group_mac(IEEE_GROUP_STP), alice, 46, from_hex("424203")));
    cp.enable_punt(PUNT_MSTP);
    port1.set(out_f::punt_stp_1d, 1);
    EXPECT_THAT(send(port0, bpdu), Punted(PUNT_MSTP, bpdu));
    EXPECT_THAT(send(port0, frame()), Sent(port1, frame()));
}

TEST_F(CrossConnect, InterworksIpv4) {
    cp.enable_punt(PUNT_L2VPN_IPIW_ARP);
    port0.set(in_f::iw_ip_mode, 1);
    port1.set(out_f::iw_ip_mode, 1).set(out_f::ce_mac, neighbour);
    EXPECT_THAT(send(port0, frame({{10}})),
                AllOf(Sent(port1, leaving(port1, packet)), Counted(ingress_vpws_ipiw_frame_detected),
                      Counted(egress_vpws_ipiw_frame_detected)));
    EXPECT_THAT(send(port0, arp), Punted(PUNT_L2VPN_IPIW_ARP, arp));
    EXPECT_THAT(send(port0, udp(port0, "2001:db8::1", "2001:db8::2")), Dropped(ip_interwork_non_ipv4_packet));
    port0.set(in_f::iw_ip_punt, 1);
    EXPECT_THAT(send(port0, frame()), Punted(PUNT_L2VPN_IPIW_ARP, frame()));
}

TEST_F(CrossConnect, SpreadsFlowsOverABundle) {
    cp_xid bundle = add_circuit(cp, add_bundle(cp, 7, {port2.port, port3.port}));
    connect_to(port0, bundle.raw());
    std::vector<frame_bytes> by_address, by_host;
    for (u8 n = 0; n < 32; ++n) {
        by_address.push_back(frame({}, {2, 0, 0, 0, 1, n}));
        by_host.push_back(
            ethernet(bob, alice, ETHERTYPE_IPV4, ip_udp("10.0.0.1", "10.0.1." + std::to_string(n))));
    }
    const auto spread = [&](const std::vector<frame_bytes>& frames) {
        const outcome result = send(port0, frames);
        EXPECT_THAT(result.sent, SizeIs(frames.size()));
        return !result.sent_on(port2).empty() && !result.sent_on(port3).empty();
    };
    EXPECT_TRUE(spread(by_address));
    EXPECT_FALSE(spread(by_host));
    port0.set(uidb_global_ingress_log_st::bundle_l2_serv_load_bal, 1);
    EXPECT_TRUE(spread(by_host));
    bundle.set(xid_log_f::lb_flow_based, 0);
    EXPECT_FALSE(spread(by_host));
}

TEST_F(CrossConnect, TagsForASatellitesPort) {
    using f = uidb_global_egress_log_st;
    port1.set(f::satellite_port_flag, 1).set(f::sat_port_vlan_or_sat_id, 9);
    EXPECT_THAT(send(port0, frame()), Dropped(satellite_egress_port_disable_drop));
    port1.set(f::sat_port_unicast_state, 1).set(f::satellite_nplocal, 1);
    EXPECT_THAT(send(port0, frame({{10}})), Sent(port1, frame({{9, ETHERTYPE_DOT1AD}, {10}})));
}

TEST_F(CrossConnect, EntersAndLeavesAPseudowire) {
    const auto hop = labelled_hop(cp, cp.path(port2, neighbour), 100, {200});
    bind_label(cp, 100, switching_leaf(cp, {hop}));
    cp_xid pw = add_pseudowire(cp, 900, cp.leaf_over({hop}), true);
    pw.set(xid_log_f::flow_label_impose, 1);
    connect_to(port0, pw.raw());

    const frame_bytes carried = from_hex("0000 0000") + frame({{10 | priority(5)}});
    const u32 flow_label = 0x80000 | (hash_3_tuple(0x02000000, 0x00020200, 0x00000001) & 0x7ffff);
    EXPECT_THAT(
        send(port0, frame({{10 | priority(5)}})),
        Sent(port2, leaving(port2, labelled({{200, 254, 5}, {900, 254, 5}, {flow_label, 1, 5}}, carried),
                            {.type = ETHERTYPE_MPLS})));

    using f = mpls_leaf_st;
    bind_label(cp, 901,
               f{}.set(f::vc_label_vpws, 1)
                   .set(f::control_word_enabled, 1)
                   .set(f::vc_label_VPWS_entry::dest_XID, ends.first.raw()));
    port2.set(uidb_ing_l3_st::mpls_en_bit, 1);
    EXPECT_THAT(send(port2, arriving(port2, labelled({{901}}, carried), {.type = ETHERTYPE_MPLS})),
                Sent(port0, frame({{10 | priority(5)}})));
}

class Layer2Inject : public CrossConnect {
protected:
    outcome inject(punt_hdr_st header, const frame_bytes& bytes, bytes_view feature = {}) {
        cp.inject(header, bytes, feature);
        return settle();
    }
    punt_hdr_st header(pkt_dir_e kind, u32 xid) const {
        return inject_header(kind)
            .set(punt_hdr_f::table_id_or_xconnect_id, xid)
            .set(punt_hdr_f::input_if_handle, port0.handle);
    }
    const frame_bytes cfm = padded(ethernet(bob, alice, ETHERTYPE_CFM, {}, {{10}}));
};

TEST_F(Layer2Inject, LeavesByACircuit) {
    const punt_hdr_st out = header(PKT_DIR_INJECT_L2_EGRESS, far_end.raw());
    port1.set(out_f::efp_filtering_en, 1).set(out_f::pre_vlan1_tag_valid, 1);  // which nothing would pass
    set_egress_tags(port1, tag_operations(op::translate_1st_tag), {10});
    EXPECT_THAT(inject(out, frame({{5}})), AllOf(Sent(port1, frame({{10}})), Counted(inject_to_l2_egress)));
    EXPECT_THAT(inject(out, frame()), Dropped(l2_egress_vlan_tag_missing_drop));
    EXPECT_THAT(inject(out, counting_bytes(13)), Dropped(l2_egress_invalid_header_length_drop));
    port1.set_up(false);
    EXPECT_THAT(inject(out, frame({{5}})), Dropped(l2_egress_uidb_down_drop));
    EXPECT_THAT(inject(out, cfm), Sent(port1, cfm));
    EXPECT_THAT(inject(header(PKT_DIR_INJECT_L2_EGRESS, 99), cfm),
                Dropped(l2_egress_dest_xid_not_found_drop));
}

// Stack XIDs lie packed in a pool of their own, by the bits above the pool bit.
TEST_F(Layer2Inject, FindsACircuitOfTheStackOnlyByItsPoolBit) {
    cp.write<HVY_TID_XID>(0x40001, far_end.record);
    const frame_bytes sent = frame();
    EXPECT_THAT(inject(header(PKT_DIR_INJECT_L2_EGRESS, 0x40003), sent), Sent(port1, sent));
    for (const u32 outside_the_pool : {0x40000, 0x40002})
        EXPECT_THAT(inject(header(PKT_DIR_INJECT_L2_EGRESS, outside_the_pool), sent),
                    Dropped(l2_egress_dest_xid_not_found_drop));
}

TEST_F(Layer2Inject, CrossesACrossConnect) {
    using f = punt_hdr_f;
    const auto across = [&] { return header(PKT_DIR_INJECT_L2_PREROUTE, far_end.raw()); };
    set_ingress_tags(port0, tag_operations(op::pop_1_tag));  // not for injects
    EXPECT_THAT(inject(across(), cfm), AllOf(Sent(port1, cfm), Counted(inject_to_l2_pre_route)));
    EXPECT_THAT(inject(header(PKT_DIR_INJECT_L2_BRIDGE, ends.first.raw()), cfm), Sent(port1, cfm));

    EXPECT_THAT(inject(across().set(f::input_if_handle, 1), cfm), Dropped(ifh_to_uidb_index_lookup_miss));
    EXPECT_THAT(inject(header(PKT_DIR_INJECT_L2_BRIDGE, 0), cfm),
                Dropped(l2_inject_source_xid_not_found_drop));
    EXPECT_THAT(inject(across().set(f::network_start_offset, 40), cfm),
                Dropped(l2_ingress_invalid_header_length_drop));

    const auto stamp_at = [&](u16 offset) {
        return inject(across().set(f::ts, 1), cfm,
                      bytes_of(inject_ts_st{}.set(inject_ts_st::ts_offset, offset)));
    };
    // The offset counts from behind the tag; the last that fits puts the stamp at the end of the frame.
    constexpr u16 last_offset = 34;
    const std::array stamp{be32(u32(wall_clock_ns() / 1'000'000'000)),
                           be32(u32(wall_clock_ns() % 1'000'000'000))};
    frame_bytes stamped = cfm;
    std::ranges::copy(bytes_of(stamp), &stamped.at(sizeof(ether_hdr) + sizeof(vlan_tag_st) + last_offset));
    EXPECT_THAT(stamp_at(last_offset), Sent(port1, stamped));
    EXPECT_THAT(stamp_at(last_offset + 1), Dropped(invalid_feature_header_length_in_buffer_header));

    port0.set_up(false);
    EXPECT_THAT(inject(across(), cfm), Sent(port1, cfm));
    EXPECT_THAT(inject(across(), frame()), Dropped(l2_ingress_uidb_down_drop));
}

}  // namespace
}  // namespace fwd
