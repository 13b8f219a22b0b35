// Into and out of pseudowires, apart from the circuits and bridge domains at their ends.
#include "controlplane/multicast.h"
#include "dplane/ip/egress/chain.h"
#include "dplane/mpls/labels.h"
#include "dplane/mpls/pseudowire/disposition.h"
#include "dplane/mpls/pseudowire/imposition.h"
#include "dplane/mpls/pseudowire/replica.h"
#include "mpls_router.h"
#include "support/packet_in_hand.h"

namespace fwd {
namespace {

using enum counter;
using xid_f = xid_result_st;

class Pseudowire : public Mpls {
protected:
    // Runs a step on the bytes, and lets the router finish what it sends.
    outcome by(const frame_bytes& bytes, auto step) {
        cp.sync();
        packet_in_hand packet(bytes);
        // These values reappear in the expected stacks: 5 as the third field of each label, and
        // 0x81234 with TTL 1 as the flow label.
        packet.env->internal_qos_info = {.info16 = {.qos_exp = 5}};
        packet.env->mpls.flow_or_shg_label_value = mpls_hdr_st::make(0x81234, 0, true, 1);
        step(packet.env);
        vek_vnet_buffer_st& metadata = packet.env->metadata();
        metadata.dst_format = DST_FORMAT_FABRIC;
        // The step is called directly, so its packet has to be handed on here, according to the
        // disposition it left. With any other disposition nothing is released, and settle()
        // gathers what has happened so far.
        if (metadata.disposition == DISP_TO_FAB) packet.release_to("vek-egress");
        if (metadata.disposition == DISP_TO_LINE) packet.release_to("vek-tx");
        return settle();
    }

    outcome impose(const xid_result_st& pw, pw_sender sender = pw_sender::bridge) {
        return by(customer, [&](env_t env) {
            transmit_st frame{.payload = env->pkt_start, .payload_len = env->curr_pkt_len};
            // A non-zero result means the packet has been dealt with, as in a drop; only on zero
            // is the frame, as the call adjusted it, transmitted.
            if (!mpls_ing_pw(env, sender, pw, {transport.index, vc_label}, frame, 0, 0))
                transmit(env, frame, DISP_TO_FAB);
        });
    }

    mpls_leaf_st vpws_leaf() {
        return mpls_leaf_st{}
            .set(leaf_log_f::vc_label_vpws, 1)
            .set(leaf_log_f::flow_label_dispose, 1)
            .set(leaf_log_f::control_word_enabled, 1);
    }

