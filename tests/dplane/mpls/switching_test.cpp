// Labelled packets from port to port: swapped, pushed, popped and routed.
#include <set>

#include "controlplane/bundles.h"
#include "controlplane/classifiers.h"
#include "dplane/ipfeatures/mac_accounting.h"
#include "dplane/mpls/egress/second_half.h"
#include "mpls_router.h"
#include "npu/tail.h"
#include "support/packet_in_hand.h"
#include "tables/global/logical.h"
#include "tables/l2_services/logical.h"
#include "tables/memory.h"

namespace fwd {
namespace {

using enum counter;

// One router plays every part, each with labels of its own.
TEST_F(Mpls, CarriesAVpnFromEdgeToEdge) {
    // Both sites carry the same prefix in different VRFs, 7 and 9. A packet that reached the wrong
    // table would therefore leave by another way than the one expected.
    const cp_interface &near_site = cp.add_vlan(port2, 10, {.vrf = 7}),
                       &far_site = cp.add_vlan(port3, 20, {.vrf = 9});
    // The leaf holds the inner label, 500, and its path adds the outer one, 100. An imposed packet
    // thus leaves as {100, 500}, with the transport label on top.
    const auto vpn_route =
        ip_leaf_st{}
            .set(ip_leaf_st::fwd, 1)
            .set(ip_leaf_st::recursive, 1)
            .set(ip_leaf_st::num_entry, 1)
            .set(ip_leaf_st::recursive_fwd_entry::labels[0], mpls_label_type::of(500))
            .set(ip_leaf_st::recursive_fwd_entry::rldi_index, recursive_paths(switch_label(50, {100}, out)));
    // Without outgoing labels 200 is popped, so the label path runs 100, then 200, then 500 alone.
    switch_label(200, {}, out);
    bind_label(cp, 500, vrf_leaf(9));
    // Cuts the Ethernet header from the first frame sent and feeds the rest back in at port0, so
    // the same router acts as the next hop. It cuts no VLAN tag, so it suits the untagged core
    // frames and not those that leave for a site.
    const auto next_router = [&](const outcome& sent) {
        const frame_bytes& frame = sent.sent.at(0).bytes;
        return send(port0, frame_of({frame.begin() + sizeof(ether_hdr), frame.end()}));
    };

    // The expected TTLs are those of a packet that starts at 64, for both families.
    for (const auto& [prefix, packet] : {std::pair{"10.1.0.0/16", v4}, {"2001:db8:1::/48", v6}}) {
        cp.route(prefix, vpn_route, 7);
        cp.route(prefix, cp.path(far_site, neighbour), 9);
        // With propagation the labels start from the packet's own TTL after its first hop, 63.
        // Without it they start at 255, and the core stays hidden from the packet.
        for (const bool propagate : {false, true}) {
            settings().mpls_ttl_propagate = propagate;
            const u8 ttl = propagate ? 63 : 255;
            const outcome imposed = send(near_site, arriving(near_site, packet, {.tags = {{10}}}));
            ASSERT_THAT(imposed, Leaves(port1, {{100, ttl}, {500, ttl}}, hop(packet)));
            const outcome swapped = next_router(imposed);
            // Swapping changes the TTL of the top label alone; the 500 below keeps what it was
            // given at imposition.
            ASSERT_THAT(swapped, Leaves(port1, {{200, u8(ttl - 1)}, {500, ttl}}, hop(packet)));
            const outcome popped = next_router(swapped);
            // Popping hands the outer TTL down: 200 arrives with ttl - 1 and is decremented, and
            // 500 takes the result, ttl - 2, since that is lower than its own.
            ASSERT_THAT(popped, Leaves(port1, {{500, u8(ttl - 2)}}, hop(packet)));
            // With propagation the packet's TTL ends four lower, 64 to 60, for it passed four
            // routers. Without it the two edges count and the two core hops do not, so it ends at
            // 62.
            EXPECT_THAT(next_router(popped),
                        Sent(far_site, leaving(far_site, hop(packet, propagate ? 4 : 2), {.tags = {{20}}})));
        }
    }
}

// Sends the same packet by different ways through the code. The counters add up across the first
// two sends, so a way that counted differently would spoil the totals.
TEST_F(Mpls, SwapsAndCountsAlikeOnEveryWay) {
    const u64 length = v4.size() + 4;
    EXPECT_THAT(receive({{100, 64, 3}}), Leaves({{200, 63, 3}}));
    // The interface counts the whole frame, 14 bytes of Ethernet header included, whereas its MPLS
    // counter starts at the label.
    EXPECT_EQ(counted(port0.ingress_counters), (cp_count{1, length + 14}));
    EXPECT_EQ(counted(port0.ingress_counters + STATS_IF_PROTO_MPLS_INPUT_CNT), (cp_count{1, length}));

    port1.set(uidb_egr_l3_st::mpls_snf_samp_en_bit, 1);  // closes the racetrack at egress
    EXPECT_THAT(receive({{100, 64, 3}}), Leaves({{200, 63, 3}}));
    // Three views of the same two packets: the hop counts the payload without the label, the
    // adjacency adds the 4 bytes of the label, and the interface adds the Ethernet header to that.
    EXPECT_EQ(counted(pair_of(swap_hop)), (cp_count{2, 2 * v4.size()}));
    EXPECT_EQ(counted(out.counters), (cp_count{2, 2 * length}));
    EXPECT_EQ(counted(port1.egress_counters), (cp_count{2, 2 * (length + 14)}));

    // The stacks are two and ten labels deep. Whatever the depth, the top label alone is rewritten
    // and those below come out as they went in.
    for (labels below : {labels{{300}}, labels(9, {300})}) {  // the racetrack at ingress, and an exception
        labels in{{100}}, expected{{200, 63}};
        in.insert(in.end(), below.begin(), below.end());
        expected.insert(expected.end(), below.begin(), below.end());
        EXPECT_THAT(receive(in), Leaves(expected));
    }
}

// An interface without features still has a port that counts by address and serves a satellite.
TEST_F(Mpls, SwapsOntoAPortThatAccountsAndServesASatellite) {
    using port_f = uidb_global_egress_log_st;
    using key = mac_acc_entry_key_st;
    // Two counters in a row, of which MAC_ACC_SENT selects the one for frames sent.
    const u32 pairs = cp.allocate_counters(2);
    // The entry is found by the neighbour's address together with the port. The counters are tied
    // to that pair and not to the interface.
    cp.insert<HVY_TID_MAC_ACC>(
        key{}.set(key::mac, neighbour).set(key::src_port, port1.port->index),
        mac_acc_entry_st{}.set(mac_acc_entry_st::mac_acc_stats, hvx_lptr_t::of(pairs)));
    port1.set(port_f::egress_mac_acc, 1);
    const u64 frame = sizeof(ether_hdr) + sizeof(mpls_hdr_st) + v4.size();
    EXPECT_THAT(receive({{100, 64}}), Leaves({{200, 63}}));
    EXPECT_EQ(counted(pairs + MAC_ACC_SENT), (cp_count{1, frame}));

    // The satellite flag alone is not enough: while the port's unicast state is zero, the packet
    // is dropped before it is accounted.
    port1.set(port_f::satellite_port_flag, 1).set(port_f::sat_port_vlan_or_sat_id, 9);
    EXPECT_THAT(receive({{100, 64}}), Dropped(satellite_egress_port_disable_drop));
    port1.set(port_f::sat_port_unicast_state, 1).set(port_f::satellite_nplocal, 1);
    // Towards the satellite the frame gets an outer 802.1ad tag with the satellite's id, 9, and
    // the MPLS type follows the tag.
    const link_options tagged{.tags = {{9, ETHERTYPE_DOT1AD}}, .type = ETHERTYPE_MPLS};
    EXPECT_THAT(receive({{100, 64}}), Sent(port1, leaving(port1, labelled({{200, 63}}, v4), tagged)));
    // Two frames and not three, as the dropped one was not counted. The second was accounted with
    // its tag, hence 4 bytes more than twice the plain frame.
    EXPECT_EQ(counted(pairs + MAC_ACC_SENT), (cp_count{2, 2 * frame + sizeof(vlan_tag_st)}));
}

// Goes through the checks at ingress, where the counter must name the precise reason. The later
// steps build on the settings of the earlier ones.
TEST_F(Mpls, RefusesAtIngress) {
    using ranges = global_cfg_st::sr_ranges;
    // Both ends belong to the block: the table below uses 16000 and 23999 to see that labels on
    // the very edge get the counters for the range.
    cp.write<HVY_TID_GLOBAL_CFG>(GLOBAL_SR_RANGES_INDEX, global_cfg_st{}
                                                             .set(global_cfg_st::type, GLOBAL_SR_RANGES_INDEX)
                                                             .set(ranges::global_block_low, 16000)
                                                             .set(ranges::global_block_high, 23999));
    // Label 500 leads to a lookup in VRF 9, which has no routes here. A well-formed packet thus
    // passes the payload checks and fails at the prefix lookup, as the last row shows.
    bind_label(cp, 500, vrf_leaf(9));
    // The rows differ by where parsing stops: at a TTL of zero, also below a null label; at label
    // 3, which is implicit null and does not belong on the wire; at a stack that ends too early;
    // at a label without a leaf; and at a payload that is absent, starts with neither 4 nor 6, or
    // is cut short.
    const struct {
        frame_bytes packet;
        counter why;
    } drops[] = {
        {labelled({{100, 0}}, v4), mpls_ttl_error},
        {labelled({{23999, 0}}, v4), mpls_ttl_error_with_label_in_sr_range},
        {labelled({{0}, {100, 0}}, v4), mpls_ttl_error},
        {labelled({{3}}, v4), mpls_ingress_invalid_label},
        {labelled({{2}, {3}}, v4), mpls_ingress_invalid_label},
        {{}, mpls_ingress_invalid_label},
        {from_hex("0000 0040"), mpls_ingress_invalid_label},  // a null label, and nothing below
        {labelled({{101}}, v4), mpls_leaf_with_no_control_flags_set},
        {labelled({{16000}, {17}}, v4), mpls_leaf_in_sr_range_with_no_control_flags_set},
        {labelled({{500}}, {}), mpls_invalid_payload_when_disposing_all_labels},
        {labelled({{500}}, from_hex("55") + v4), mpls_invalid_payload_when_disposing_all_labels},
        {labelled({{500}}, bytes_view(v4).first(30)), ipv4_invalid_length_in_ingress},
        {labelled({{500}}, bytes_view(v6).first(30)), ipv6_ingress_length_error},
        {labelled({{500}}, v4), ipv4_ingress_no_match_on_prefix_lookup},
    };
    for (const auto& [packet, why] : drops) EXPECT_THAT(send(port0, frame_of(packet)), Dropped(why));

    const frame_bytes packet = labelled({{100}}, v4);
    // The destination is the neighbour's address instead of the interface's own, so the frame is
    // refused before its label matters.
    EXPECT_THAT(send(port0, ethernet(neighbour, neighbour, ETHERTYPE_MPLS, packet)),
                Dropped(dmac_mismatch_my_mac_or_mcast_mac_for_l3_intf));
    // A link protocol's group address is accepted like the interface's own where MPLS is enabled.
    // On port2, where it is not, neither address helps.
    const mac_addr_t link_protocol{0x01, 0x80, 0xc2, 0, 0, 0x0d};
    EXPECT_THAT(send(port0, ethernet(link_protocol, neighbour, ETHERTYPE_MPLS, packet)), Leaves({{200, 63}}));
    for (const mac_addr_t& destination : {port2.port->mac, link_protocol})
        EXPECT_THAT(send(port2, ethernet(destination, neighbour, ETHERTYPE_MPLS, packet)),
                    Dropped(mpls_disabled_in_uidb));

    // The first setting refuses a stack in which another label follows. The second gives the
    // interface table 5, which the leaf of label 100 does not name yet.
    port0.set(uidb_ing_l3_st::eos0_drop_en, 1).set(uidb_ing_l3_st::table_id, 5);
    EXPECT_THAT(receive({{100}, {300}}), Dropped(mpls_ingress_eos));
    EXPECT_THAT(receive({{100}}), Dropped(mpls_csc_security_check_failed));
    // Once the leaf carries the interface's table as its key, the label is accepted. The null
    // label above does not count as a second one: the end of the stack is judged at label 100,
    // after the null label is gone.
    bind_label(cp, 100, switching_leaf(cp, {swap_hop}).set(leaf_log_f::vpn_key, 5));
    EXPECT_THAT(receive({{0}, {100}}), Leaves({{200, 63}}));
}

// The control plane must receive the frame unchanged, with all labels and the TTL it arrived with,
// although null labels may have been taken off before the decision to punt.
TEST_F(Mpls, PuntsAtIngressAsThePacketCame) {
    for (const auto reason : {PUNT_UNKNOWN_IFIB, PUNT_MPLS_RX_ADJ, PUNT_MPLS_PM_DM}) cp.enable_punt(reason);
    bind_label(cp, 101, mpls_leaf_st{}.set(leaf_log_f::receive_entry_type, 1));
    // The path is a good one but for the receive adjacency, which asks for a punt. The packet is
    // therefore caught at ingress and not sent to port1.
    cp_path unresolved = cp.path(port1, neighbour);
    unresolved.rx.set(rx_adj_st::rx_punt, 1);
    switch_label(102, {202}, unresolved);
    // Packets below a null label are routed after it is popped. With a route in place their TTL is
    // what stops them, and not a failed lookup.
    cp.route("10.1.0.0/16", out);
    const auto with_ttl = [](u8 ttl) { return ip_udp("10.0.0.2", "10.1.0.2", {.ttl = ttl}); };
    // A label TTL of 1 is punted, whereas 0 is dropped at ingress. For a routed IP packet both are
    // punted. Labels 1 and 13, router alert and the associated channel, are reserved ones and need
    // no leaf; 13 with TTL 1 still goes by its channel and not as expired.
    const struct {
        frame_bytes packet;
        hvx_punt_reason reason;
    } punts[] = {
        {labelled({{100, 1}}, v4), PUNT_MPLS_TTL_EXCEEDED},
        {labelled({{0}, {100, 1}}, v4), PUNT_MPLS_TTL_EXCEEDED},
        {labelled({{1}, {100}}, v4), PUNT_MPLS_FIB_PUNT},
        {labelled({{13, 1}}, from_hex("1000 000c") + v4), PUNT_MPLS_PM_DM},
        {labelled({{101}}, v4), PUNT_UNKNOWN_IFIB},
        {labelled({{102}, {300}}, v4), PUNT_MPLS_RX_ADJ},
        {labelled({{0}}, with_ttl(1)), PUNT_TTL_EXCEEDED},
        {labelled({{0}}, with_ttl(0)), PUNT_TTL_EXCEEDED},
    };
    for (const auto& [packet, reason] : punts)
        EXPECT_THAT(send(port0, frame_of(packet)), Punted(reason, frame_of(packet)));
}

// An explicit null label sends the packet to the table of the interface it came by, whereas a
// label bound to a VRF names the table itself.
TEST_F(Mpls, PopsNullLabelsAndRoutesInTheInterfacesVrf) {
    // The outermost label decides for those below: its TTL 9 becomes 8 after this hop, and its
    // traffic class 5 replaces the 1 that label 100 came with.
    EXPECT_THAT(receive({{0, 9, 5}, {2, 64}, {100, 64, 1}}), Leaves({{200, 8, 5}}));

    port0.set(uidb_ing_l3_st::table_id, 7);
    // The same prefix leads to port2 in VRF 7 and to port3 in VRF 9, so the port tells which table
    // was used. The IPv6 route goes over a labelled hop instead, so a popped packet is labelled
    // anew.
    cp.route("10.1.0.0/16", cp.path(port2, neighbour), 7);
    cp.route("2001:db8:1::/48", cp.leaf_over({swap_hop}), 7);
    cp.route("10.1.0.0/16", cp.path(port3, neighbour), 9);
    const u32 pair = bind_counted(500, vrf_leaf(9));
    // The label's TTL of 10 is dropped with it: without propagation the packet's own TTL loses
    // one, as at any hop.
    EXPECT_THAT(receive({{0, 10}}), LeavesBare(port2, hop(v4)));
    EXPECT_THAT(receive({{2, 10}}, v6), Leaves(port1, {{200, 255}}, hop(v6)));
    EXPECT_THAT(receive({{500, 10}}), LeavesBare(port3, hop(v4)));
    // Counted after the label is gone, so the bytes are the payload's alone.
    EXPECT_EQ(counted(pair), (cp_count{1, v4.size()}));
}

// With no outgoing label, what lies below the popped one must be told apart as another label, IPv4
// or IPv6, as that sets the type in the new Ethernet header.
TEST_F(Mpls, PopsAtThePenultimateHop) {
    switch_label(100, {}, out);
    // The exposed label takes the lower TTL of the two: 8 - 1 = 7 beats 64 here, while in the next
    // case 64 - 1 = 63 does not beat 8.
    EXPECT_THAT(receive({{100, 8}, {300, 64}}), Leaves({{300, 7}}));
    EXPECT_THAT(receive({{100, 64}, {300, 8}}), Leaves({{300, 8}}));
    // The 20 bytes behind the IP packet are cut off, since its length is taken from its own header
    // once no label is left.
    EXPECT_THAT(receive({{100, 10}}, v4 + counting_bytes(20)), LeavesBare(port1, hop(v4)));
    EXPECT_THAT(receive({{100, 10}}, v6), LeavesBare(port1, hop(v6)));
    // Single-hop BFD, UDP port 3784, is sent on with its TTL of 1 unchanged, where any other
    // packet with that TTL is punted by the loop below.
    const frame_bytes bfd = ip_udp("10.0.0.2", "10.1.0.2", {.ttl = 1, .dst_port = 3784});
    EXPECT_THAT(receive({{100}}, bfd), LeavesBare(port1, bfd));
    for (const u8 ttl : {0, 1})
        EXPECT_THAT(receive({{100}}, ip_udp("10.0.0.2", "10.1.0.2", {.ttl = ttl})),
                    Punted(PUNT_TTL_EXCEEDED));

    // A first nibble of 5 is no IP version, and 39 bytes are one short of an IPv6 header.
    EXPECT_THAT(receive({{100}}, from_hex("55") + v4), Dropped(mpls_egress_invalid_payload));
    EXPECT_THAT(receive({{100}}, {v6.begin(), v6.begin() + 39}), Dropped(mpls_egress_invalid_payload));
    // A lone label entry that does not mark the end of the stack: popping it leaves no next label
    // to read.
    EXPECT_THAT(send(port0, frame_of(from_hex("0006 4040"))), Dropped(mpls_egress_invalid_label));

    settings().mpls_ttl_propagate = true;
    // With propagation the lower label TTL goes into the packet: 10 - 1 = 9, which is 55 less than
    // the 64 it arrived with.
    EXPECT_THAT(receive({{100, 10}}), LeavesBare(port1, hop(v4, 55)));
}

TEST_F(Mpls, PushesStacksAtEgress) {
    switch_label(100, {201, 202, 203}, out);
    // The traffic class of the incoming label is copied to every pushed one. Several new labels
    // start at 255, unlike a single swapped one, unless propagation is on.
    EXPECT_THAT(receive({{100, 64, 2}}), Leaves({{201, 255, 2}, {202, 255, 2}, {203, 255, 2}}));
    settings().mpls_ttl_propagate = true;
    EXPECT_THAT(receive({{100}, {300}}), Leaves({{201, 63}, {202, 63}, {203, 63}, {300}}));

    cp.enable_punt(PUNT_MPLS_FRAG_NEEDED);
    // Four labels take 16 bytes, one more than the 15 left above the payload. The check must
    // therefore count both the pushed labels and the one that was below.
    out.tx.set(tx_adj_st::l3_mtu, v4.size() + 15);
    const outcome too_big = receive({{100}, {300}});
    // The punted copy has the incoming label again in place of the three new ones, but with the
    // TTL already decremented.
    EXPECT_THAT(too_big, Punted(PUNT_MPLS_FRAG_NEEDED, labelled({{100, 63}, {300}}, v4)));
    EXPECT_EQ(too_big.punts.at(0).header[punt_hdr_f::input_if_handle], port0.handle);
}

// Ten labels are longer than the fabric header, which names the bundle's member.
TEST_F(Mpls, PushesTheSegmentsOfATunnelOntoABundle) {
    // The hop itself pushes nothing; its labels come from this block, the first segment outermost.
    // The values need all 20 bits of a label, so one that is cut in the rewrite would show.
    sr_te_lspa_type segments{};
    labels expected;
    for (u32 i = 0; i < 10; ++i) {
        segments.set(sr_te_lspa_type::label_valid[i], 1).set(sr_te_lspa_type::output_label[i], 0xfff00 + i);
        expected.push_back({0xfff00 + i, 255});
    }
    // With a single member the bundle has one possible choice, so the port is known beforehand.
    const cp_bundle bundle = add_bundle(cp, 7, {port2.port});
    bind_label(
        cp, 100,
        switching_leaf(cp, {labelled_hop(cp, bundle_path(cp, bundle, neighbour), 100, {})
                                .set(hop_f::sr_te_lspa_valid, 1)
                                .set(hop_f::sr_te_lspa_idx, cp.add_block<HVY_TID_SR_TE_LSPA>({segments}))}));
    EXPECT_THAT(receive({{100}}), Leaves(port2, expected, v4));
}

// Label 60 is replaced by the leaf's own 600, and the path below the leaf puts 200 on top. The two
// labels come from two places but must agree in TTL and traffic class.
TEST_F(Mpls, ImposesTheLabelsOfARecursiveLeafAtIngress) {
    auto leaf =
        mpls_leaf_st{}
            .set(leaf_log_f::recursive, 1)
            .set(leaf_log_f::num_entry, 1)
            .set(leaf_log_f::recursive_fwd_entry::labels[0], mpls_label_type::of(600))
            .set(leaf_log_f::eos_info[0], eos_info_st{}.set(eos_info_st::ldi_ptr, recursive_paths(swap_hop)));
    const u32 pair = bind_counted(60, leaf.set(leaf_log_f::recursive_lsp_stats_valid, 1));
    EXPECT_THAT(receive({{60, 9, 4}}), Leaves({{200, 8, 4}, {600, 8, 4}}));
    // This counter includes the incoming label, unlike that of a label which ends in a VRF.
    EXPECT_EQ(counted(pair), (cp_count{1, v4.size() + 4}));
    // Now the imposed outer label starts at 255, while 600, which takes the place of label 60,
    // goes on from its TTL: 9 - 1 = 8.
    bind_label(cp, 60, leaf.set(leaf_log_f::imp_ttl_255, 1));
    EXPECT_THAT(receive({{60, 9}, {300}}), Leaves({{200, 255}, {600, 8}, {300}}));
}

// The leaf points straight at an index that holds interface, MTU and address, without path records
// between. Its settings add up from one step to the next.
TEST_F(Mpls, SendsACollapsedLeafByItsNextHopIndexOrItsBackup) {
    using f = struct leaf_log_f::collapsed;
    cp.write<HVY_TID_NHINDEX>(9, nhindex_st{}
                                     .set(nhindex_st::adj_complete, 1)
                                     .set(nhindex_st::uidb_index, port2.uidb_index)
                                     .set(nhindex_st::l3_mtu, 1500)
                                     .set(nhindex_st::dest_mac, neighbour));
    // The backup names local label 100. A packet sent by it is treated like one that came with
    // 100, and so leaves with 200.
    const auto backup =
        cp.add<HVY_TID_TX_ADJ>(tx_adj_st{}
                                   .set(tx_adj_st::collapsed_bkup, 1)
                                   .set(tx_adj_st::collapsed_bkup::local_label, mpls_label_type::of(100)));
    auto leaf = mpls_leaf_st{}
                    .set(leaf_log_f::collapsed, 1)
                    .set(leaf_log_f::nh_id_valid, 1)
                    .set(f::nhindex, 9)
                    .set(f::tx_adj_index, backup.handle());
    bind_label(cp, 70, leaf);
    // No output label is set yet, so the leaf pops: the payload leaves bare, or the label below
    // takes the lower TTL, 9 - 1 = 8.
    EXPECT_THAT(receive({{70}}), LeavesBare(port2, hop(v4)));
    EXPECT_THAT(receive({{70, 9}, {300}}), Leaves(port2, {{300, 8}}, v4));
    bind_label(cp, 70, leaf.set(f::output_label, mpls_label_type::of(270)));
    EXPECT_THAT(receive({{70}}), Leaves(port2, {{270, 63}}, v4));
    bind_label(cp, 70, leaf.set(leaf_log_f::drop, 1));
    EXPECT_THAT(receive({{70}}), Dropped(mpls_collapsed_label_leaf_drop));
    // The leaf still carries the drop bit from the step before, so this also shows that the way by
    // the backup is chosen ahead of the drop.
    bind_label(cp, 70, leaf.set(leaf_log_f::tunnel_over_tunnel, 1));
    EXPECT_THAT(receive({{70}}), Leaves({{200, 63}}));
}

// The refusals are piled up and none is taken back, so each step shows that its check comes before
// those of the steps above it.
TEST_F(Mpls, RefusesAtEgress) {
    cp.enable_punt(PUNT_MPLS_FRAG_NEEDED);
    // The limit fits the payload and one label exactly. A second label is 4 bytes too many.
    out.tx.set(tx_adj_st::l3_mtu, v4.size() + 4);
    EXPECT_THAT(receive({{100}}), Leaves({{200, 63}}));
    EXPECT_THAT(receive({{100}, {300}}), Punted(PUNT_MPLS_FRAG_NEEDED, labelled({{100, 63}, {300}}, v4)));

    cp.set_queue_limit(port1.port->default_queue(), 0);
    EXPECT_THAT(receive({{100}}), Dropped(queue_tail_drops_due_to_queue_buffer_limit));
    port1.set_up(false);
    EXPECT_THAT(receive({{100}}), Dropped(mpls_egress_uidb_down));
    out.tx.set(tx_adj_st::tx_null0, 1);
    EXPECT_THAT(receive({{100}}), Dropped(mpls_egress_null_route));

    // The adjacency is still a null route on an interface that is down, yet the hop's local label
    // is judged first: 3 is not usable as a label here, and 99 has no leaf.
    for (const auto& [local_label, why] :
         {std::pair{3U, mpls_egress_invalid_label}, {99, mpls_egress_invalid_leaf}}) {
        bind_label(cp, 100, switching_leaf(cp, {labelled_hop(cp, out, local_label, {200})}));
        EXPECT_THAT(receive({{100}}), Dropped(why));
    }
}

// A bridge domain takes the frame from the interface's own address, which it keeps in its extension even
// where nothing else asks for that.
TEST_F(Mpls, LeavesAFrameForTheNextPassFromTheInterfacesAddress) {
    const mac_addr_t own{2, 0, 0, 0, 0xb, 1};
    port1.set(uidb_egr_l3_st::bvi_smac, own);
    // The second half is called directly below, so the tables must be up to date before it reads
    // them.
    cp.sync();
    const frame_bytes packet = labelled({{200}}, v4);
    packet_in_hand in_hand(packet);
    const env_t env = in_hand.env;
    // The first half does not run here, so the adjacency it would have left in the environment is
    // read in by hand.
    read_entry<TX_ADJ_STR>(out.tx.index, env->tx_adj);
    env->egr_uidb_ext = {};  // as another interface's packet may have left it
    // Asks for the frame to be kept for another pass. The call must consume the flag, or it would
    // still hold in that pass.
    env->flags.skip_xmit = true;
    mpls_egr_part2(env, egr_pass::mpls, header_at<mpls_hdr_st>(env->pkt_start), packet.size());

    EXPECT_TRUE(tail_pending(env, tail_proc_multipass));
    EXPECT_FALSE(env->flags.skip_xmit);
    EXPECT_EQ(frame_bytes(env->packet_rewrite.begin(), env->packet_rewrite.begin() + env->l2_hdr_len),
              ethernet(neighbour, own, ETHERTYPE_MPLS, {}));
    // The adjacency counts the packet now, but the port's queue does not, as nothing has been
    // transmitted.
    EXPECT_EQ(counted(out.counters), (cp_count{1, packet.size()}));
    EXPECT_EQ(counted(port1.port->queue_counters), cp_count{});
}

// The transport path's label, 40, is taken off and the packet goes on by the label below, so a
// second label is required.
TEST_F(Mpls, EndsATransportPath) {
    for (const auto reason : {PUNT_MPLS_TP_BFD, PUNT_MPLS_PM_DM}) cp.enable_punt(reason);
    const auto path = mpls_leaf_st{}.set(leaf_log_f::mpls_tp, 1);
    // The wrap entry stands in for label 41: a packet that carries 41 under 40 is looked up as
    // label 100.
    const u32 pair = bind_counted(40, mpls_leaf_st(path).set(leaf_log_f::mpls_tp_entry::wrap_local_lbl,
                                                             label_ufib_leaf_index(100, true)));
    bind_label(cp, 41, mpls_leaf_st{}.set(leaf_log_f::mpls_tp_wrap_lbl, 1));
    // Of the two TTLs the lower one counts: 6 - 1 = 5 from label 40, and in the wrapped case 5 - 1
    // = 4 from label 41.
    EXPECT_THAT(receive({{40, 6}, {100, 64}}), Leaves({{200, 5}}));
    // Label 40 is not in the byte count, but label 100 is.
    EXPECT_EQ(counted(pair), (cp_count{1, v4.size() + 4}));
    EXPECT_THAT(receive({{40, 64}, {41, 5}}), Leaves({{200, 4}}));

    EXPECT_THAT(receive({{40}}), Dropped(mpls_tp_enabled_but_only_one_tag_in_packet));
    EXPECT_THAT(receive({{40}, {100, 0}}), Dropped(mpls_ttl_error));
    EXPECT_THAT(receive({{40}, {101}}), Dropped(mpls_leaf_with_no_control_flags_set));
    // Label 40 does not end the stack here, yet nothing follows it.
    EXPECT_THAT(send(port0, frame_of(from_hex("0002 8040"))), Dropped(mpls_ingress_invalid_label));
    EXPECT_THAT(receive({{40}, {100, 1}}), Punted(PUNT_MPLS_TTL_EXCEEDED));
    // The channel type behind label 13 picks the punt reason. The TTL of 1 on that label does not
    // turn it into an expired packet, and the frame goes up as it came.
    for (const auto& [channel, reason] : {std::pair{"1000 0007", PUNT_MPLS_TP_BFD},
                                          {"1000 000c", PUNT_MPLS_PM_DM},
                                          {"1000 0025", PUNT_MPLS_FIB_PUNT}}) {
        const frame_bytes frame = frame_of(labelled({{40}, {13, 1}}, from_hex(channel) + counting_bytes(40)));
        EXPECT_THAT(send(port0, frame), Punted(reason, frame));
    }
}

TEST_F(Mpls, MeetsThePoliciesOfBothInterfaces) {
    // Writes one rule without conditions, so that every packet gets class 1 and the given marking,
    // then attaches the policy and binds the class to a queueing entry. A class without its
    // binding would have nothing to lead to.
    const auto mark = [&](cp_interface& interface, direction way, u16 qos_id, u8 exp) {
        cp.write_tcam(TCAM_ID_QOS, qos_id,
                      {tcam_match().then(marking(qos_class_result(1), QOS_OPCODE_MPLS_EXP, exp))});
        apply_qos(interface, way, qos_id);
        bind_qos_class(cp, interface, way, 1, qos_class_entry(cp));
    };
    mark(port0, direction::in, 3, 4);
    EXPECT_THAT(receive({{100}, {300}}), Leaves({{200, 63, 4}, {300}}));
    mark(port1, direction::out, 4, 6);
    // Egress runs last, so its 6 replaces the 4 from ingress. The label below keeps its own value
    // in both cases.
    EXPECT_THAT(receive({{100}, {300}}), Leaves({{200, 63, 6}, {300}}));
    port0.set(uidb_ing_l3_st::mpls_rpf_en, 1);
    EXPECT_THAT(receive({{100}}), Dropped(mpls_reverse_path_forwarding));
}

class MplsBalance : public Mpls {
protected:
    // The four hops differ by port alone and share the outgoing label, so the port shows which hop
    // was chosen. One of them is the port of arrival.
    MplsBalance() {
        std::vector<hop_f> hops;
        for (const cp_interface* port : {&port0, &port1, &port2, &port3})
            hops.push_back(labelled_hop(cp, cp.path(*port, neighbour), 100, {200}));
        bind_label(cp, 100, switching_leaf(cp, hops));
    }

