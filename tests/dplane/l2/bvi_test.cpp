// Routing into and out of a bridge domain that has one pseudowire, and MAC accounting.
#include "controlplane/bvi.h"

#include "controlplane/classifiers.h"
#include "controlplane/mpls.h"
#include "dplane/entries.h"
#include "dplane/ipfeatures/mac_accounting.h"
#include "dplane/l2/bvi/bvi.h"
#include "npu/tail.h"
#include "support/packet_in_hand.h"
#include "support/router.h"
#include "tables/bridge/logical.h"
#include "tables/l2_services/logical.h"
#include "tables/memory.h"

namespace fwd {
namespace {

using enum counter;
using bd_f = hvx_l2_np_ttf_bd_res_st;

constexpr u32 bd_id = 5;
// `gateway` is the address of the router inside the domain, and `host` that of a station behind
// the pseudowire.
constexpr mac_addr_t gateway{2, 0, 0, 0, 0, 0xb1}, host{2, 0, 0, 0, 0, 0xa1};

// The domain's pseudowire runs over port2, with label 900 towards the far end and 901 from there.
class Bvi : public Router {
protected:
    Bvi() {
        using f = mpls_leaf_st;
        // Label 100 leads to the core. Label 901 is how the far end's frames are recognised: its
        // leaf names the pseudowire as their source, and the pseudowire in turn names the domain.
        bind_label(cp, 100, switching_leaf(cp, {core}));
        bind_label(cp, 901, f{}.set(f::vc_label_vpls, 1).set(f::vc_label_VPLS_entry::source_XID, pw.raw()));
        pw.set(xid_log_f::vpls_service, 1).set(xid_log_f::bd_id, bd_id);
        port2.set(uidb_ing_l3_st::mpls_en_bit, 1);
        bvi.interface.set(uidb_egr_l3_st::bvi_simplified_en, 1);
        for (const char* prefix : {"10.1.0.0/16", "2001:db8:1::/48"})
            cp.route(prefix, cp.leaf_over({bvi_hop(to_host)}));
        for (const char* prefix : {"10.0.0.0/16", "2001:db8::/48"})
            cp.route(prefix, cp.path(port0, neighbour));
    }

    // A frame from the host as port2 receives it, with the pseudowire's label 901 in front of its
    // Ethernet header.
    outcome from_domain(const mac_addr_t& to, u16 type, const frame_bytes& packet) {
        return send(port2, arriving(port2, labelled({{901}}, ethernet(to, host, type, packet)),
                                    {.type = ETHERTYPE_MPLS}));
    }
    // The frame expected on port2 for a packet that goes to the host: core label 200 outside,
    // pseudowire label 900 below it, then an Ethernet header from the gateway to the host.
    // `packet` is taken as it is, so the caller applies `hop` or the label change first.
    sent_frame into_domain(u16 type, const frame_bytes& packet, u8 exp = 0) const {
        return {port2,
                leaving(port2,
                        labelled({{200, 254, exp}, {900, 254, exp}}, ethernet(host, gateway, type, packet)),
                        {.type = ETHERTYPE_MPLS})};
    }

