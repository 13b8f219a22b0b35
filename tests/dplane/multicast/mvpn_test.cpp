// Into and out of a multicast VPN's core. The test's channel is the customer's, in VRF 5 on port0.
#include "controlplane/lpts.h"
#include "dplane/entries.h"
#include "dplane/passes/multipass.h"
#include "multicast_router.h"
#include "support/packet_in_hand.h"
#include "tables/global/logical.h"
#include "tables/mvpn/logical.h"

namespace fwd {
namespace {

using enum counter;
using mvpn_f = ipmc_mofrr_mvpn_res_t;
using tree_f = encap_ole_res_t;

// Sends customer packets into the trees of a core and core packets back out, and checks the
// copies, labels, drops and punts. Mvpn puts port0 in VRF 5 and routes the customer's channel from
// there to port1. MvpnEncap points that route at an encapsulation entry, which a test fills with
// GRE trees or a label tree before it sends. MvpnDecap adds a core route on port2 whose
// decapsulation entry leads to the customer's VRF, where the inner packet gets a lookup of its
// own. Settings on the customer and tree routes last until changed, so later sends in a test build
// on earlier ones.
const test_channel core{false, "192.0.2.1", "239.0.0.7", {}, {}, {1, 0, 0x5e, 0, 0, 7}},
    second_core{false, "192.0.2.2", "239.0.0.8", {}, {}, {1, 0, 0x5e, 0, 0, 8}};
constexpr u16 vrf = 5;
// encap_id joins the customer's route to the entry that holds its trees. core_rpf_id has to be the
// same in the decapsulation entry and in the customer's route, or the inner packet fails its
// reverse path check.
constexpr u32 encap_id = 9, core_rpf_id = 0x123456;

frame_bytes in_gre(const test_channel& tree, const frame_bytes& inner, packet_options options = {}) {
    // The GRE header is four bytes, the last two being the EtherType, which is chosen by the IP
    // version in the top half of the first inner byte. The inner packet therefore can't be empty,
    // and a payload passed in options is overwritten.
    options.payload = from_hex(inner[0] >> 4 == 6 ? "0000 86dd" : "0000 0800") + inner;
    return ip_raw(tree.source, tree.group, IP_PROTO_GRE, options);
}

// A core packet has a random id: give those that left the one that `in_gre` writes, if their checksum holds.
outcome with_known_ids(outcome result) {
    for (sent_frame& frame : result.sent) {
        auto& ip = header_at<ipv4_hdr_st>(&frame.bytes[sizeof(ether_hdr)]);
        // Summing a header together with its own checksum gives zero when the checksum holds. A
        // core packet with a wrong one is left as it is, so it will not match the expected frame.
        if (ip.version() != 4 || ip.protocol != IP_PROTO_GRE || internet_checksum(bytes_of(ip))) continue;
        // The tree and the inner byte don't matter here, as just the id is taken. This relies on
        // in_gre writing the same id for each packet.
        ip.id = header_at<ipv4_hdr_st>(in_gre(core, {0}).data()).id;
        // The id is covered by the checksum, so it has to be computed again after the change.
        ip.compute_checksum();
    }
    return result;
}

struct Mvpn : MulticastRouter {
    Mvpn() { port0.set(uidb_ing_l3_st::table_id, vrf); }

    static auto key_of(u32 id) { return ipmc_mofrr_mvpn_key_t{}.set(ipmc_mofrr_mvpn_key_t::encap_id, id); }

    // A tree of GRE that leaves by `out`.
    encap_ole_res_t gre_tree(const test_channel& tree, const cp_interface& out, u16 mtu = 1500) {
        // The wrapped packet is itself multicast and needs a route in the core, here in VRF 0 with
        // the same port as its way in and out.
        add_multicast_route(cp, tree.in_vrf(), out, {to(out)});
        // The entry stores the checksum of a header for which no length, id or TOS is given.
        // Packets that leave have their own values for these, and with_known_ids accepts them only
        // if the checksum was brought up to date. The TTL of 255 is the one the tests expect on
        // the outer header.
        ipv4_hdr_st bare{.version_ihl = 0x45,
                         .ttl = 255,
                         .protocol = IP_PROTO_GRE,
                         .src = parse_ipv4(tree.source),
                         .dst = parse_ipv4(tree.group)};
        bare.compute_checksum();
        return tree_f{}
            .set(tree_f::encap_leaf_type, LEAF_TYPE_GRE)
            .set(tree_f::ip_sa, bare.src.value())
            .set(tree_f::ip_da, bare.dst.value())
            .set(tree_f::checksum, bare.checksum.value())
            .set(tree_f::v4_mdt_mtu, mtu)
            .set(tree_f::v6_mdt_mtu, mtu);
    }
    // Writes the entry under the same encap_id each time. An empty list still gives an entry, with
    // a count of zero, which is a different case from having no entry at all.
    void set_trees(const std::vector<encap_ole_res_t>& trees) {
        cp.insert<HVY_TID_MVPN_ENCAP>(
            key_of(encap_id),
            mvpn_f{}
                .set(mvpn_f::encap::local_decap, 1)
                .set(mvpn_f::encap::encap_ole_cnt, trees.size())
                .set(mvpn_f::encap::encap_ole_base, cp.add_block<HVY_TID_MVPN_ENCAP_OLE>(trees)));
    }

