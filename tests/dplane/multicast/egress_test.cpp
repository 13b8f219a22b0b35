// The copies of a route's outgoing list: whatever becomes of one, the others are intact.
#include "tables/uidb/egress.h"

#include "controlplane/bridge.h"
#include "controlplane/classifiers.h"
#include "controlplane/replication.h"
#include "lookup/fib.h"
#include "lookup/hash/search.h"
#include "multicast_router.h"
#include "npu/statistics.h"
#include "support/both_ways.h"
#include "support/packet_in_hand.h"
#include "tables/feature_codes.h"
#include "tables/inject/logical.h"
#include "tables/ipmc/physical.h"
#include "tables/l2mc/logical.h"
#include "tables/memory.h"
#include "tables/port/physical.h"

namespace fwd {
namespace {

using enum counter;

// Gives the suite its name. Its tests run for IPv4 and for IPv6, and either() picks its first
// argument for IPv4 and its second for IPv6.
struct MulticastEgress : MulticastRouter {};
FOR_BOTH_FAMILIES(MulticastEgress);

TEST_P(MulticastEgress, SendsOneCopyForEachEntryAndCountsIt) {
    // The upper three bits of 0xa0 are 5, which the tagged copy must carry as its priority: 5 <<
    // 13 = 0xa000, beside VLAN 100.
    const auto marked = channel.packet({.tos = 0xa0});
    const auto plain = to(port1), tagged = to(vlan(port2, 100));
    const auto route = route_to({plain, tagged});

    const outcome result = send(port0, to_group(channel, marked));
    EXPECT_THAT(result, Sent({copy_on(port1, channel, hop(marked)),
                              copy_on(port2, channel, hop(marked), {{0xa000 | 100}})}));
    // Empty means that no copy ran into a drop counter, which the two frames alone would not
    // prove.
    EXPECT_THAT(result.counted, IsEmpty());
    EXPECT_THAT(packets_on(route.record, 5), ElementsAre(1, 1, 0, 0, 0));
    EXPECT_THAT(packets_on(tagged, 3), ElementsAre(1, 0, 0));
    // This counter takes the IP packet without its Ethernet header, unlike the queue's below.
    EXPECT_EQ(counted(port1.egress_counters +
                      either(STATS_IF_PROTO_IPV4_MCST_OUTPUT_CNT, STATS_IF_PROTO_IPV6_MCST_OUTPUT_CNT)),
              (cp_count{1, marked.size()}));
    EXPECT_EQ(counted(port1.port->queue_counters), (cp_count{1, marked.size() + 18}));
}

// Copies of one frame find their entries once for the frame: the lists of two routes, whose entries have
// the same indexes, each keep their own, and what the next frame finds follows the tables as they are then.
TEST_P(MulticastEgress, FindsEachRoutesOwnEntriesInAFrameAndTheirChangesInTheNext) {
    // Both routes share the group and differ by source. Each has a single entry, at index 0, so
    // the route's own index is what keeps the two entries apart.
    const auto from_source = channel.packet(), from_other = ip_udp(channel.other_source, channel.group);
    route_to({to(port1)});
    const auto other = add_multicast_route(cp, {channel.other_source, channel.group}, port0, {to(port2)});
    // The two packets travel in one frame, so what is found for the first is still at hand when
    // the second is served.
    const std::vector frame{to_group(channel, from_source), to_group(channel, from_other)};
    EXPECT_THAT(send(port0, frame),
                Sent({copy_on(port1, channel, hop(from_source)), copy_on(port2, channel, hop(from_other))}));

    const auto first = ipmc_ole_key_t{}.set(ipmc_ole_key_t::mli, other.index);
    // The table's id is a template argument, so the family is chosen between two calls and not by
    // a variable.
    channel.v6 ? cp.remove<HVY_TID_IPM6_OLE>(first) : cp.remove<HVY_TID_IPM4_OLE>(first);
    // The order is turned round, so the packet whose entry is gone comes first. If the entry from
    // the last frame were still used, a copy would appear on port2.
    EXPECT_THAT(send(port0, std::vector{frame[1], frame[0]}),
                AllOf(Sent({copy_on(port1, channel, hop(from_source))}),
                      Counted(either(ipv4_multicast_ole_lookup_failed, ipv6_multicast_ole_lookup_failed))));
}

TEST_P(MulticastEgress, ServesRecycledNodesAlsoForAChainedPacket) {
    // The payload of 5000 bytes needs more than one buffer, and the copies must carry all of them.
    // The interfaces get an MTU of 9000 so that none of them refuses it for its length.
    const auto jumbo = channel.packet({.payload = counting_bytes(5000)});
    std::vector<ipmc_ole_res_t> outgoing;
    std::vector<sent_frame> copies;
    for (u16 id = 1; id <= 7; ++id) {
        outgoing.push_back(to(enable_multicast(vlan(port1, id), 9000)));
        copies.push_back(copy_on(port1, channel, hop(jumbo), {{id}}));
    }
    // The packet came in by port0, so this last copy is filtered. The chain thus ends in a copy
    // that is dropped and not sent.
    outgoing.push_back(to(enable_multicast(port0, 9000)));
    route_to(outgoing, 3);
    EXPECT_THAT(send(port0, to_group(channel, jumbo)),
                AllOf(Sent(copies), Counted(either(ipv4_multicast_egress_reflection_filtered,
                                                   ipv6_multicast_egress_reflection_filtered))));
}

// Each entry but the last fails for a reason of its own, and the good one stands behind them all:
// if any failure ended the packet and not just its copy, nothing would be sent.
TEST_P(MulticastEgress, EndsOnlyTheCopyThatAnInterfaceRefuses) {
    const hvx_punt_reason too_big = either(PUNT_FRAG_NEEDED, PUNT_IPV6_TOO_BIG);
    // The return type is spelled out because the lambda would otherwise return a copy of the
    // interface. Both families' thresholds are set, so the caller need not know which one is
    // tested.
    const auto with_threshold = [&](u16 id, u8 ttl) -> auto& {
        return vlan(port1, id)
            .set(uidb_egr_l3_st::uidb_ipv4_mcast_ttl, ttl)
            .set(uidb_egr_l3_st::uidb_ipv6_mcast_ttl, ttl);
    };
    cp.enable_punt(too_big);
    cp.set_queue_limit(port3.port->default_queue(), 0);
    // The limits lie one step to either side. An MTU one byte below the packet's size refuses it
    // and the exact size does not; a threshold of 63 stops a copy whose TTL is 63 after the hop,
    // and 62 lets it go.
    const auto narrow = to(enable_multicast(vlan(port1, 1), packet.size() - 1)),
               scoped = to(with_threshold(2, 63)), down = to(vlan(port1, 3).set_up(false)),
               good = to(enable_multicast(with_threshold(4, 62), packet.size()));
    const auto route = route_to({to(port2), narrow, scoped, down, to(port3), good});
    const auto first = ipmc_ole_key_t{}.set(ipmc_ole_key_t::mli, route.index);
    // Takes away the entry at index 0, which is that of port2, while the route still counts on it.
    channel.v6 ? cp.remove<HVY_TID_IPM6_OLE>(first) : cp.remove<HVY_TID_IPM4_OLE>(first);

    const outcome result = send(port0, frame);
    EXPECT_THAT(
        result,
        AllOf(SentAndPunted({copy_on(port1, channel, hop(packet), {{4}})}, too_big),
              Counted(either(ipv4_multicast_ole_lookup_failed, ipv6_multicast_ole_lookup_failed)),
              Counted(either(ipv4_multicast_egress_ttl_exhausted, ipv6_multicast_egress_ttl_exhausted)),
              Counted(either(ipv4_egress_uidb_down, ipv6_egress_uidb_down)),
              Counted(queue_tail_drops_due_to_queue_buffer_limit)));
    // The TTL is already decremented in the packet that goes to the control plane.
    EXPECT_EQ(result.punts.at(0).packet, hop(packet));
    // An entry's first counter is for copies sent and the second for punted ones. An interface
    // that is down also counts on the second, while a copy stopped by the threshold counts on the
    // third.
    EXPECT_THAT(packets_on(narrow, 3), ElementsAre(0, 1, 0));
    EXPECT_THAT(packets_on(scoped, 3), ElementsAre(0, 0, 1));
    EXPECT_THAT(packets_on(down, 3), ElementsAre(0, 1, 0));
}

TEST_P(MulticastEgress, PuntsACopyOfAWatchedEntryAndGoesOn) {
    // The bit asks for the control plane to see the copy as well. It does not replace the sending,
    // so the entry counts once as sent and once as punted.
    const auto watched = to(port1).set(ole_log_f::ic_bit, 1);
    route_to({watched, to(port2)});
    EXPECT_THAT(send(port0, frame),
                SentAndPunted({copy_on(port1, channel, hop(packet)), copy_on(port2, channel, hop(packet))},
                              do_all_but_fwd));
    EXPECT_THAT(packets_on(watched, 3), ElementsAre(1, 1, 0));
}

// An empty list is no failure by itself: the first packet ends without a drop counter. It becomes
// a drop once the route says that this line card has no receivers.
TEST_P(MulticastEgress, CountsAPacketThatHasNoReceiverHere) {
    auto route = route_to({});
    EXPECT_THAT(send(port0, frame).counted, IsEmpty());
    route.set(route_log_f::per_lc_rcv, 0);
    EXPECT_THAT(send(port0, frame), Dropped(either(ipv4_multicast_egr_repnode_not_allocated,
                                                   ipv6_multicast_egr_repnode_not_allocated)));
    // The last counter takes both packets, so it is about the absence of receivers and not about
    // the reported drop.
    EXPECT_THAT(packets_on(route.record, 5), ElementsAre(2, 2, 0, 0, 2));
}

TEST_P(MulticastEgress, DropsWhatTheRouteNoLongerAcceptsAndWhatIsCutShort) {
    // Builds the fabric header by hand and releases the packet at the egress node, because a
    // packet that enters by a port would be stopped at ingress and not reach these checks. The
    // tables are synced here, as nothing is sent by way of a port.
    const auto from_fabric = [&](const cp_interface& in, const frame_bytes& bytes) {
        cp.sync();
        const auto fab = fabric_hdr_st{}
                             .set(fab_f::nph_type, either(NPH_IPV4_MULTICAST, NPH_IPV6_MULTICAST))
                             .set(fab_f::mc::input_if_handle, in.handle);
        packet_in_hand held(frame_bytes(fab.bytes, fab.bytes + fab_f::mc::layout.length) + bytes);
        held.env->metadata().dst_format = DST_FORMAT_FABRIC;
        held.release_to("vek-egress");
        return settle();
    };
    // Must come before the route is added, as it needs a lookup that fails.
    EXPECT_THAT(from_fabric(port0, packet),
                Dropped(either(ipv4_multicast_egress_no_route, ipv6_multicast_egress_no_route)));
    route_to({to(port1)});
    // The route accepts from port0, so a header that names port2 fails the reverse path check.
    EXPECT_THAT(from_fabric(port2, packet), Dropped(either(ipv4_multicast_egress_rpf_check_failed,
                                                           ipv6_multicast_egress_rpf_check_failed)));
    // 19 bytes are one short of an IPv4 header. For IPv6, 50 bytes hold the header of 40 but not
    // the payload it announces.
    EXPECT_THAT(from_fabric(port0, {packet.begin(), packet.begin() + either(19, 50)}),
                Dropped(either(ipv4_invalid_length_on_egress, ipv6_egress_length_error)));
}

TEST_P(MulticastEgress, RefusesATunnelCopyWithoutItsTunnelOrTooLongForIt) {
    const hvx_punt_reason too_big = either(PUNT_FRAG_NEEDED, PUNT_IPV6_TOO_BIG);
    const cp_interface& tunnel = enable_multicast(cp.add_unbound_interface());
    // Makes a tunnel entry that names any interface handle, also one that does not exist.
    const auto into = [&](u32 handle) {
        return to(tunnel).set(ole_log_f::ole_type, OLE_TYPE_GRE).set(ole_log_f::output_ifh, handle);
    };
    const sent_frame plain = copy_on(port1, channel, hop(packet));
    // The first handle belongs to no interface, and the second to a tunnel without an adjacency
    // entry. They fail at two successive lookups, and the plain copy behind them must still go
    // out.
    route_to({into(0xbad), into(tunnel.handle), to(port1)});
    EXPECT_THAT(send(port0, frame), AllOf(Sent({plain}), Counted(ifh_to_uidb_index_lookup_miss),
                                          Counted(pre_route_pit_lookup_missed)));

    using pit_f = hvx_pit_entry_log_st;
    cp.enable_punt(too_big);
    // Now the tunnel resolves, but its limit is one byte below the packet, so the copy is punted
    // where it was dropped before.
    cp.insert<HVY_TID_PRRT_PIT>(hvx_pit_key_log_st{}.set(hvx_pit_key_log_st::output_if_handle, tunnel.handle),
                                pit_f{}.set(pit_f::gre_adjacency, 1).set(pit_f::l3_mtu, packet.size() - 1));
    EXPECT_THAT(send(port0, frame), SentAndPunted({plain}, too_big));
}

// Each of the two overwrites the fabric header, which the entries behind them still need.
TEST_P(MulticastEgress, LeavesThePacketIntactAfterACopyIntoABridgeDomainOrAPseudowire) {
    const cp_interface& bvi = enable_multicast(cp.add_unbound_interface());
    // The entry for port0 is there for its filter: it compares the interface of arrival, which is
    // read from the fabric header. A header left overwritten would let this copy through or spoil
    // the one for port1.
    route_to({to(bvi).set(ole_log_f::ole_type, OLE_TYPE_BVI),
              to(port2).set(ole_log_f::ole_type, OLE_TYPE_PWHE), to(port0), to(port1)});
    EXPECT_THAT(send(port0, frame), AllOf(Sent({copy_on(port1, channel, hop(packet))}),
                                          Counted(either(ipv4_multicast_egress_reflection_filtered,
                                                         ipv6_multicast_egress_reflection_filtered))));
    // Counted at layer 2, so with the Ethernet header: the size is that of the frame and not of
    // the packet.
    EXPECT_EQ(counted(bvi.egress_counters + STATS_IF_LAYER2_MCAST_OUTPUT_CNT), (cp_count{1, frame.size()}));
}

// The domain floods the copy, snooping or not: the group's receivers there are known for IPv4 only.
TEST_P(MulticastEgress, FloodsACopyThroughABviIntoItsDomain) {
    // The interface's own address becomes the source of the copies within the domain, which show
    // by it that they were routed.
    constexpr mac_addr_t gateway{2, 0, 0, 0, 0, 0xb1};
    cp_bridge bridge(cp, 7);
    const cp_xid& receiver = bridge.add(port2);
    bridge.add(port3);
    cp_interface& bvi = enable_multicast(bridge.add_router(gateway));
    route_to({to(bvi).set(ole_log_f::ole_type, OLE_TYPE_BVI), to(port1)});
    const frame_bytes bridged =
        ethernet(channel.mac, gateway, either(ETHERTYPE_IPV4, ETHERTYPE_IPV6), hop(packet));
    // One routed copy leaves by port1. The bridged one is flooded to both members, with the
    // Ethernet header built for the domain.
    const auto all = Sent({copy_on(port1, channel, hop(packet)), {port2, bridged}, {port3, bridged}});
    EXPECT_THAT(send(port0, frame), all);
    bridge.domain.set(bd_log_f::igmp_snoop_enable, 1);
    // For IPv6 the result stays the same with snooping on, so the test ends here; the entries
    // below are for IPv4.
    if (channel.v6) {
        EXPECT_THAT(send(port0, frame), all);
        return;
    }

    // Behind a tag, too, the snooping domain finds the group and sends to its one receiver.
    bvi.set(uidb_egr_l3_st::vlan_tag1_bit, 1).set(uidb_egr_l3_st::vlan1_tpid, ETHERTYPE_VLAN);
    bvi.set(uidb_egr_l3_st::vlan1_tag, 100);
    constexpr u32 mli = 5;
    // The group's list has port2 as its one receiver. The number 5 ties three records together:
    // this entry, the group's node and the result of the prefix lookup.
    cp.insert<HVY_TID_L2MC_OL_ENTRY>(l2mc_ole_key_t{}.set(l2mc_ole_key_t::mli, mli),
                                     l2mc_ole_res_t{}.set(l2mc_ole_res_t::xid_idx, receiver.raw()));
    cp.write<HVY_TID_L2MC_DTR>(
        mli, l2mc_node_res_t{}
                 .set(l2mc_node_res_t::fgid_shg0, 1)
                 .set(l2mc_node_res_t::per_lc_rcv, 1)
                 .set(l2mc_node_res_t::rep_ptr, add_replication_chain(cp, REPNODE_L2MC_STR, mli, {1}, 1)));
    const u8 group[] = {232, 129, 1, 1};
    // The key is the domain's id, 7, with the full 32 bits of the group's address. Without this
    // entry the copy would not be limited to the receiver, so a failed insert ends the test.
    ASSERT_EQ(vekfib_insert(L2M4_G_TABLE_ID, mli, 7, 32, group), DPA_FIB_NO_ERROR);
    // Port3 gets nothing now, and the copy for port2 carries the tag of the routed interface.
    EXPECT_THAT(send(port0, frame),
                Sent({copy_on(port1, channel, hop(packet)),
                      {port2, ethernet(channel.mac, gateway, ETHERTYPE_IPV4, hop(packet), {{100}})}}));
}

TEST_P(MulticastEgress, SurvivesAChainThatRunsInACircleAndOverfillsTheRecycleQueue) {
    // The node must exist before it can name itself as its successor, since its handle comes with
    // its creation. The route is then pointed at it in place of its own chain.
    auto node = cp.add<HVY_TID_REPNODE_IPM4>(replication_node(REPNODE_IPM4_STR, 0, {}));
    node.set(hvx_repnode_st::next, node.handle());
    route_to({}).set(route_log_f::rep_node_ptr, node.handle());
    // The walk has no end of its own, so the packet must be dropped for its table content and not
    // go round for ever. The fixture's checks would not be reached otherwise.
    EXPECT_THAT(send(port0, frame), Dropped(drop_due_to_invalid_table_content));
    EXPECT_EQ(node_errors("vek-recycle-tx", "recycle-tx queue full drop"), 1U);
}

// The copies that an outgoing entry's plain way sends, against the two stage nodes: frames of many packets,
// as the benchmark's, to interfaces that take every copy, and to others whose records refuse some of them
// or all, and in the middle a packet that arrives in a chain of buffers. Each copy comes to the same.
TEST_P(MulticastEgress, SendsEachCopyAsTheTwoNodesDo) {
    const hvx_punt_reason too_big = either(PUNT_FRAG_NEEDED, PUNT_IPV6_TOO_BIG);
    cp.enable_punt(too_big);
    cp.set_queue_limit(port3.port->default_queue(), 0);
    const auto unbound = [&](cp_port* on, u16 mtu = 1500) -> cp_interface& {
        return enable_multicast(cp.add_unbound_interface({}, on), mtu);
    };
    std::vector<ipmc_ole_res_t> outgoing;
    for (int n = 0; n < 4; ++n) outgoing.push_back(to(unbound(port1.port)));
    // The threshold is 60. Packets that arrive with TTL 61 have 60 after the hop and are refused,
    // while those with 62 to 64 pass.
    cp_interface& scoped = unbound(port2.port);
    scoped.set(uidb_egr_l3_st::uidb_ipv4_mcast_ttl, 60).set(uidb_egr_l3_st::uidb_ipv6_mcast_ttl, 60);
    // Mixes copies that pass with refusals of different kinds: too small an MTU, the threshold, an
    // interface that is down, the port of arrival, a watched entry, a tag and a queue without
    // room.
    for (const ipmc_ole_res_t& entry :
         {to(port2), to(unbound(port2.port, 300)), to(scoped), to(unbound(port1.port).set_up(false)),
          to(port0), to(port1).set(ole_log_f::ic_bit, 1), to(vlan(port2, 100)), to(port3)})
        outgoing.push_back(entry);
    route_to(outgoing);

    std::vector<frame_bytes> frames;
    for (u16 n = 0; n < 24; ++n) {
        // The TTL is 61 for every sixth packet and runs through 64, 63 and 62 for the others. The
        // payloads are 18, 168, 318 and 468 bytes, of which the last two are too long for the MTU
        // of 300.
        const packet_options options{.ttl = u8(n % 6 == 5 ? 61 : 64 - n % 3),
                                     .tos = std::array<u8, 3>{0, 0xa0, 0xb8}[n % 3],
                                     .payload = counting_bytes(18 + n % 4 * 150)};
        frames.push_back(to_group(channel, channel.packet(options)));
    }
    // Placed in the middle, so that ordinary packets come both before and after the one in several
    // buffers.
    frames[12] = to_group(channel, channel.packet({.payload = counting_bytes(5000)}));
    // The function is run once for each way, so it sends the same frames again and returns what
    // came of them.
    const forwarded_ways seen = forwarded_each_way([&] { return std::vector{send(port0, frames)}; });
    expect_same(seen);
    // Two ways that send nothing would also agree, so something must have been sent.
    EXPECT_FALSE(seen.plain.sent.empty());
}

// Copies too long for their interface, whose punt the control plane never asked for: the punt's entry is
// all zero, so its policer (static policer 0) decides, and what passes and what it drops are counted on the
// static counters 0 and 1. The ways share that policer, and each holds each copy to the same.
TEST_P(MulticastEgress, PuntsTheCopiesThatTheirInterfaceIsTooSmallForAsTheTwoNodesDo) {
    std::vector<ipmc_ole_res_t> outgoing;
    // Three of the four interfaces are too small for the long packets. The one with 1500 stands
    // between them, so sending and punting alternate within one packet.
    for (const u16 mtu : {300, 1500, 300, 300})
        outgoing.push_back(to(enable_multicast(cp.add_unbound_interface({}, port1.port), mtu)));
    route_to(outgoing);
    std::vector<frame_bytes> frames;
    // Every third packet has 40 bytes of payload and fits everywhere. The other 16 have 400, too
    // long for an MTU of 300.
    for (u16 n = 0; n < 24; ++n)
        frames.push_back(to_group(channel, channel.packet({.payload = counting_bytes(n % 3 ? 400 : 40)})));
    const forwarded_ways seen = forwarded_each_way([&] { return std::vector{send(port0, frames)}; });
    expect_same(seen);
    const std::map<counter, u64>& counted = seen.plain.counted;
    // Both counters must be present: if the policer passed all or none, the comparison would say
    // little about how it is shared.
    ASSERT_THAT(counted,
                ElementsAre(testing::Key(invalid_stats_pointer_0), testing::Key(invalid_stats_pointer_1)))
        << "the policer passes some, and not all";
    // 16 long packets to 3 small interfaces make 48 copies, and each is counted as either passed
    // or dropped.
    EXPECT_EQ(counted.at(invalid_stats_pointer_0) + counted.at(invalid_stats_pointer_1), 16 * 3);
}

// A route of more outgoing entries than a frame keeps the ways of, and of more than it tries to before it
// gives up, to interfaces of two ports: each entry has its copy of each packet, and each copy comes to the
// same as by the two stage nodes.
TEST_P(MulticastEgress, SendsTheCopiesOfManyEntriesAsTheTwoNodesDo) {
    std::vector<ipmc_ole_res_t> outgoing;
    for (int n = 0; n < 40; ++n) {
        // Entries alternate between the two ports, 20 for each, so neighbouring copies do not
        // share a port.
        outgoing.push_back(
            to(enable_multicast(cp.add_unbound_interface({}, n % 2 ? port1.port : port2.port))));
    }
    route_to(outgoing);
    std::vector<frame_bytes> frames;
    for (u16 n = 0; n < 8; ++n)
        frames.push_back(to_group(channel, channel.packet({.payload = counting_bytes(18 + n % 2 * 400)})));
    const forwarded_ways seen = forwarded_each_way([&] { return std::vector{send(port0, frames)}; });
    expect_same(seen);
    // Agreement of the ways could hide a copy that both lose, so the number is checked as well: 20
    // entries times 8 packets are 160 on each port.
    for (const cp_interface* port : {&port1, &port2}) {
        EXPECT_EQ(std::ranges::count(seen.plain.sent, port->port->index,
                                     [](const auto& sent) { return sent.first; }),
                  20 * frames.size());
    }
}

// From an outgoing entry whose copies its plain way takes, every bit of the entry, of its interface's two
// records and of its port is turned over in turn, and the plain way and the two stage nodes come to the
// same frames, punts and counts. The interface has an access list out that refuses every copy, but its
// codes say that it has no features: so a bit that makes it have them shows.
struct swept_record {
    const char* name;
    // Returns the live bytes of the record in its table, not a copy, so that a turned bit is what
    // forwarding reads.
    bytes_span (*bytes)(const cp_interface& out, const ipmc_ol_entry_st& entry);
};

const swept_record swept_records[] = {
    {"the outgoing entry",
     [](const cp_interface&, const ipmc_ol_entry_st& entry) {
         // The lookup hands out a const entry, but the sweep has to write to it in place.
         return bytes_span{const_cast<u8*>(entry.bytes), sizeof entry.bytes};
     }},
    {"the interface",
     [](const cp_interface& out, const ipmc_ol_entry_st&) {
         return table_entry_bytes(EGR_UIDB_STR, out.uidb_index);
     }},
    {"the interface's extension",
     [](const cp_interface& out, const ipmc_ol_entry_st&) {
         return table_entry_bytes(EGR_UIDB_EXT_STR, out.uidb_index);
     }},
    {"the port",
     [](const cp_interface& out, const ipmc_ol_entry_st&) {
         // The port's record is found through the interface's port id. It is looked up before a
         // bit is turned, so the span stays on the right port.
         return table_entry_bytes(EGR_PORT_STR,
                                  (*table_entry<EGR_UIDB_STR>(out.uidb_index))[uidb_egr_st::port_id]);
     }},
};

TEST_P(MulticastEgress, SendsEachCopyAsTheTwoNodesDoWhateverBitOfItsEntriesIsTurned) {
    cp.enable_punt(either(PUNT_FRAG_NEEDED, PUNT_IPV6_TOO_BIG));
    cp_interface& out = enable_multicast(cp.add_unbound_interface({}, port1.port), 200);
    // Both families get the list, so the sweep can run into it whichever is tested.
    for (const logical_tcam_id_e tcam : {TCAM_ID_IPV4_ACL, TCAM_ID_IPV6_ACL}) {
        cp.write_tcam(tcam, 9, {tcam_match().then(acl_deny(cp))});
        apply_acl(out, direction::out, tcam, 9);
    }
    const auto route = route_to({to(out), to(port2)});
    // From here on the records are changed in the tables themselves, so what the control plane
    // still has to write must be in place first.
    cp.sync();
    table_entry<EGR_UIDB_STR>(out.uidb_index)
        ->set(egr_l3_f::ipv4_feature_codepoint, IPV4_EGR_NO_FEATURES)
        .set(egr_l3_f::ipv6_feature_codepoint, IPV6_EGR_NO_FEATURES);
    // Index 0 is the entry for the interface under test; port2 follows it and shows whether a
    // turned bit harms the copy behind.
    const auto key = ipmc_ol_entry_key_st{}
                         .set(ipmc_ol_entry_key_st::mli, route.index)
                         .set(ipmc_ol_entry_key_st::olist_idx, 0);
    const ipmc_ol_entry_st* const entry =
        channel.v6 ? hash_find<IPM6_OLE_STR>(key) : hash_find<IPM4_OLE_STR>(key);
    // The sweep writes through this pointer, so a failed lookup must end the test here.
    ASSERT_NE(entry, nullptr);

    std::vector<frame_bytes> frames;
    // The payloads grow from 18 to 198 bytes. With its headers the last packet exceeds the MTU of
    // 200 in both families, so the sweep also covers the punt.
    for (u16 n = 0; n < 4; ++n)
        frames.push_back(
            to_group(channel, channel.packet({.ttl = u8(64 - n), .payload = counting_bytes(18 + 60 * n)})));
    const auto send_frames = [&] { return std::vector{send(port0, frames)}; };
    for (const swept_record& swept : swept_records) {
        const bytes_span bytes = swept.bytes(out, *entry);
        // 32 bytes are 256 bits for each record. The check notices a record whose size is not the
        // one expected.
        ASSERT_EQ(bytes.size(), 32U);
        for (size_t bit = 0; bit < 8 * bytes.size(); ++bit) {
            // Bit 13, for example, is in byte 1 under the mask 0x20. Turning it a second time
            // below restores the record, whatever it held.
            bytes[bit / 8] ^= u8(1U << bit % 8);
            const forwarded plain = forwarded_by(way::plain, send_frames);
            const forwarded two_nodes = forwarded_by(way::two_nodes, send_frames);
            // Restored before the results are compared, so one mismatch does not carry over to the
            // following bits.
            bytes[bit / 8] ^= u8(1U << bit % 8);
            SCOPED_TRACE(testing::Message() << "bit " << bit << " of " << swept.name);
            expect_same(plain, two_nodes);
        }
    }
}

struct MulticastShortage : MulticastRouter {
    // 1024 buffers are fewer than the copies the test asks for, yet enough for one packet to all
    // its 240 entries.
    MulticastShortage() : MulticastRouter({.buffers = 1024}) {}
};
INSTANTIATE_TEST_SUITE_P(, MulticastShortage, testing::Values(ipv4_channel));

// The fixture checks that every buffer has returned.
TEST_P(MulticastShortage, AccountsForEveryCopyWhenThePoolRunsDry) {
    // 240 copies of 20 packets are 4800, far more than the pool holds, so allocation must fail in
    // the middle of a packet's list.
    route_to(std::vector(240, to(port1)));
    // Not const, as the lookup by index in its counters below may insert.
    outcome result = send(port0, std::vector(20, frame));
    EXPECT_GT(result.counted[packet_memory_allocation_failure], 0U);
    // Some copies must get through, and none of those may be damaged by the failures around it.
    EXPECT_THAT(result.sent, AllOf(Not(IsEmpty()), testing::Each(copy_on(port1, channel, hop(packet)))));
    // A packet sent afterwards gets all of its copies again, so the shortage has left nothing
    // behind that holds buffers.
    EXPECT_THAT(send(port0, frame).sent, SizeIs(240));
}

}  // namespace
}  // namespace fwd