    // Ends in a tagged IPv4 packet, so the frame has three parts to get past: the Ethernet header,
    // the tag for VLAN 10 and the packet.
    const frame_bytes customer = ethernet({2, 0, 0, 0, 0, 1}, {2, 0, 0, 0, 0, 2}, ETHERTYPE_IPV4, v4, {{10}});
    const frame_bytes control_word = from_hex("0000 0000");
    const mpls_label_st vc_label = mpls_label_st::of(900, true);
    // Leads over swap_hop, which is why each wrapped frame has 200 as its outer label, above the
    // 900 of the pseudowire.
    cp_entry<HVY_TID_L2VPN_LDI> transport = cp.add<HVY_TID_L2VPN_LDI>(cp.leaf_over({swap_hop}));
};

TEST_F(Pseudowire, WrapsAFrameAtIngress) {
    auto pw =
        xid_f{}.set(xid_f::vpls_service, 1).set(xid_f::info::pw::imp_pw_stats_ptr, cp.allocate_counters());
    EXPECT_THAT(impose(pw), Leaves(port1, {{200, 254, 5}, {900, 254, 5}}, customer));
    // Counts the customer's frame alone, without the labels around it.
    EXPECT_EQ(counted(pw[xid_f::info::pw::imp_pw_stats_ptr]), (cp_count{1, customer.size()}));
    // The control word goes directly before the customer's frame and the flow label to the bottom
    // of the stack, under 900.
    EXPECT_THAT(impose(pw.set(xid_f::cw, 1).set(xid_f::flow_label_impose, 1)),
                Leaves(port1, {{200, 254, 5}, {900, 254, 5}, {0x81234, 1, 5}}, control_word + customer));

    EXPECT_THAT(impose(pw.set(xid_f::egr_stp_blocked, 1)),
                Dropped(l2_egress_mstp_blocking_drop_at_ingress_np));
    // With the adjacency set to punt there is no label to send with, so the frame is refused.
    out.rx.set(rx_adj_st::rx_punt, 1);
    EXPECT_THAT(impose(pw, pw_sender::cross_connect), Dropped(mpls_ingress_pw_impose_invalid_label_drop));
}

TEST_F(Pseudowire, FindsTheLabelOfAMultihomedPeer) {
    const auto to_peer = [&](const hop_f& hop) {
        bind_label(
            cp, 60,
            mpls_leaf_st{}
                .set(leaf_log_f::recursive, 1)
                .set(leaf_log_f::imp_ttl_255, 1)
                .set(leaf_log_f::num_entry, 1)
                .set(leaf_log_f::recursive_fwd_entry::labels[0], mpls_label_type::of(901))
                .set(leaf_log_f::eos_info[0], eos_info_st{}.set(eos_info_st::ldi_ptr, recursive_paths(hop))));
        // Takes the label from the leaf of label 60, not from a pseudowire entry, so the expected
        // inner label is 901 and not 900.
        return by(customer, [&](env_t env) {
            transmit_st frame{.payload = env->pkt_start, .payload_len = env->curr_pkt_len};
            if (!mpls_ing_evpn_mh(env, {}, label_ufib_leaf_index(60, false), frame, 0, 0))
                transmit(env, frame, DISP_TO_FAB);
        });
    };
    EXPECT_THAT(to_peer(swap_hop), Leaves(port1, {{200, 255, 5}, {901, 254, 5}}, customer));
    // The plain path has no label to push, unlike swap_hop with its 200, and the frame is refused.
    EXPECT_THAT(to_peer(out.load_entry()), Dropped(mpls_ingress_no_local_label));
}

TEST_F(Pseudowire, WrapsACopyAtEgress) {
    const auto copy = [&](bool cw, bool flow_label) {
        // The copy starts behind a fabric header, so zeros of that length come first and the
        // payload pointer skips them.
        return by(frame_bytes(fab_f::l2::layout.length) + customer, [&](env_t env) {
            env->flags.flow_or_shg_label = flow_label;
            mpls_egr_pw_replica(env,
                                {env->pkt_start + fab_f::l2::layout.length, u32(customer.size()), vc_label,
                                 cw, no_fabric_header},
                                transport.index);
        });
    };
    EXPECT_THAT(copy(false, false), Leaves(port1, {{200, 254, 5}, {900, 254, 5}}, customer));
    EXPECT_THAT(copy(true, true),
                Leaves(port1, {{200, 254, 5}, {900, 254, 5}, {0x81234, 1, 5}}, control_word + customer));
    // Two labels and the control word add 4 + 4 + 4 = 12 bytes, one more than the 11 allowed here.
    out.tx.set(tx_adj_st::l3_mtu, customer.size() + 11);
    EXPECT_THAT(copy(true, false), Dropped(mpls_mtu_exceeded));
}

TEST_F(Pseudowire, CarriesMulticastOutOfAHeadEnd) {
    using f = ipmc_ole_res_t;
    const frame_bytes packet = ip_udp("10.0.0.1", "232.1.1.1");
    const mac_addr_t group{1, 0, 0x5e, 1, 1, 1};
    // Internal label 100 is the one the fixture binds, so the copy is switched to port1 with 200
    // on top. The frame inside carries port3's address as its source and a control word, as
    // pwhe_cw asks.
    const auto head_end = outgoing_entry(cp, port3)
                              .set(f::ole_type, OLE_TYPE_PWHE)
                              .set(f::pwhe_cw, 1)
                              .set(f::pwhe_vc_label, mpls_label_type::of(900))
                              .set(f::pwhe_internal_label, mpls_label_type::of(100));
    add_multicast_route(cp, {"10.0.0.1", "232.1.1.1"}, enable_multicast(port0),
                        {head_end, outgoing_entry(cp, enable_multicast(port2))});
    // The ordinary receiver on port2 gets its copy beside the head end's, without labels.
    EXPECT_THAT(
        send(port0, ethernet(group, neighbour, ETHERTYPE_IPV4, packet)),
        Sent({with_labels(port1, {{200, 255}, {900, 255}},
                          control_word + ethernet(group, port3.port->mac, ETHERTYPE_IPV4, hop(packet))),
              {port2, leaving(port2, hop(packet), {.peer = group})}}));
}

TEST_F(Pseudowire, GivesTheFrameBack) {
    const u32 pair = bind_counted(900, vpws_leaf());
    // With and without a flow label, the customer's frame must come out the same.
    for (const labels& stack : {labels{{900}}, labels{{900}, {0x81234}}})
        by(labelled(stack, control_word + customer), [&](env_t env) {
            mpls_hdr_st& label = header_at<mpls_hdr_st>(env->pkt_start);
            // Reads the leaf of label 900 into the environment, where the disposition step below
            // finds it, so the order matters.
            read_label_leaf(env, label);
            ASSERT_TRUE(vpws_ing_pw_dispose(env, label));
            EXPECT_THAT(env->bytes_from(env->pkt_start), testing::ElementsAreArray(customer));
            // The network header is found behind both the Ethernet header and the VLAN tag.
            EXPECT_THAT(env->bytes_from(env->network_start), testing::ElementsAreArray(v4));
            EXPECT_EQ(+env->flags.l3_type, bufhdr_l3_type_ipv4_e);
        });
    // Two frames of the customer's own size: neither the labels nor the control word are counted.
    EXPECT_EQ(counted(pair), (cp_count{2, 2 * customer.size()}));
}

TEST_F(Pseudowire, RefusesAtItsEnd) {
    cp.enable_punt(PUNT_VCCV_PKT);
    const u32 pair = bind_counted(900, vpws_leaf());
    // A first nibble of 1 where a control word has 0 marks a control channel, so the frame is
    // punted as it came and not decapsulated.
    const frame_bytes channel = frame_of(labelled({{900}}, from_hex("1000 0021") + v4));
    EXPECT_THAT(send(port0, channel), Punted(PUNT_VCCV_PKT, channel));
    // The leaf provides for one flow label under 900; here there are two.
    EXPECT_THAT(receive({{900}, {20}, {21}}, control_word + customer),
                Dropped(l2_ingress_fat_pw_invalid_label_drop));
    // After the 4 bytes of the control word, 17 leaves 13 of the 14-byte Ethernet header, and 21
    // leaves 3 of the 4-byte tag.
    for (const size_t length : {2, 17, 21}) {  // in the control word, the header and the tag
        frame_bytes cut = control_word + customer;
        cut.resize(length);
        EXPECT_THAT(receive({{900}}, cut), Dropped(mpls_invalid_payload_when_disposing_all_labels));
    }
    // The frame with two extra labels and the three cut ones make four; the punted channel frame
    // is not counted as a drop.
    EXPECT_EQ(counted(pair + STATS_IF_DROP_INPUT_CNT).packets, 4U);

    bind_label(cp, 900, vpws_leaf().set(leaf_log_f::standby_pw, 1));
    EXPECT_THAT(receive({{900}}, control_word + customer), Dropped(l2_ingress_standby_pw_drop));
    // The leaves from here on name a service but nothing to attach the frame to, so each is
    // refused at its own lookup.
    bind_label(cp, 900, mpls_leaf_st{}.set(leaf_log_f::vc_label_vpls, 1));
    EXPECT_THAT(receive({{900}}, customer), Dropped(l2_source_xid_not_found_drop));
    bind_label(cp, 900, mpls_leaf_st{}.set(leaf_log_f::pwhe, 1));
    EXPECT_THAT(receive({{900}}, customer), Dropped(pwhe_decap_sub_interface_uidb_lookup_failed));
}

}  // namespace
}  // namespace fwd