    // The order of these members matters, since each is built from those before it: the pseudowire
    // runs over `core`, `to_host` needs the BVI's interface, and `domain` refers to both the BVI
    // and the pseudowire.
    const nrldi_entry_st core = labelled_hop(cp, cp.path(port2, neighbour), 100, {200});
    cp_xid pw = add_pseudowire(cp, 900, cp.leaf_over({core}));
    const cp_bvi bvi = add_bvi(cp, bd_id, gateway, {.mpls = true});
    const cp_path to_host = cp.path(bvi.interface, host);
    cp_entry<HVY_TID_BD> domain =
        cp.write<HVY_TID_BD>(bd_id, bd_f{}
                                        .set(bd_f::bvi, 1)
                                        .set(bd_f::bvi_pw_optimized, 1)
                                        .set(bd_f::bvi_uidb_index, bvi.interface.uidb_index)
                                        .set(bd_f::bvi_mac_addr, gateway)
                                        .set(bd_f::bvi_pw_xid, pw.raw()));
    const frame_bytes out4 = ip_udp("10.1.0.2", "10.0.0.2"), out6 = ip_udp("2001:db8:1::2", "2001:db8::2");
    const frame_bytes in4 = ip_udp("10.0.0.2", "10.1.0.2"), in6 = ip_udp("2001:db8::2", "2001:db8:1::2");
};

TEST_F(Bvi, RoutesWhatTheDomainSendsIt) {
    EXPECT_THAT(from_domain(gateway, ETHERTYPE_IPV4, out4), Sent(port0, leaving(port0, hop(out4))));
    EXPECT_THAT(from_domain(gateway, ETHERTYPE_IPV6, out6), Sent(port0, leaving(port0, hop(out6))));
    // The BVI counts the two inner frames with 14 bytes of Ethernet header each; the label 901
    // they arrived with is not included.
    EXPECT_EQ(counted(bvi.interface.ingress_counters), (cp_count{2, out4.size() + out6.size() + 28}));
    // A labelled packet is routed from the domain as well: 100 is swapped for 200 and the TTL goes
    // down to 63.
    EXPECT_THAT(from_domain(gateway, ETHERTYPE_MPLS, labelled({{100}}, out4)),
                Sent(port2, leaving(port2, labelled({{200, 63}}, out4), {.type = ETHERTYPE_MPLS})));

    cp.enable_punt(PUNT_ARP);
    const outcome asked = from_domain(broadcast_mac, ETHERTYPE_ARP, counting_bytes(46));
    // What is punted is the inner frame without its pseudowire label, and the header names the BVI
    // as the input interface, not port2 where the frame came in.
    ASSERT_THAT(asked, Punted(PUNT_ARP, ethernet(broadcast_mac, host, ETHERTYPE_ARP, counting_bytes(46))));
    EXPECT_EQ(asked.punts[0].header[punt_hdr_f::input_if_handle], bvi.interface.handle);

    EXPECT_THAT(from_domain(host, ETHERTYPE_IPV4, out4),
                Dropped(dmac_of_packet_from_pw_did_not_match_bvi_drop));
    EXPECT_THAT(from_domain(gateway, ETHERTYPE_IPV4, in4), Dropped(l3_unicast_from_bvi_to_bvi_filter_drop));
    // Each family has its own switch: with IPv4 off, IPv6 must still pass. Taking the whole
    // interface down then stops IPv6 too, and it is counted as disabled.
    bvi.interface.set(uidb_ing_l3_st::ipv4_en_bit, 0);
    EXPECT_THAT(from_domain(gateway, ETHERTYPE_IPV4, out4), Dropped(ipv4_disabled_in_uidb));
    EXPECT_THAT(from_domain(gateway, ETHERTYPE_IPV6, out6), Sent(port0, leaving(port0, hop(out6))));
    bvi.interface.set_up(false);
    EXPECT_THAT(from_domain(gateway, ETHERTYPE_IPV6, out6), Dropped(ipv6_disabled_in_uidb));
}

TEST_F(Bvi, SendsRoutedAndLabelledPacketsIntoTheDomain) {
    EXPECT_THAT(send(port0, arriving(port0, in4)), Sent({into_domain(ETHERTYPE_IPV4, hop(in4))}));
    EXPECT_THAT(send(port0, arriving(port0, in6)), Sent({into_domain(ETHERTYPE_IPV6, hop(in6))}));
    // The path's counter sees only the IP packets, without the Ethernet header and the labels
    // added on the way into the domain.
    EXPECT_EQ(counted(to_host.counters), (cp_count{2, in4.size() + in6.size()}));

    // Here label 300 is swapped for 301 and the result goes into the domain as an MPLS frame, so
    // 301 ends up inside the inner Ethernet header and 200 and 900 outside it.
    bind_label(cp, 300, switching_leaf(cp, {bvi_hop(labelled_hop(cp, to_host, 300, {301}))}));
    EXPECT_THAT(send(port2, arriving(port2, labelled({{300}}, in4), {.type = ETHERTYPE_MPLS})),
                Sent({into_domain(ETHERTYPE_MPLS, labelled({{301, 63}}, in4))}));

    // This one meets the BVI only at egress.
    cp.inject(inject_header(PKT_DIR_INJECT_FABRIC).set(punt_hdr_f::pkt_type, HVX_PKT_IPV4), in4);
    // The injected packet has not been through the ingress stage, so it is expected with its TTL
    // unchanged: `in4` and not `hop(in4)`.
    EXPECT_THAT(settle(), Sent({into_domain(ETHERTYPE_IPV4, in4)}));
}

TEST_F(Bvi, SendsNothingThatTheIngressStageHasRefused) {
    // Shows that the way into the domain works, so that what follows can only be stopped by the
    // TTL or by the ACL.
    EXPECT_THAT(send(port0, arriving(port0, in4)).sent, SizeIs(1));
    cp.enable_punt(PUNT_TTL_EXCEEDED);
    const frame_bytes expired = udp(port0, "10.0.0.2", "10.1.0.2", {.ttl = 1});
    EXPECT_THAT(send(port0, expired), Punted(PUNT_TTL_EXCEEDED, expired));

    cp.write_tcam(TCAM_ID_IPV4_ACL, 7, {tcam_match().then(acl_deny(cp))});
    apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, 7);
    // A denied packet must be gone after the ingress stage. If it went on to a further pass
    // without a valid entry code, the counter named here would move.
    EXPECT_THAT(send(port0, arriving(port0, in4)),
                AllOf(Vanished(), Not(Counted(unknown_multipass_entry_code))));
}

// Another domain floods into three pseudowires that run through this one, and to its own router.
TEST_F(Bvi, FloodsPseudowiresThatLieBehindIt) {
    constexpr u32 flooding_id = 6;
    // These pseudowires do not run over a port of their own: their next hop is the host behind the
    // first domain, reached with label 301. Each copy therefore gets a second set of headers when
    // it enters that domain.
    const nrldi_entry_st behind = bvi_hop(labelled_hop(cp, to_host, 300, {301}));
    bind_label(cp, 300, switching_leaf(cp, {behind}));
    std::vector<cp_xid> members;
    for (u32 n = 0; n < 3; ++n) {
        using key = hvx_l2_np_ttf_bd_mem_key_st;
        using f = hvx_l2_np_ttf_bd_mem_res_st;
        members.push_back(add_pseudowire(cp, 700 + n, cp.leaf_over({behind})));
        // The copy number is part of the key, so each of the three copies finds a member of its
        // own.
        cp.insert<HVY_TID_L2_BRGMEM>(
            key{}.set(key::pw_over_bvi, 1).set(key::bd_id, flooding_id).set(key::copy_num, n),
            f{}.set(f::active_member, 1).set(f::xid, members.back().raw()));
    }
    const cp_bvi router = add_bvi(cp, flooding_id, gateway);
    cp.write<HVY_TID_BD>(flooding_id,
                         bd_f{}
                             .set(bd_f::pw_over_bvi, 1)
                             .set(bd_f::bvi, 1)
                             .set(bd_f::bvi_uidb_index, router.interface.uidb_index)
                             .set(bd_f::rep_root_pwoirb,
                                  add_replication_chain(cp, REPNODE_L2FL_STR, flooding_id, {1, 1, 1}, 2)));
    // The stages below are called by hand and not through `send`, so the tables are synchronised
    // here, before the first entry is read.
    cp.sync();

    const frame_bytes frame = ethernet(broadcast_mac, host, ETHERTYPE_IPV4, out4);
    packet_in_hand packet(frame);
    const env_t env = packet.env;
    read_entry<BD_STR>(flooding_id, env->bd);
    env->src_xid = {};
    env->internal_qos_info = {};
    env->l2_hdr_len = sizeof(ether_hdr);
    env->l2_frame_len = frame.size();
    // The second member is passed as the source of the frame, so the copy for it, with label 701,
    // must be filtered out.
    bvi_l2_flood_pwoirb_first_pass_processing(env, flooding_id, members[1].raw(), 0, true);
    do_tail_processing(env, pipeline::vpls_ing);
    multipass_process(env);
    // The count is taken and set to zero in one step, so the buffers are not handed over a second
    // time; the loop then goes from the last copy to the first. A copy marked for recycling gets
    // the recycle format and the others go to the fabric.
    for (u32 n = std::exchange(env->new_buffer_count, 0); n--;) {
        vek_vnet_buffer_st& copy = vek_buffer(packet.copy(n));
        copy.dst_format = copy.disposition == DISP_RECYCLE ? DST_FORMAT_RECYCLE : DST_FORMAT_FABRIC;
        vlib_global_main().node(vlib_node_by_name("vek-egress")).accept(env->new_buffers[n]);
    }

    // The member's label lies under 301, and the whole stack is the payload of an MPLS frame into
    // the first domain. The flooded frame itself is carried unchanged.
    const auto copy_for = [&](u32 vc_label) {
        return into_domain(ETHERTYPE_MPLS, labelled({{301, 254}, {vc_label, 254}}, frame));
    };
    // Three members less the source leave two pseudowire copies, 700 and 702. The third frame is
    // the domain's own router at work: it routes the packet out of port0.
    EXPECT_THAT(settle(),
                AllOf(Sent({{port0, leaving(port0, hop(out4))}, copy_for(700), copy_for(702)}),
                      Counted(l2_egress_flood_reflection_filter), Counted(ingress_pw_over_bvi_flood, 2)));
}

TEST_F(Router, AccountsRoutedTrafficByMacAddressAndPort) {
    using key = mac_acc_entry_key_st;
    const u32 pairs = cp.allocate_counters(2);
    // The entry holds for the neighbour's address on port0 only. Accounting is on at both ports,
    // so port1 has to miss, at egress for one packet and at ingress for the other.
    cp.insert<HVY_TID_MAC_ACC>(
        key{}.set(key::mac, neighbour).set(key::src_port, port0.port->index),
        mac_acc_entry_st{}.set(mac_acc_entry_st::mac_acc_stats, hvx_lptr_t::of(pairs)));
    for (cp_interface* port : {&port0, &port1})
        port->set(uidb_global_ingress_log_st::ingress_mac_accounting, 1)
            .set(uidb_global_egress_log_st::egress_mac_acc, 1);
    cp.route("10.0.0.0/16", cp.path(port0, neighbour));
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));

    const frame_bytes there = udp(port0, "10.0.0.2", "10.1.0.2");
    // The larger payload makes the two frames differ in length, so a count booked in the wrong
    // direction would show.
    const frame_bytes back = udp(port1, "10.1.0.2", "10.0.0.2", {.payload = counting_bytes(100)});
    EXPECT_THAT(send(port0, there), Counted(egress_mac_accounting_mac_miss));
    EXPECT_THAT(send(port1, back), Counted(ingress_mac_accounting_mac_miss));
    EXPECT_EQ(counted(pairs + MAC_ACC_RECEIVED), (cp_count{1, there.size()}));
    EXPECT_EQ(counted(pairs + MAC_ACC_SENT), (cp_count{1, back.size()}));
}

}  // namespace
}  // namespace fwd