    cp_multicast_route customer = add_multicast_route(cp, channel.in_vrf(vrf), port0, {to(port1)});
    const sent_frame delivered = copy_on(port1, channel, hop(packet));
};

// ---- Into the core

struct MvpnEncap : Mvpn {
    // The route now depends on an entry for encap_id, so a test must write one before it sends,
    // unless the missing entry is what it checks.
    MvpnEncap() { customer.set(route_log_f::encap, 1).set(route_log_f::encap_id, encap_id); }

    void set_label_tree(bool v4_exp_null) {
        using f = mvpn_f::p2mp;
        // This uses the same key as set_trees, so a test has either a list of trees or one label
        // tree under encap_id.
        cp.insert<HVY_TID_MVPN_ENCAP>(key_of(encap_id),
                                      mvpn_f{}
                                          .set(mvpn_f::struct_type, HVX_MOFRR_MVPN_TBL_P2MP)
                                          .set(f::p2mp_v4_exp_null, v4_exp_null)
                                          .set(f::encap_fgid, 0xabcdef)
                                          .set(f::backup_fgid, 0x10)
                                          .set(f::encap_mgid, 0x1234)
                                          .set(f::igp_local_label, mpls_label_type::of(500)));
    }

    // What `step` sends across the fabric, of a frame received on port0.
    frame_bytes crossing(const frame_bytes& received, const std::function<void(env_t)>& step) {
        // The step is called directly, so the control plane is synced and the offset and interface
        // are filled in by hand. An empty result means that the packet was not sent to the fabric.
        cp.sync();
        const packet_in_hand held(received);
        held.env->baf.set(baf_f::l3_offset, sizeof(ether_hdr)).set(baf_f::uidb_index, port0.uidb_index);
        step(held.env);
        return held.env->metadata().disposition == DISP_TO_FAB ? content_of(held.buffer()) : frame_bytes{};
    }
    static frame_bytes behind_header(const frame_bytes& bytes) {
        return {bytes.begin() + fab_f::mc::layout.length, bytes.end()};
    }
};
FOR_BOTH_FAMILIES(MvpnEncap);

TEST_P(MvpnEncap, GivesEachTreeAndTheLocalReceiversACopy) {
    const auto marked = channel.packet({.tos = 0x28});
    // GRE over IPv4 adds 20 + 4 bytes. A 100-byte packet would need an MTU of 124: that is what
    // the tree on port2 allows, while the one on port3 has 123 and is refused.
    const u16 exact = marked.size() + 24;
    const auto label_tree = tree_f{}
                                .set(tree_f::encap_leaf_type, LEAF_TYPE_MLDP)
                                .set(tree_f::v4_mdt_mtu, 1500)
                                .set(tree_f::v6_mdt_mtu, 1500);
    const auto fitting = gre_tree(core, port2, exact);
    // Four trees give two copies: the label tree yields none on this path, the second is one byte
    // too small, and the last is listed twice and so sent twice.
    set_trees({label_tree, gre_tree(second_core, port3, exact - 1), fitting, fitting});

    // The inner packet loses one hop and its TOS is copied to the outer header, whose TTL is still
    // 255 when it leaves.
    const sent_frame wrapped = copy_on(port2, core, in_gre(core, hop(marked), {.ttl = 255, .tos = 0x28}));
    EXPECT_THAT(
        with_known_ids(send(port0, to_group(channel, marked))),
        AllOf(Sent({wrapped, wrapped, copy_on(port1, channel, hop(marked))}),
              Counted(either(ipv4_multicast_mvpn_encap_mtu_exceed, ipv6_multicast_mvpn_encap_mtu_exceed))));
    customer.set(route_log_f::no_local_rcv, 1);
    EXPECT_THAT(with_known_ids(send(port0, to_group(channel, marked))), Sent({wrapped, wrapped}));
}

TEST_P(MvpnEncap, DropsAPacketThatHasNowhereToGo) {
    // With no entry for encap_id the packet is dropped whole, and even the receiver on port1 gets
    // nothing.
    EXPECT_THAT(send(port0, frame), Dropped(either(ipv4_multicast_mvpn_encap_lookup_failure,
                                                   ipv6_multicast_mvpn_encap_lookup_failure)));
    // An entry without trees is no error as long as there are local receivers. Once no_local_rcv
    // is set nobody is left, and the drop gets its own reason.
    set_trees({});
    EXPECT_THAT(send(port0, frame), Sent({delivered}));
    customer.set(route_log_f::no_local_rcv, 1);
    EXPECT_THAT(send(port0, frame), Dropped(mvpn_no_encap_ole));
}

TEST_P(MvpnEncap, SendsTheLabelsOfAPointToMultipointTreeAcrossTheFabric) {
    const auto ingress = either(ipmc_ing_perf<ipv4_family>, ipmc_ing_perf<ipv6_family>);
    // Explicit null is label 0 for IPv4 and 2 for IPv6. IPv6 carries it under the tree's label in
    // either case, IPv4 only when the entry's p2mp_v4_exp_null is set.
    const test_label null{either(0U, 2U), 255};
    set_label_tree(false);
    frame_bytes sent = crossing(frame, ingress);
    EXPECT_EQ(behind_header(sent),
              labelled(either<std::vector<test_label>>({{500, 255}}, {{500, 255}, null}), hop(packet)));
    // The value comes from a hash of the packet, so it is cleared before the header is compared
    // byte by byte.
    fabric_hdr_st::at(sent.data()).set(fab_f::rbh, 0);  // of the hash
    EXPECT_EQ(frame_bytes(sent.begin(), sent.begin() + fab_f::mc::input_if_handle.byte),
              from_hex("3412 ef1d 0000 0002 1302 0000 0000 0500 c0ab"));
    using mc_f = fab_f::mc;
    const auto encapsulated =
        fabric_hdr_st{}.set(mc_f::encap, 1).set(mc_f::p2mp, 1).set(mc_f::local_receivers, 1);
    // The flags are compared as one field, so a flag set beyond these three would fail as well.
    EXPECT_EQ(fabric_hdr_st::from_bytes(sent)[mc_f::flags], encapsulated[mc_f::flags]);

    set_label_tree(true);
    // With propagation on, the tree's label takes the packet's TTL after the hop, 63, in place of
    // 255. The null label below it keeps 255.
    worker_envs()[0]->global_uidb_reg.mpls_ttl_propagate = true;
    // Once this entry is written the packet crosses with the tree's backup_fgid, 0x10.
    cp.write<HVY_TID_GLOBAL_CFG>(GLOBAL_FRR_FGID_INDEX, global_cfg_st{}
                                                            .set(global_cfg_st::type, GLOBAL_FRR_FGID_INDEX)
                                                            .set(global_cfg_st::frr_fgid::fgid, 1));
    sent = crossing(frame, ingress);
    EXPECT_EQ(behind_header(sent), labelled({{500, 63}, null}, hop(packet)));
    EXPECT_EQ(fabric_hdr_st::from_bytes(sent)[fab_f::fgid], 0x10U);
}

TEST_P(MvpnEncap, PassesALabelledPacketOnToTheNextSegment) {
    // The six bytes at the end lie beyond the IP packet's own length, and must be gone from what
    // crosses the fabric.
    const auto received =
        arriving(port0, labelled({{20}}, packet), {.type = ETHERTYPE_MPLS}) + counting_bytes(6);
    const auto pass = [&](u32 ip_offset) {
        return crossing(received, [&](env_t env) {
            env->multipass_param = {.entry_code = SEGMC_ING,
                                    .segmc_ing = {encap_id, ip_offset, port0.handle, 7, channel.v6}};
            env->flags.do_multipass = true;
            multipass_process(env);
        });
    };
    // The list is empty, but the entry must exist, or the lookup of encap_id would fail.
    set_trees({});
    // One label of four bytes lies between the Ethernet and IP headers. The packet comes out
    // without it and with its TTL unchanged.
    const frame_bytes sent = pass(4);
    EXPECT_EQ(behind_header(sent), packet);
    EXPECT_EQ(frame_bytes(sent.begin() + fab_f::mc::encap_id.byte, sent.begin() + fab_f::mc::layout.length),
              from_hex("090000 05 00000000 00000000 000007 00"));

    // This offset puts the IP header exactly at the end of the frame, so no byte of it is there
    // and the packet is dropped for its length.
    EXPECT_THAT(pass(received.size() - sizeof(ether_hdr)), IsEmpty());
    EXPECT_EQ(counted(either(ipv4_invalid_length_in_ingress, ipv6_ingress_length_error)), 1U);
}

// ---- Out of it. The core is on port2, and passes on to port3.

struct MvpnDecap : Mvpn {
    MvpnDecap() {
        using f = mvpn_f::decap;
        // Only the packet's own family is given the customer's VRF and the other gets 0, so
        // reading the wrong field would miss the customer's route.
        const auto decap =
            cp.add<HVY_TID_MVPN_DECAP>(mvpn_f{}
                                           .set(f::tunnel_stat_ptr, hvx_lptr_t::of(tunnel_counter))
                                           .set(f::tunnel_ifh, tunnel_handle)
                                           .set(f::rpf_id, core_rpf_id)
                                           .set(f::v4_vrf_tbl_id, either<u16>(vrf, 0))
                                           .set(f::v6_vrf_tbl_id, either<u16>(0, vrf)));
        tree.set(route_log_f::tunnel, 1)
            .set(route_log_f::decap, 1)
            .set(route_log_f::decap_ptr, decap.handle());
        customer.set(route_log_f::rpf_id, core_rpf_id);
    }

