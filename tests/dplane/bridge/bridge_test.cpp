// Bridge domains, from frame to frame.
#include "controlplane/bridge.h"

#include "controlplane/bvi.h"
#include "controlplane/mpls.h"
#include "controlplane/replication.h"
#include "dplane/l2/bridge/learning.h"
#include "lookup/fib.h"
#include "support/mac_notify.h"
#include "support/router.h"
#include "tables/global/logical.h"
#include "tables/l2_services/logical.h"
#include "tables/l2mc/logical.h"
#include "wire/inject_headers.h"

namespace fwd {
namespace {

using enum counter;

// The low 24 bits of n fill the last three bytes, so station(99) is 02:00:aa:00:00:63 and numbers
// below 2^24 give different addresses. The leading 2 leaves the group bit clear, so a station can
// stand as a source address without being refused as multicast.
constexpr mac_addr_t station(u32 n) { return {2, 0, 0xaa, u8(n >> 16), u8(n >> 8), u8(n)}; }
constexpr mac_addr_t A = station(1), B = station(2), C = station(3);

// Takes the source first, while ethernet() takes the destination first, hence the swap. The 46
// bytes of payload bring an untagged frame to 60 bytes, the least that Ethernet carries before its
// checksum.
frame_bytes frame(const mac_addr_t& from, const mac_addr_t& to) {
    return ethernet(to, from, 0x88b5, counting_bytes(46));
}

// Router with bridge domain 7 over ports 0, 1 and 2. Tests change a port through its xid reference
// and the domain through bridge.domain, then judge the outcome of the next frame. Addresses are
// learnt from the source of whatever is sent, so the order of sends within a test is part of its
// setup.
class Bridge : public Router {
protected:
    explicit Bridge(const router_options& options = {}) : Router(options) {}

    // Holds while ports 1 and 2 are the only other members that may receive. A test that adds
    // members or blocks one has to spell out its own list.
    auto FloodedFrom0(const frame_bytes& bytes) { return Sent({{port1, bytes}, {port2, bytes}}); }
    // Teaches by sending a broadcast from the address, so nothing depends on a destination being
    // known. The outcome is thrown away: a refused address shows only in what the test expects
    // later.
    void learn(const cp_interface& port, const mac_addr_t& mac) { send(port, frame(mac, broadcast_mac)); }
    // Follows the counter pointer in the port's XID entry as the forwarding table holds it, rather
    // than any copy on the control-plane side. An address learnt from another card's notification
    // is not in this count, though it is in that of the domain.
    u32 addresses_on(const cp_xid& port) {
        return learn_count(learn_counter<XID_LEARN_COUNT_STR>(
            (*table_entry<XID_STR>(port.index))[xid_result_st::learn_count_ptr]));
    }
    // The 7 has to agree with the number given to the bridge member below. Static addresses are
    // included here.
    u32 addresses() { return learn_count(learn_counter<BD_LEARN_COUNT_STR>(7)); }
    // A scan may already stand in the middle of the table, and its first completed round then
    // covers just the rest. Waiting for the second makes sure that each entry has been visited
    // since the call.
    void scan() {
        cp.sync();
        for (int rounds = 0; rounds < 2;) rounds += age_mac_indexes();
    }

    // As another card would send it.
    outcome notify(const mac_addr_t& mac, const cp_xid& port, bool remove = false) {
        cp.sync();
        // The XID names the port that the address is to be bound to, so an address can be tied to
        // a port that has received no frame from it.
        notify_from_another_card(7, mac, port.raw(), remove);
        return settle();
    }

