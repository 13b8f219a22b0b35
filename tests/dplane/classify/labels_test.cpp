// QoS and policy routing of packets that have a label, or gain one.
#include "classifying_router.h"
#include "controlplane/mpls.h"

namespace fwd {
namespace {

using class_f = qos_rule_result;
using entry_f = hvx_qos_hash_result_log_st;

// Label 100 is swapped for 200, and 500 names VRF 0.
class Labelled : public ClassifyingRouter {
protected:
    // Runs after the members are initialized, so next_hop already exists when label 100 is bound
    // to it.
    Labelled() {
        port0.set(uidb_ing_l3_st::mpls_en_bit, 1);
        bind_label(cp, 100, switching_leaf(cp, {next_hop}));
        bind_label(cp, 500, vrf_leaf(0));
    }

    // Uses the interface's own index as the group number, so the ingress and egress policies do
    // not overwrite each other. The class bound here is 1, so result must be built from plain. The
    // entry is passed as it stands at the call: change it beforehand.
    void policy(direction way, const tcam_match& match, const class_f& result) {
        cp_interface& interface = way == direction::in ? port0 : port1;
        cp.write_tcam(TCAM_ID_QOS, interface.uidb_index, {match.then(result)});
        apply_qos(interface, way, interface.uidb_index);
        bind_qos_class(cp, interface, way, 1, entry);
    }
    // The mask 7 compares the three EXP bits and leaves the rest of the field out of the match.
    static tcam_match with_exp(u8 exp) {
        return tcam_match().only(TCAM_PROTO_MPLS).with(superkey_t::tos_exp, exp, 7);
    }

    outcome receive(u32 label, u8 exp) {
        return send(port0, arriving(port0, labelled({{label, 64, exp}}, packet), {.type = ETHERTYPE_MPLS}));
    }
    auto Swapped(u8 exp) const {
        return Sent(port1, leaving(port1, labelled({{200, 63, exp}}, packet), {.type = ETHERTYPE_MPLS}));
    }

    const nrldi_entry_st next_hop = labelled_hop(cp, out, 100, {200});
    const class_f plain = qos_class_result(1);
    entry_f entry = qos_class_entry(cp);
};

// A packet arrives with EXP 1, ingress makes it 2, and the egress rule for 2 makes it 4. Had
// egress looked at the received value, its rule would have missed and the packet would have left
// with 2.
TEST_F(Labelled, EgressClassifiesByWhatIngressMarked) {
    policy(direction::in, with_exp(1), marking(plain, QOS_OPCODE_MPLS_EXP, 2));
    EXPECT_THAT(receive(100, 1), Swapped(2));
    // No rule matches EXP 3, so it stays as it is. The miss is counted under the IPv4 counter even
    // though the packet is labelled.
    EXPECT_THAT(receive(100, 3), AllOf(Swapped(3), Counted(counter::ipv4_qos_tcam_lookup_miss)));
    policy(direction::out, with_exp(2), marking(plain, QOS_OPCODE_MPLS_EXP, 4));
    EXPECT_THAT(receive(100, 1), Swapped(4));
}

// Swapping label 100 leaves the IP header beneath it alone. Label 500 is removed and the packet
// routed in VRF 0, so DSCP 46 reaches the header as 46 << 2 = 0xb8.
TEST_F(Labelled, OnlyAPacketThatLosesItsLabelHasItsDscpMarked) {
    policy(direction::in, with_exp(1), marking(plain, QOS_OPCODE_DSCP, 46));
    EXPECT_THAT(receive(100, 1), Swapped(1));
    EXPECT_THAT(receive(500, 1), Routed(with_tos(packet, 0xb8)));
}

// The new route gives an unlabelled packet label 200. Precedence 5 makes the TOS byte 5 << 5 =
// 0xa0 in both cases; the label's EXP is 5 too, until an internal EXP of 2 is marked and wins.
TEST_F(Labelled, AnImposedLabelTakesTheMarkedExpOverThePrecedence) {
    cp.route(flow.network, cp.leaf_over({next_hop}));
    const auto imposed = [&](u8 exp) {
        return Sent(port1, leaving(port1, labelled({{200, 255, exp}}, hop(with_tos(packet, 0xa0))),
                                   {.type = ETHERTYPE_MPLS}));
    };
    policy(direction::in, {}, marking(plain, QOS_OPCODE_PRECEDENCE, 5));
    EXPECT_THAT(route(packet), imposed(5));
    policy(direction::in, {}, marking(marking(plain, QOS_OPCODE_INTERNAL_EXP, 2), QOS_OPCODE_PRECEDENCE, 5));
    EXPECT_THAT(route(packet), imposed(2));
}

TEST_F(Labelled, EachFeatureDropsUnderACounterOfItsOwn) {
    const class_f refusing =
        class_f(plain)
            .set(class_f::flags_policer, 1)
            .set(class_f::policer_action / qos_policer_action_log_st::policer_confirm_action, 2);
    // Both policies below share this entry, so the policer has to be in it before either is bound.
    entry.set(entry_f::token_bucket, add_policer(cp, 8, 1000, 8, 1000));
    policy(direction::in, with_exp(1), refusing);
    policy(direction::out, with_exp(2), refusing);
    // EXP 1 meets only the ingress rule and EXP 2 only the egress one, so each drop can be laid to
    // one side.
    EXPECT_THAT(receive(100, 1), Dropped(counter::mpls_ingress_qos_policer));
    EXPECT_THAT(receive(100, 2), Dropped(counter::mpls_egress_qos_policer));

    cp.write_tcam(TCAM_ID_PBR, 4,
                  {with_exp(3).then(pbr_class(cp).set(pbr_rule_result::deny, 1)),
                   with_exp(4).then(
                       pbr_class(cp).set(pbr_rule_result::pbts, 1).set(pbr_rule_result::fwd_class_id, 1))});
    apply_pbr(port0, 4);
    // Class 0 keeps the usual next hop and class 1 has no paths. EXP 4 selects class 1 and is
    // dropped, while EXP 5 matches no rule and is swapped as before.
    bind_label(cp, 100, switching_leaf(cp, {by_forward_class(cp, {{next_hop}, {}})}));
    EXPECT_THAT(receive(100, 3), Dropped(counter::mpls_pbr_deny));
    EXPECT_THAT(receive(100, 4), Dropped(counter::mpls_pbts_nrldi_drop));
    EXPECT_THAT(receive(100, 5), AllOf(Swapped(5), Counted(counter::mpls_pbr_tcam_lookup_miss)));
}

}  // namespace
}  // namespace fwd