    outcome from_core(const frame_bytes& outer) { return send(port2, to_group(core, outer)); }
    outcome unwrapped(const frame_bytes& inner) {
        // Clearing this stops the core packet's own copy to port3, so the outcome shows just what
        // became of the inner packet. It stays cleared for the rest of the test.
        tree.set(route_log_f::per_lc_rcv, 0);
        return from_core(in_gre(core, inner));
    }

    const u32 tunnel_counter = cp.allocate_counters(), tunnel_handle = 0x4400;
    cp_multicast_route tree = add_multicast_route(cp, core.in_vrf(), port2, {to(port3)});
};
FOR_BOTH_FAMILIES(MvpnDecap);

TEST_P(MvpnDecap, ForwardsTheCorePacketAndDeliversWhatItHolds) {
    const auto marked = channel.packet({.tos = 0x60}), outer = in_gre(core, marked);
    // This route takes over the customer's channel, so it needs the RPF id again. It has two
    // outgoing interfaces but one per node, and both copies must still arrive.
    add_multicast_route(cp, channel.in_vrf(vrf), port0, {to(port1), to(vlan(port1, 2))}, 1)
        .set(route_log_f::rpf_id, core_rpf_id);
    // The TOS 0x60 has precedence 3, which becomes the priority in the tag: 3 << 13 is 0x6000, and
    // VLAN 2 makes it 0x6002.
    const sent_frame plain = copy_on(port1, channel, hop(marked)),
                     recycled = copy_on(port1, channel, hop(marked), {{0x6002}});
    EXPECT_THAT(from_core(outer), Sent({copy_on(port3, core, hop(outer)), plain, recycled}));
    EXPECT_EQ(counted(tunnel_counter), (cp_count{1, outer.size()}));

    tree.set(route_log_f::cond_decap, 1);
    // With cond_decap the core packet no longer goes on to port3. The tunnel counter then grows by
    // the inner packet's size and not the outer one's, hence the mixed sum below.
    EXPECT_THAT(from_core(outer), Sent({plain, recycled}));
    EXPECT_EQ(counted(tunnel_counter), (cp_count{2, outer.size() + marked.size()}));
}

TEST_P(MvpnDecap, DropsAnUnsoundCorePacketAtEitherStage) {
    const auto gre = [&](const frame_bytes& payload) {
        return ip_raw(core.source, core.group, IP_PROTO_GRE, {.payload = payload});
    };
    // This is one byte short of a full header, which is 20 bytes for IPv4 and 40 for IPv6.
    const frame_bytes cut(packet.begin(), packet.begin() + either(19, 39));
    tree.set(route_log_f::per_lc_rcv, 0);
    // The tunnel flag decides which stage finds the fault. Both must refuse the same four packets
    // under the same counter: one of another EtherType, a cut inner header, a cut GRE header and a
    // packet that isn't GRE.
    for (const bool checked_at_ingress : {true, false}) {
        tree.set(route_log_f::tunnel, checked_at_ingress);
        for (const frame_bytes& outer :
             {gre(from_hex("0000 8847") + packet), in_gre(core, cut), gre(from_hex("0000")), core.packet()})
            EXPECT_THAT(from_core(outer), Dropped(mvpn_decap_sanity_failed));
    }
    tree.set(route_log_f::tunnel, 1);
    EXPECT_THAT(unwrapped(channel.packet({.ttl = 0})),
                Dropped(either(ipv4_multicast_egress_ttl_exhausted, ipv6_multicast_egress_ttl_exhausted)));
}

TEST_P(MvpnDecap, PuntsOnlyOnTheCardOfTheVrf) {
    // Sends one packet with a single field changed and then puts the old value back, so the cases
    // don't affect each other.
    const auto as_route = [&](auto field, u32 value) {
        const auto before = customer.record[field];
        customer.set(field, value);
        const outcome result = unwrapped(packet);
        customer.set(field, before);
        return result;
    };
    EXPECT_THAT(as_route(route_log_f::drop_flag, 1), Dropped(ip_multicast_route_drop_flag_enabled));
    EXPECT_THAT(as_route(route_log_f::punt, 1), Dropped(either(drop_ipv4_multicast_punt_due_to_not_mlc_mnp,
                                                               drop_ipv6_multicast_punt_due_to_not_mlc_mnp)));
    // Without an entry for the VRF the route's wish for a punt is passed over, but the packet is
    // still delivered.
    EXPECT_THAT(as_route(route_log_f::for_us, 1), Sent({delivered}));
    EXPECT_THAT(as_route(route_log_f::rpf_id, 1),
                Dropped(either(mvpnv4_rpf_failed_but_not_mlc, mvpnv6_rpf_failed_but_not_mlc)));

    // The key is the VRF here, not an encap_id. From now on the same settings punt where they were
    // dropped or passed over before.
    channel.v6 ? cp.insert<HVY_TID_MVPN_MLC_V6>(key_of(vrf), {})
               : cp.insert<HVY_TID_MVPN_MLC_V4>(key_of(vrf), {});
    EXPECT_THAT(as_route(route_log_f::punt, 1), Punted(do_all, hop(packet)));
    EXPECT_THAT(as_route(route_log_f::for_us, 1), SentAndPunted({delivered}, do_all_but_fwd));
    EXPECT_THAT(as_route(route_log_f::rpf_id, 1),
                Dropped(either(ipv4_multicast_fail_rpf_drop, ipv6_multicast_fail_rpf_drop)));
    // A packet out of the tunnel is looked up in the non-RPF set as interface 0, not as port2
    // where the core packet came in.
    set_only(either(HVY_TID_IPM4_NRPF, HVY_TID_IPM6_NRPF), customer.index, 0);
    EXPECT_THAT(as_route(route_log_f::rpf_id, 1), Punted(do_all_but_fwd, hop(packet)));
    // Eight sends reached the route. Here the second counter rises for each of them, even those
    // that were dropped. Three were punted and four dropped, and the one sent before the VRF had
    // its entry was just delivered.
    EXPECT_THAT(packets_on(customer.record, 5), ElementsAre(8, 8, 3, 4, 0));
}

TEST_P(MvpnDecap, TurnsAPacketAroundIntoAnotherTree) {
    set_trees({gre_tree(second_core, port3)});
    customer.set(route_log_f::turnaround, 1).set(route_log_f::encap, 1).set(route_log_f::encap_id, encap_id);
    // The packet leaves both on port1 and inside the second tree, and has lost one hop in either
    // copy, not two.
    EXPECT_THAT(
        with_known_ids(unwrapped(packet)),
        AllOf(Sent({delivered, copy_on(port3, second_core, in_gre(second_core, hop(packet), {.ttl = 255}))}),
              Counted(mvpn_or_mldp_turnaround_occurred)));
}

TEST_P(MvpnDecap, GivesTheRouterTheHellosOfTheCustomersPim) {
    cp_lpts lpts(cp);
    lpts.add(lpts_flow(either(LPTS_L3PROTO_IPV4, LPTS_L3PROTO_IPV6), IP_PROTO_PIM), lpts.deliver());
    // The destination is the all-PIM-routers group, for which the customer's VRF has no route, and
    // no card entry was written either. The packet is still punted, so it must be recognized
    // before those are consulted.
    const outcome result = unwrapped(ip_raw(channel.source, either("224.0.0.13", "ff02::d"), IP_PROTO_PIM));
    ASSERT_THAT(result, AllOf(Punted(PUNT_IFIB),
                              Counted(either(ipv4_pim_all_routers_detected, ipv6_pim_all_routers_detected))));
}

}  // namespace
}  // namespace fwd