    // How many ports 64 packets leave by.
    size_t spread(auto packet_of) {
        std::vector<frame_bytes> frames;
        for (u32 n = 0; n < 64; ++n) frames.push_back(frame_of(packet_of(n)));
        const outcome result = send(port0, frames);
        // A lost packet could hide a port and make the spread look smaller, so the number sent is
        // checked before ports are counted.
        EXPECT_THAT(result.sent, SizeIs(frames.size()));
        std::set<u32> ports;
        for (const sent_frame& frame : result.sent) ports.insert(frame.port);
        return ports.size();
    }
    static frame_bytes flow(u32 n) { return ip_udp("10.0.0." + std::to_string(n + 1), "10.1.0.2"); }
};

// Where an IP packet lies below the labels, its addresses choose the hop and the labels do not:
// varied labels over one flow keep to a single port. A payload that starts with neither 4 nor 6
// leaves the choice to the labels.
TEST_F(MplsBalance, ByThePayloadOrElseTheLabels) {
    const frame_bytes opaque = from_hex("00") + v4;
    EXPECT_EQ(spread([&](u32 n) { return labelled({{100}, {300}}, flow(n)); }), 4U);
    EXPECT_EQ(spread([&](u32 n) { return labelled({{100}, {300 + 37 * n}}, v4); }), 1U);
    EXPECT_EQ(spread([&](u32 n) { return labelled({{100}, {300 + 37 * n}}, opaque); }), 4U);
    // The label that varies is the third of five, so the choice must look past the top of the
    // stack and not stop at its first or last label.
    EXPECT_EQ(spread([&](u32 n) {
                  return labelled({{100}, {20}, {300 + 997 * n}, {20}, {20}}, opaque);
              }),
              4U);
    // Two bytes that start like IPv6 but hold no addresses. The packets are identical, so more
    // than one port would mean that something outside the packet entered the choice.
    EXPECT_EQ(spread([&](u32) { return labelled({{100}}, from_hex("6000")); }), 1U);
}

TEST_F(MplsBalance, ByAnEntropyLabel) {
    settings().mpls_entropy_label = true;
    // At depth 3 the entropy label ends the stack, at 9 six more labels follow it. It must be
    // found in both.
    for (const size_t depth : {3, 9}) {
        // Label 7 announces that the next one is an entropy label, whose TTL must be zero as it is
        // not meant for forwarding.
        const auto stack = [&](u32 entropy, u8 ttl = 0) {
            labels all{{100}, {7}, {entropy, ttl}};
            all.resize(depth, {300});
            return all;
        };
        // A fixed entropy label keeps different flows on one port, and a varied one spreads a
        // single flow: it takes the place of the payload and does not add to it.
        EXPECT_EQ(spread([&](u32 n) { return labelled(stack(5000), flow(n)); }), 1U);
        EXPECT_EQ(spread([&](u32 n) { return labelled(stack(5000 + 37 * n), v4); }), 4U);
        EXPECT_THAT(receive(stack(5000, 1)), Dropped(entropy_label_stack_has_invalid_field_values));
    }
    // Label 7 ends the stack, so the entropy label it announces is absent.
    EXPECT_THAT(receive({{100}, {7}}), Dropped(entropy_label_stack_has_invalid_field_values));
}

// The router's own packets have not passed a hop yet: a TTL of 1 is neither decremented nor
// punted, and router alert does not send them back up.
TEST_F(Mpls, ForwardsInjectedLabelsWithTheirTtl) {
    const auto inject = [&](pkt_dir_e kind, const frame_bytes& packet) {
        cp.inject(inject_header(kind).set(punt_hdr_f::pkt_type, HVX_PKT_MPLS), packet);
        return settle();
    };
    cp.route("10.1.0.0/16", out);
    EXPECT_THAT(inject(PKT_DIR_INJECT_IPV4_INWARD, labelled({{100, 1}}, v4)), Leaves({{200, 1}}));
    // The TTL of the popped label still passes down: 9 is lower than that of label 100.
    EXPECT_THAT(inject(PKT_DIR_INJECT_IPV4_INWARD, labelled({{1, 9}, {100}}, v4)), Leaves({{200, 9}}));
    EXPECT_THAT(inject(PKT_DIR_INJECT_IPV4_INWARD, labelled({{0}}, v4)), LeavesBare(port1, v4));
    // Two null labels, neither of which ends the stack, with nothing behind them.
    EXPECT_THAT(inject(PKT_DIR_INJECT_IPV4_INWARD, from_hex("0000 0040 0000 0040")),
                Dropped(mpls_ingress_invalid_label));
    EXPECT_THAT(inject(PKT_DIR_INJECT_FABRIC, labelled({{100}}, v4)),
                AllOf(Leaves({{200}}), Counted(mpls_from_fabric)));
}

}  // namespace
}  // namespace fwd