    // Declared ahead of the three references, because members are initialised in order of
    // declaration and each reference comes from bridge.add. The order of the adds also makes port
    // 0 the first member and port 2 the third.
    cp_bridge bridge{cp, 7};
    cp_xid &xid0 = bridge.add(port0), &xid1 = bridge.add(port1), &xid2 = bridge.add(port2);
};

TEST_F(Bridge, FloodsUntilItHasLearnt) {
    // Neither address is known yet: A is looked up as a source, missed and learnt on port 0, and
    // the frame goes to both other ports.
    EXPECT_THAT(send(port0, frame(A, B)),
                AllOf(FloodedFrom0(frame(A, B)), Counted(l2_mac_learning_source_mac_lookup_miss),
                      Counted(l2_ingress_mac_learn), Counted(l2_mac_notify_reflection_filtered)));
    // A is known from the frame before, so the answer needs a single copy. It also teaches B on
    // port 1, which the next frame relies on.
    EXPECT_THAT(send(port1, frame(B, A)), Sent(port0, frame(B, A)));
    const outcome known = send(port0, frame(A, B));
    EXPECT_THAT(known, Sent(port1, frame(A, B)));
    // With both stations known and freshly seen, the frame changes nothing in the table: no miss,
    // learn, move or refresh may be counted.
    EXPECT_THAT(known.counted, IsEmpty());

    // A was on port 0 and now speaks on port 2. The move takes it from one port's count and adds
    // it to the other's, so the counts go to 0 and 1 while the domain keeps its two addresses, A
    // and B.
    EXPECT_THAT(send(port2, frame(A, B)), Counted(l2_ingress_mac_move));
    EXPECT_THAT(send(port1, frame(B, A)), Sent(port2, frame(B, A)));
    EXPECT_EQ(addresses_on(xid0), 0u);
    EXPECT_EQ(addresses_on(xid2), 1u);
    EXPECT_EQ(addresses(), 2u);
}

// The frames of one burst are looked up together before any is bridged; each must still find what the frames
// before it have learnt, moved or deleted.
TEST_F(Bridge, FindsWhatAnEarlierFrameOfItsBurstLearnt) {
    learn(port1, B);
    // The second frame from A must find the entry made by the first, or A would be learnt twice:
    // two learns are expected, for A and C. The third must find A too, and on its own port, so it
    // is dropped as a reflection and not flooded.
    const outcome learnt = send(port0, {frame(A, B), frame(A, B), frame(C, A)});
    EXPECT_THAT(learnt.sent_on(port1), ElementsAre(frame(A, B), frame(A, B)));
    EXPECT_THAT(learnt, AllOf(Counted(l2_ingress_mac_learn, 2), Counted(l2_ingress_reflection_drop)));

    // A moves to port 2, where D, new there, finds it.
    const mac_addr_t D = station(4);
    // Had D's frame used the answer looked up at the start of the burst, it would have found A on
    // port 0 and been sent there. The reflection drop proves that it saw the move.
    const outcome moved = send(port2, {frame(A, B), frame(D, A)});
    EXPECT_THAT(moved.sent_on(port1), ElementsAre(frame(A, B)));
    EXPECT_THAT(moved, AllOf(Counted(l2_ingress_mac_move), Counted(l2_ingress_mac_learn),
                             Counted(l2_ingress_reflection_drop)));

    // B turns up on port 0, which is full, and is forgotten: C's frame to it is flooded.
    xid0.set(xid_log_f::learn_count_limit, 1).set(xid_log_f::learn_limit_drop, 1);
    // Since A left, port 0 holds just C, which already meets the limit of 1. B's move from port 1
    // is therefore refused: its frame is dropped and its old entry deleted. C is known on port 0,
    // so its own frame passes the limit.
    const outcome deleted = send(port0, {frame(B, A), frame(C, B)});
    EXPECT_THAT(deleted,
                AllOf(Counted(l2_ingress_mac_delete), Counted(l2_ingress_bridge_port_mac_limit_drop)));
    // One frame on each port: B's own frame went nowhere, and C's was flooded instead of following
    // the deleted entry to port 1 alone.
    EXPECT_THAT(deleted.sent_on(port1), ElementsAre(frame(C, B)));
    EXPECT_THAT(deleted.sent_on(port2), ElementsAre(frame(C, B)));
}

// A search handed over with a frame may name another key's entry, or none that is the table's: it finds this
// key or nothing.
TEST_F(Bridge, SearchesAgainWhenTheHandedOverEntryIsAnotherKeys) {
    learn(port1, B);
    learn(port2, C);
    // The two halves of the hash search are run by hand to get the address at which C's entry
    // lies, as a search started for one frame would hand it to another.
    const memaddr_t entry_of_c =
        hash_search_part_2<L2_SMAC_STR>(hash_search_part_1<L2_SMAC_STR>(mac_key(7, C)));
    // Were the address null, the first case of the loop would merely repeat the second, and no
    // foreign entry would be tried.
    ASSERT_NE(entry_of_c, 0u);
    // The four hints are a valid entry of another key, no entry, an address 16 bytes into an
    // entry, and one 48 bytes below the start of the table's memory. The last two must be
    // recognised as not being entries.
    for (const memaddr_t handed_over : {entry_of_c, memaddr_t{0}, entry_of_c + 16, mac_table.vbase - 48}) {
        const std::optional<l2_ufib_st> found = mac_search(7, B, handed_over).finish();
        ASSERT_TRUE(found);
        EXPECT_EQ((*found)[mac_f::xid], xid1.raw());
        // A has never been learnt here, so a hint that leads to a real entry must not be taken for
        // a hit.
        EXPECT_FALSE(mac_search(7, A, handed_over).finish());
    }
    // The other side of the rule: a hint that does name the key's own entry gives that entry.
    const std::optional<l2_ufib_st> found = mac_search(7, C, entry_of_c).finish();
    ASSERT_TRUE(found);
    EXPECT_EQ((*found)[mac_f::xid], xid2.raw());
}

TEST(MacTable, ComposesAKeyAsTheTableHoldsIt) {
    // Domain numbers run from 0 to the largest that 24 bits hold. In 0x123456 and the last address
    // the bytes differ from one another, so a swapped or shifted byte shows; domain 0 beside an
    // address of all ones shows a bit that spills from one field into the other.
    for (const u32 bd_id : {0U, 7U, 0x123456U, 0xffffffU})
        for (const mac_addr_t& mac : {A, broadcast_mac, mac_addr_t{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}}) {
            const l2_ufib_key_st key = mac_key(bd_id, mac);
            // The key set field by field is the reference. The stored words are then compared by
            // both ways of making them, from the parts and from the finished key, because a lookup
            // that used one and an insert that used the other would miss if they differed.
            EXPECT_EQ(key, l2_ufib_key_st{}.set(l2_ufib_key_st::bd_id, bd_id).set(l2_ufib_key_st::mac, mac));
            EXPECT_EQ(stored_mac::words_of(bd_id, mac), stored_mac::words_of(key));
        }
}

TEST_F(Bridge, DropsWhatMustNotPass) {
    learn(port0, B);
    // B is known on this very port, so it is the source address alone that condemns the frame.
    EXPECT_THAT(send(port0, frame(broadcast_mac, B)), Dropped(l2_ingress_multicast_source_mac_drop));
    // A was unknown until this frame, yet the frame is not flooded as one to an unknown address
    // would be.
    EXPECT_THAT(send(port0, frame(A, A)), Dropped(l2_ingress_reflection_drop));
    EXPECT_THAT(send(port0, frame(A, B)), Dropped(l2_ingress_reflection_drop));

    // C has sent nothing so far; the static entry alone turns a flood into a single copy on port
    // 2.
    bridge.add_static(C, xid2);
    EXPECT_THAT(send(port0, frame(A, C)), Sent(port2, frame(A, C)));
    // A learnt address would have moved to port 1. A static one stays where it was put, and the
    // frame that tried to move it is lost.
    EXPECT_THAT(send(port1, frame(C, A)), Dropped(l2_static_mac_move_attempt_drop));
    bridge.remove_static(C);
    EXPECT_THAT(send(port0, frame(A, C)), FloodedFrom0(frame(A, C)));

    // From here the settings pile up, and each expectation depends on those before it. The first
    // blocks unknown unicast from port 0, and C is unknown again since its static entry was
    // removed.
    xid0.set(xid_log_f::unknown_unicast_flood_block, 1);
    EXPECT_THAT(send(port0, frame(A, C)), Dropped(l2_ingress_flood_block_drop));
    // A broadcast is not held back by the block on unknown unicast, so it gets as far as the flood
    // group, and 0 means that there is none.
    bridge.domain.set(bd_log_f::fgid_shg0, 0);
    EXPECT_THAT(send(port0, frame(A, broadcast_mac)), Dropped(l2_ingress_flood_null_fgid_drop));
    // The flood group is still 0 from above, so a drop counted as storm control shows that the
    // policer is asked before the group is looked at.
    xid0.set(xid_log_f::bs_control_ptr, hvx_lptr_t::of(40))
        .set(xid_log_f::bcast_storm_bit, 1);  // a policer without tokens
    EXPECT_THAT(send(port0, frame(A, broadcast_mac)), Dropped(l2_ingress_storm_control_drop));
}

TEST_F(Bridge, KeepsASplitHorizonGroupApart) {
    cp_interface& vlan = cp.add_vlan(port3, 10);
    // Port 3 itself and its VLAN 10 become separate members, both in group 1, while ports 0 to 2
    // stay outside it.
    bridge.add(port3, 1);
    bridge.add(vlan, 1);
    const frame_bytes tagged = ethernet(broadcast_mac, B, 0x88b5, counting_bytes(46), {{10}});
    // The flood leaves out port 3, which shares the sender's group. It also teaches that B is
    // behind the VLAN, which the next frame needs.
    EXPECT_THAT(send(vlan, tagged), Sent({{port0, tagged}, {port1, tagged}, {port2, tagged}}));
    // B is known, so this is unicast and not a flood; the group forbids it all the same.
    EXPECT_THAT(send(port3, frame(A, B)), Dropped(l2_ingress_shg_drop));
}

TEST_F(Bridge, HoldsPortsAndDomainsToTheirLimits) {
    // A limit of 1 with the drop bit set: A fills port 0, and a further new source there loses its
    // frame as well as its place in the table.
    xid0.set(xid_log_f::learn_count_limit, 1).set(xid_log_f::learn_limit_drop, 1);
    learn(port0, A);
    learn(port1, B);
    EXPECT_THAT(send(port0, frame(C, B)), Dropped(l2_ingress_bridge_port_mac_limit_drop));
    // B is known on port 1 and turns up on the full port 0. It cannot move, but its old entry no
    // longer tells the truth either, so it is deleted, which leaves A as the only address in the
    // domain.
    EXPECT_THAT(send(port0, frame(B, C)),
                AllOf(Dropped(l2_ingress_bridge_port_mac_limit_drop), Counted(l2_ingress_mac_delete)));
    EXPECT_EQ(addresses(), 1u);

    // A alone reaches the domain's limit. Port 1 has no limit of its own here, so the drop of C
    // has to come from the domain.
    bridge.domain.set(bd_log_f::hdwr_learn_limit, 1).set(bd_log_f::learn_limit_drop, 1);
    EXPECT_THAT(send(port1, frame(C, A)), Dropped(l2_ingress_bridge_domain_mac_limit_drop));
}

TEST_F(Bridge, ReportsASecuredAddressThatMoves) {
    cp.enable_punt(PUNT_MAC_SECURE_VIOLATION);
    // The settings are on port 0, where A is learnt, while the offending frame comes in on port 1.
    // What counts is the port that an address is secured on, not the one where it turns up.
    xid0.set(xid_log_f::mac_secure_actions, 2).set(xid_log_f::mac_secure_enable, 1);
    learn(port0, A);
    EXPECT_THAT(send(port1, frame(A, B)),
                AllOf(Punted(PUNT_MAC_SECURE_VIOLATION), Counted(l2_ingress_mac_secure_drop_with_notify)));
    // The refused move leaves the entry and the port's count as they were.
    EXPECT_EQ(addresses_on(xid0), 1u);
}

TEST_F(Bridge, FollowsOtherCardsAndTellsThemOfBlackHoles) {
    // The notification stands in for a frame from B, so the next frame goes straight to port 1
    // although B has sent nothing here.
    EXPECT_THAT(notify(B, xid1), Counted(l2_mac_notify_learn_complete));
    EXPECT_THAT(send(port0, frame(A, B)), Sent(port1, frame(A, B)));
    // The same address with another port is a move and not a second entry, so one delete
    // afterwards removes it altogether.
    EXPECT_THAT(notify(B, xid2), Counted(l2_mac_move_on_egress_np));
    EXPECT_THAT(notify(B, xid2, true), Counted(l2_mac_notify_delete));

    learn(port1, B);
    // B is known behind a port that may no longer send. The frame to it is dropped on the way out,
    // and that drop also has the address deleted, so that traffic does not keep vanishing into the
    // blocked port.
    xid1.set(xid_log_f::egr_stp_blocked, 1);
    EXPECT_THAT(send(port0, frame(A, B)),
                AllOf(Dropped(l2_egress_mstp_blocking_drop), Counted(l2_mac_notify_delete)));
    // B is unknown again and the frame is flooded. Port 1 is still blocked, which leaves port 2 as
    // the only receiver.
    EXPECT_THAT(send(port0, frame(A, B)), Sent(port2, frame(A, B)));
}

TEST_F(Bridge, AgesAndFlushesAllButStaticAddresses) {
    learn(port0, A);
    notify(B, xid0);  // it is not counted on the port
    bridge.add_static(C, xid2);
    // A and B are both 240 old at this point. The frame from A renews its entry, and B stays
    // silent.
    advance(240);
    EXPECT_THAT(send(port0, frame(A, C)), Counted(l2_ingress_mac_refresh_update));
    // When the scan runs, A was last seen 120 ago and B 360 ago. B goes; A stays, and so does C,
    // which is as old as B but static. That makes two in the domain and one, A, on port 0.
    advance(120);
    scan();
    EXPECT_EQ(addresses(), 2u);
    EXPECT_EQ(addresses_on(xid0), 1u);

    // A new learning key makes the addresses learnt under the old one stale at once, before a scan
    // has removed them: the frame to A is flooded. C is static and may still send from port 2.
    bridge.domain.set(bd_log_f::bd_learn_key, 1);
    EXPECT_THAT(send(port2, frame(C, A)), Sent({{port0, frame(C, A)}, {port1, frame(C, A)}}));
    // The clock moves by 110 in all, in small steps that give periodic work its turns in between.
    for (int step = 0; step < 1100; step++) advance(0.1);  // the agent's own scan
    EXPECT_EQ(addresses_on(xid0), 0u);
    // The one entry left is C. The busy test below counts on 512 calls making up a whole scan.
    EXPECT_THAT(run("show dpa mac scan"), AllOf(HasSubstr("mac entries in use        1\n"),
                                                HasSubstr("calls per scan            512\n")));
}

TEST_F(Bridge, ReportsAnAddressToTheControlPlaneOnce) {
    xid0.set(xid_log_f::control_plane_learn, 1);
    EXPECT_THAT(send(port0, frame(A, B)),
                AllOf(Counted(l2_np_mailbox_add_mac_request), Counted(l2_ingress_mac_learn)));
    // The % binds tighter than the |, so the slot is the hash modulo 1024 with its lowest bit set:
    // a remainder of 6 and one of 7 both lead to slot 7. One key therefore has one slot, whichever
    // port reports it.
    const u32 slot = generic_hash_func(mac_table.hash.hash_fn_type, mac_key(7, A).bytes) % 1024 | 1;
    EXPECT_EQ(cp.read<HVY_TID_L2_MBX_NP_TO_HOST>(slot)[hvx_l2_mbx_np_to_host_res_st::evpn_mac], A);

    xid1.set(xid_log_f::control_plane_learn, 1);
    // The move would have to be reported in the slot that A's first report still fills. A
    // therefore stays on port 0, and the control plane is never left with a table that differs
    // from what it was told.
    learn(port1, A);  // the first report has not been taken, so the move is given up
    EXPECT_EQ(addresses_on(xid0), 1u);
}

TEST_F(Bridge, ServesAMailboxRequestOnce) {
    using status_f = global_cfg_st::l2_mbx_h2n_np;
    using request_f = global_cfg_st::l2_mbx_h2n_host;
    bridge.add_static(C, xid2);
    // The request is served by the time this frame has been handled, so its counter is part of
    // this outcome and the frame already finds C on port 2.
    EXPECT_THAT(send(port0, frame(A, C)),
                AllOf(Sent(port2, frame(A, C)), Counted(l2_host_mailbox_add_mac_request)));
    const global_cfg_st status = cp.read<HVY_TID_GLOBAL_CFG>(GLOBAL_L2_MBX_H2N_NP_INDEX);
    EXPECT_TRUE(status[status_f::done]);
    EXPECT_FALSE(status[status_f::busy] || status[status_f::error]);

    // A delete under the sequence already served is not served.
    using key_f = hvx_l2_np_ttf_fib_key_st;
    cp.write<HVY_TID_L2_MBX_HOST_TO_NP>(
        0, hvx_l2_mbx_host_to_np_res_st{}.set(hvx_l2_mbx_host_to_np_res_st::key,
                                              key_f{}.set(key_f::bd_id, 7).set(key_f::smac, C)));
    // The request takes its sequence from the status just read, which makes it look like the one
    // already served. The key is written to the mailbox first, so that the request never stands
    // without its contents.
    cp.write<HVY_TID_GLOBAL_CFG>(GLOBAL_L2_MBX_H2N_HOST_INDEX,
                                 global_cfg_st{}
                                     .set(global_cfg_st::type, GLOBAL_L2_MBX_H2N_HOST_INDEX)
                                     .set(request_f::request, 1)
                                     .set(request_f::sequence, status[status_f::sequence]));
    const outcome again = send(port0, frame(A, C));
    EXPECT_THAT(again, Sent(port2, frame(A, C)));
    EXPECT_FALSE(again.counted.contains(l2_host_mailbox_delete_mac_request));
    // The same delete, made in the ordinary way, is served. It was the sequence, then, and not the
    // key, that kept the earlier one from taking effect.
    bridge.remove_static(C);
    EXPECT_THAT(send(port0, frame(A, C)),
                AllOf(FloodedFrom0(frame(A, C)), Counted(l2_host_mailbox_delete_mac_request)));
}

TEST_F(Bridge, SnoopsDhcpAndIgmp) {
    for (const auto reason : {PUNT_DHCP_SNOOP_REQ, PUNT_IGMP_SNOOP}) cp.enable_punt(reason);
    port0.l2_ingress.set(uidb_ing_l2_st::dhcp_snoop_en_bit, 1);
    port0.set(uidb_ing_l2_st::igmp_snoop_en_bit, 1);
    // The payload is 32 bytes that all hold the operation, so its first byte, where DHCP keeps the
    // operation, reads 1 for a request and 2 for a reply.
    const auto dhcp = [](u16 from, u16 to, u8 operation) {
        return ethernet(broadcast_mac, A, ETHERTYPE_IPV4,
                        ip_udp("10.0.0.2", "255.255.255.255",
                               {.src_port = from, .dst_port = to, .payload = frame_bytes(32, operation)}));
    };
    const auto igmp = [](u8 type) {
        return ethernet(
            {1, 0, 0x5e, 0, 0, 1}, A, ETHERTYPE_IPV4,
            ip_raw("10.0.0.2", "224.0.0.1", IP_PROTO_IGMP, {.payload = {type, 0, 0, 0, 0, 0, 0, 0}}));
    };
    // A client's request goes to the control plane instead of being flooded. A server's answer,
    // from port 67 to 68, is refused because port 0 has not been marked as trusted.
    EXPECT_THAT(send(port0, dhcp(68, 67, 1)), Punted(PUNT_DHCP_SNOOP_REQ));
    EXPECT_THAT(send(port0, dhcp(67, 68, 2)), Dropped(untrusted_l2_ingress_packet));
    EXPECT_THAT(send(port0, igmp(0x16)), Punted(PUNT_IGMP_SNOOP));

    // Unlike the report before it, a query is both flooded to ports 1 and 2 and copied to the
    // control plane: hosts have to hear it, and the snooper has to learn of it.
    const outcome general_query = send(port0, igmp(0x11));
    EXPECT_THAT(general_query.sent, SizeIs(2));
    EXPECT_THAT(general_query.punts, SizeIs(1));
    // With the guard on, no router is expected behind port 0, so the query that has just passed is
    // dropped.
    port0.set(uidb_ing_l2_st::router_guard_en_bit, 1);
    EXPECT_THAT(send(port0, igmp(0x11)), Dropped(igmp_snooping_router_guard_drop));
}

TEST_F(Bridge, SendsASnoopedGroupOnlyToItsReceivers) {
    port0.set(uidb_ing_l2_st::igmp_snoop_en_bit, 1).set(uidb_ing_l2_st::mld_snoop_en, 1);
    bridge.domain.set(bd_log_f::igmp_snoop_enable, 1).set(bd_log_f::mld_snoop_enable, 1);
    // Ties the pieces together: the outgoing list, the route and the replication chain are all
    // filed under this number, and the group entries inserted below lead to it.
    constexpr u32 mli = 5;
    using route_f = l2mc_node_res_t;
    // Copy 0 is port 0, the sender's own, and copy 1 is port 2. Port 1 is left out, so a frame
    // there would mean that the group had been flooded.
    for (u16 copy = 0; const cp_xid* port : {&xid0, &xid2})
        cp.insert<HVY_TID_L2MC_OL_ENTRY>(
            l2mc_ole_key_t{}.set(l2mc_ole_key_t::mli, mli).set(l2mc_ole_key_t::olist_idx, copy++),
            l2mc_ole_res_t{}.set(l2mc_ole_res_t::xid_idx, port->raw()));
    cp.write<HVY_TID_L2MC_DTR>(
        mli, route_f{}
                 .set(route_f::fgid_shg0, 1)
                 .set(route_f::per_lc_rcv, 1)
                 .set(route_f::rep_ptr, add_replication_chain(cp, REPNODE_L2MC_STR, mli, {1, 1}, 1)));

    // An IPv6 group crosses the fabric under a header of its own.
    const struct {
        frame_bytes data;
        plu_table_id_e tree;
        frame_bytes group;
        counter no_route, reflected;
    } groups[] = {
        {ethernet({1, 0, 0x5e, 1, 1, 1}, A, ETHERTYPE_IPV4, ip_udp("10.0.0.2", "239.1.1.1")),
         L2M4_G_TABLE_ID,
         {239, 1, 1, 1},
         l2_v4_multicast_ingress_route_lookup_failed,
         l2_v4_multicast_egress_reflection_filter_drop},
        {ethernet({0x33, 0x33, 0, 0, 1, 1}, A, ETHERTYPE_IPV6, ip_udp("2001:db8::2", "ff1e::101")),
         L2M6_G_TABLE_ID, from_hex("ff1e0000000000000000000000000101"),
         l2_v6_multicast_ingress_route_lookup_failed, l2_v6_multicast_egress_reflection_filter_drop},
    };
    for (const auto& [data, tree, group, no_route, reflected] : groups) {
        // Before its group is inserted the packet is dropped, not flooded as an unsnooped
        // multicast would be. The insert is therefore the only thing that changes between the two
        // sends.
        EXPECT_THAT(send(port0, data), Dropped(no_route));
        // The prefix covers the whole group address: 8 * 4 = 32 bits for IPv4 and 8 * 16 = 128 for
        // IPv6.
        ASSERT_EQ(vekfib_insert(tree, mli, 7, 8 * group.size(), group), DPA_FIB_NO_ERROR);
        EXPECT_THAT(send(port0, data), AllOf(Sent(port2, data), Counted(reflected)));
    }
}

TEST_F(Bridge, IsRoutedThroughItsBvi) {
    constexpr mac_addr_t router = station(99);
    cp_interface& bvi = bridge.add_router(router);
    cp.route("10.3.0.0/16", cp.path(port3, neighbour));
    cp.route("10.7.0.0/16", cp.leaf_over({bvi_hop(cp.path(bvi, A))}));

    const frame_bytes out = ip_udp("10.7.0.2", "10.3.0.2"), in = ip_udp("10.3.0.2", "10.7.0.2");
    const frame_bytes bridged = ethernet(A, router, ETHERTYPE_IPV4, hop(in));
    // The route knows A's address but the domain does not know its port, so the routed packet is
    // flooded. It carries the router as its source.
    EXPECT_THAT(send(port3, arriving(port3, in)),
                Sent({{port0, bridged}, {port1, bridged}, {port2, bridged}}));
    // A's packet to the router is routed out of port 3 and, on its way in, teaches that A is
    // behind port 0. The same packet from outside then needs just one copy.
    EXPECT_THAT(send(port0, ethernet(router, A, ETHERTYPE_IPV4, out)), Sent(port3, leaving(port3, hop(out))));
    EXPECT_THAT(send(port3, arriving(port3, in)), Sent(port0, bridged));

    // What the control plane sends out of the router's interface enters the domain from the router.
    const frame_bytes own = ethernet(A, router, ETHERTYPE_IPV4, in);
    cp.inject(inject_header(PKT_DIR_INJECT_NP_PORT).set(punt_hdr_f::output_if_handle, bvi.handle), own);
    EXPECT_THAT(settle(), AllOf(Sent(port0, own), Counted(inject_to_port)));

    // A port of the router's own split-horizon group reaches it neither by unicast nor by a flood.
    cp_interface& vlan = cp.add_vlan(port3, 10);
    bridge.add(vlan, 2);
    // The VLAN and the router's interface are now both in group 2. The unicast is lost entirely,
    // while the broadcast loses the router's copy and still reaches the three ports outside the
    // group.
    bridge.domain.set(bd_log_f::bvi_shg, 2);
    const auto tagged = [&](const mac_addr_t& to) { return ethernet(to, B, ETHERTYPE_IPV4, out, {{10}}); };
    EXPECT_THAT(send(vlan, tagged(router)), Dropped(l2_bvi_unicast_shg_drop));
    EXPECT_THAT(send(vlan, tagged(broadcast_mac)), AllOf(Sent({{port0, tagged(broadcast_mac)},
                                                               {port1, tagged(broadcast_mac)},
                                                               {port2, tagged(broadcast_mac)}}),
                                                         Counted(l2_bvi_flood_shg_drop)));
}

TEST_F(Bridge, FloodsAlongAChainOfNodes) {
    cp_interface& vlan = cp.add_vlan(port3, 10);
    bridge.add(vlan, 1);
    bridge.add(port3, 1);
    // Five values, as many as the domain has members, replace the plain flood group by a chain of
    // replication nodes.
    bridge.domain.set(bd_log_f::rep_root_shg0,
                      add_replication_chain(cp, REPNODE_L2FL_STR, 7, {1, 1, 1, 2, 2}, 1));
    // Without tag operations a frame leaves as it came.
    const frame_bytes untagged = frame(A, broadcast_mac),
                      tagged = ethernet(broadcast_mac, A, 0x88b5, counting_bytes(46), {{10}});
    // Port 3 sends the frame twice, once as a member itself and once for its VLAN, and both copies
    // are untagged. Port 0's own copy is made as well, then filtered and counted.
    EXPECT_THAT(send(port0, untagged),
                AllOf(Sent({{port1, untagged}, {port2, untagged}, {port3, untagged}, {port3, untagged}}),
                      Counted(l2_egress_flood_reflection_filter)));
    EXPECT_THAT(send(vlan, tagged), AllOf(Sent({{port0, tagged}, {port1, tagged}, {port2, tagged}}),
                                          Counted(l2_egress_member_copy_shg_drop, 2)));  // its own and port3
    // The type announces a VLAN tag, but just two bytes follow: the tag's VLAN number, 10, without
    // the type that must come after it. The frame ends inside its own header.
    EXPECT_THAT(send(port0, ethernet(B, A, 0x8100, from_hex("000a"))),
                Dropped(l2_ingress_invalid_header_length_drop));
}

TEST_F(Bridge, SendsToARemoteEvpnAddressUnderItsLabel) {
    using f = hvx_l2_np_ttf_fib_res_st;
    // Port 3 reaches the neighbour by pushing label 200 for what is bound to label 100. The LDI
    // entry below uses the same hop, which makes 200 the outer label of what leaves.
    const auto hop = labelled_hop(cp, cp.path(port3, neighbour), 100, {200});
    bind_label(cp, 100, switching_leaf(cp, {hop}));
    const cp_xid evpn = add_xid(cp, xid_record(HVX_L2_NP_TTF_XID_EVPN_NO_CW_TYPE)
                                        .set(xid_log_f::vpls_service, 1)
                                        .set(xid_log_f::bd_id, 7));
    // The extra result marks the address as remote and carries its label, 5000, and the path to
    // the peer. An address bound to a local port needs none of this.
    bridge.add_static(C, evpn,
                      f{}.set(f::evpn_evi_rmt, 1)
                          .set(f::evpn_label / mpls_label_type::output_label_id, 5000)
                          .set(f::evpn_ldi_ptr, cp.add<HVY_TID_L2VPN_LDI>(cp.leaf_over({hop})).handle()));
    // The whole frame from A to C travels unchanged behind the labels, with 200 outside and 5000
    // inside, each with a TTL of 254.
    EXPECT_THAT(send(port0, frame(A, C)),
                Sent(port3, leaving(port3, labelled({{200, 254}, {5000, 254}}, frame(A, C)),
                                    {.type = ETHERTYPE_MPLS})));
}

TEST_F(Bridge, FloodsToAnEvpnPeerUnderItsLabel) {
    using key_f = hvx_l2_np_ttf_bd_mem_key_st;
    using member_f = hvx_l2_np_ttf_bd_mem_res_st;
    const auto hop = labelled_hop(cp, cp.path(port3, neighbour), 100, {200});
    bind_label(cp, 100, switching_leaf(cp, {hop}));
    const cp_xid& evpn = bridge.add(add_xid(cp, xid_record(HVX_L2_NP_TTF_XID_EVPN_NO_CW_TYPE)));
    // The peer is the fourth member, so its flood copy is number 3, counted from 0. For a flood
    // the label, 6000, comes from the member's entry and not from an address.
    cp.insert<HVY_TID_L2_BRGMEM>(
        key_f{}.set(key_f::bd_id, 7).set(key_f::copy_num, 3),
        member_f{}
            .set(member_f::active_member, 1)
            .set(member_f::evpn_ole, 1)
            .set(member_f::xid, evpn.raw())
            .set(member_f::evpn_label / mpls_label_type::output_label_id, 6000)
            .set(member_f::l2vpn_ldi_ptr, cp.add<HVY_TID_L2VPN_LDI>(cp.leaf_over({hop})).handle()));
    const frame_bytes to_all = frame(A, broadcast_mac);
    // One broadcast leaves in two forms: plain on ports 1 and 2, and under labels 200 and 6000 for
    // the peer behind port 3.
    EXPECT_THAT(send(port0, to_all), Sent({{port1, to_all},
                                           {port2, to_all},
                                           {port3, leaving(port3, labelled({{200, 254}, {6000, 254}}, to_all),
                                                           {.type = ETHERTYPE_MPLS})}}));
}

TEST_F(Bridge, FollowsEachPortsSpanningTreeInstance) {
    using key_f = hvx_l2_np_ttf_msti_key_st;
    using state_f = hvx_l2_np_ttf_msti_res_st;
    // The key must hold the same interface handle and instance number as the port's record on the
    // next line, or the state would be filed where the port does not look.
    const auto instance = key_f{}.set(key_f::main_int_ifh, port1.handle).set(key_f::msti, 3);
    xid1.set(xid_log_f::msti_enabled, 1).set(xid_log_f::main_int_ifh, port1.handle).set(xid_log_f::msti, 3);
    // Instances are enabled, but this one has no entry yet. A missing state is not taken as
    // forwarding: the frame is dropped.
    EXPECT_THAT(send(port1, frame(B, A)), Dropped(l2_source_xid_not_found_drop));

    // An empty state blocks neither direction. The frame is now flooded, and B is learnt on port 1
    // for the frame after it.
    cp.insert<HVY_TID_MSTI>(instance, state_f{});
    EXPECT_THAT(send(port1, frame(B, A)), Sent({{port0, frame(B, A)}, {port2, frame(B, A)}}));
    EXPECT_THAT(send(port0, frame(A, B)), Sent(port1, frame(A, B)));

    // The instance's state stands for the port's own.
    cp.insert<HVY_TID_MSTI>(instance, state_f{}.set(state_f::egr_stp_blocked, 1));
    EXPECT_THAT(send(port0, frame(A, B)), Dropped(l2_egress_mstp_blocking_drop));
    // This state has only the ingress bit, so it takes over from the egress block set above, and
    // the drop is now counted on the way in.
    cp.insert<HVY_TID_MSTI>(instance, state_f{}.set(state_f::ing_stp_blocked, 1));
    EXPECT_THAT(send(port1, frame(B, A)), Dropped(l2_ingress_mstp_blocking_drop));
}

TEST_F(Bridge, TakesAnInjectedFrameAsIfItsPortHadReceivedIt) {
    // The header names both the XID and the interface of port 0. The frame then counts as received
    // there: the flood leaves that port out and A is learnt on it.
    const auto inject = [&](const frame_bytes& bytes) {
        cp.inject(inject_header(PKT_DIR_INJECT_L2_BRIDGE)
                      .set(punt_hdr_f::table_id_or_xconnect_id, xid0.raw())
                      .set(punt_hdr_f::input_if_handle, port0.handle),
                  bytes);
        return settle();
    };
    EXPECT_THAT(inject(frame(A, broadcast_mac)), FloodedFrom0(frame(A, broadcast_mac)));
    learn(port1, B);
    EXPECT_THAT(inject(frame(A, B)), Sent(port1, frame(A, B)));
    EXPECT_THAT(send(port2, frame(C, A)), Sent(port0, frame(C, A)));  // it learnt where A is

    // A DHCP request that the control plane sends on goes only where the answer can be trusted.
    const frame_bytes request =
        ethernet(broadcast_mac, A, ETHERTYPE_IPV4,
                 ip_udp("10.0.0.2", "255.255.255.255", {.src_port = 68, .dst_port = 67, .payload = {1}}));
    // Each of the two copies is refused on its own port, hence the count of 2 with nothing sent.
    // Once port 2 is trusted, its copy alone gets through.
    EXPECT_THAT(inject(request), AllOf(Vanished(), Counted(untrusted_l2_egress_packet, 2)));
    port2.set(uidb_egr_l2_st::dhcp_snoop_trusted_bit, 1);
    EXPECT_THAT(inject(request), Sent(port2, request));
}

TEST_F(Bridge, SnoopsMld) {
    cp.enable_punt(PUNT_MLD_SNOOP);
    port0.set(uidb_ing_l2_st::mld_snoop_en, 1);
    // ICMPv6 behind a hop-by-hop header with a router alert.
    const auto mld = [](u8 type, size_t length = 24) {
        // These eight bytes name ICMPv6 (0x3a) as what follows. The type is then written into the
        // first byte behind them, which is where the ICMPv6 message begins.
        const frame_bytes hop_by_hop = from_hex("3a00 0502 0000 0100");
        frame_bytes message = hop_by_hop + frame_bytes(length);
        message[hop_by_hop.size()] = type;
        return ethernet({0x33, 0x33, 0, 0, 0, 1}, A, ETHERTYPE_IPV6,
                        ip_raw("fe80::2", "ff02::1", IP_PROTO_HOP_BY_HOP, {.payload = message}));
    };
    EXPECT_THAT(send(port0, mld(131)), Punted(PUNT_MLD_SNOOP));
    // An MLD message of this kind takes 24 bytes. One byte short, it is dropped as malformed and
    // not handed to the control plane.
    EXPECT_THAT(send(port0, mld(131, 23)), Dropped(igmp_snooping_router_guard_invalid_header_drop));
    const outcome general_query = send(port0, mld(130));
    EXPECT_THAT(general_query.sent, SizeIs(2));
    EXPECT_THAT(general_query.punts, SizeIs(1));
    EXPECT_THAT(send(port0, mld(128)), FloodedFrom0(mld(128)));  // an echo request is data
    // The guard refuses the query that was flooded and punted a moment ago, as for IGMP.
    port0.set(uidb_ing_l2_st::mld_snoop_rg, 1);
    EXPECT_THAT(send(port0, mld(130)), Dropped(igmp_snooping_router_guard_drop));
}

// Bridge with several threads, for the case in which frames that concern one address are handled
// at the same time. The other tests here stay with the default options.
class BusyBridge : public Bridge {
protected:
    BusyBridge() : Bridge({.threads = {{"rx0", 1}, {"worker0", 3}, {"tx0", 1}}}) {}
};

TEST_F(BusyBridge, KeepsItsBooksWhileWorkersMoveAddressesAndTheScanAgesThem) {
    settle();
    for (u32 round = 0; round < 6; round++) {
        // Each of 200 stations speaks on all three ports, so its address is pulled from port to
        // port while the frames are being worked off. Nothing is waited for between offers.
        for (u32 n = 0; n < 200; n++)
            for (cp_interface* port : {&port0, &port1, &port2})
                offer(*port->port, frame(station(n), station(n + 1)));
        // 512 calls make one whole scan. It runs before settle(), while workers may still be
        // learning and moving the entries that it visits.
        for (int step = 0; step < 512; step++) age_mac_indexes();
        settle();
        // A learn, move or delete changes several counters, so they can be compared only once
        // everything has settled. The ports' counts, the domain's count and the table's total must
        // then agree: a race that counted a move twice or lost a delete would pull them apart.
        EXPECT_EQ(addresses_on(xid0) + addresses_on(xid1) + addresses_on(xid2), addresses());
        EXPECT_EQ(l2fib_entries_in_use, addresses());
        EXPECT_GT(addresses(), 0u);
        // Odd rounds let the addresses grow old and even rounds hardly move the clock, so the next
        // scan meets entries to remove as well as fresh ones. The last round, 5, is odd, which is
        // why the final scan can be expected to empty the table.
        advance(round % 2 ? 330 : 1);
    }
    scan();
    EXPECT_EQ(addresses(), 0u);
}

}  // namespace
}  // namespace fwd
