// A customer's VPN route, labelled, out of a VLAN of a bundle, under an access list and a QoS policy: the
// customer's on the way in, and the core trunk's own on the way out.
#include <set>

#include "controlplane/bundles.h"
#include "controlplane/classifiers.h"
#include "controlplane/mpls.h"
#include "support/router.h"

namespace fwd {
namespace {

constexpr u16 customer_vrf = 7, acl_id = 4, qos_id = 3, class_id = 9, trunk_acl_id = 5, trunk_qos_id = 6;
constexpr u32 transport_label = 100, vpn_label = 500;

// The customer is on VLAN 10 of port0; the core lies behind VLAN 30 of a bundle of port1 and port2.
class VpnOverBundle : public Router {
protected:
    VpnOverBundle() {
        const nrldi_entry_st into_core = labelled_hop(cp, core, 60, {transport_label, vpn_label});
        bind_label(cp, 60, switching_leaf(cp, {into_core}));
        cp.route("10.1.0.0/16", cp.leaf_over({into_core}), customer_vrf);

        cp.write_tcam(TCAM_ID_IPV4_ACL, acl_id,
                      {tcam_match().dst_port(23).then(acl_deny(cp)), tcam_match().then(acl_permit(cp))});
        apply_acl(customer, direction::in, TCAM_ID_IPV4_ACL, acl_id);

        const auto expedited =
            marking(marking(qos_class_result(class_id), QOS_OPCODE_DSCP, 46), QOS_OPCODE_MPLS_EXP, 5);
        cp.write_tcam(TCAM_ID_QOS, qos_id, {tcam_match().ip().dst_port(5060).then(expedited)});
        apply_qos(customer, direction::in, qos_id);
        bind_qos_class(cp, customer, direction::in, class_id, qos_class_entry(cp));
    }

    outcome from_customer(const frame_bytes& packet) {
        return send(customer, arriving(customer, packet, {.tags = {{10}}}));
    }
    // As it leaves by whichever member the bundle chose, with that port's address.
    sent_frame into_core(const outcome& result, const std::vector<test_label>& labels,
                         const frame_bytes& packet, u8 priority = 0) const {
        const bool second = !result.sent.empty() && result.sent[0].port == port2.port->index;
        return {second ? port2 : port1,
                leaving(second ? port2 : port1, labelled(labels, packet),
                        {.tags = {{u16(priority << 13 | 30)}}, .type = ETHERTYPE_MPLS})};
    }

    cp_interface& customer = cp.add_vlan(port0, 10, {.vrf = customer_vrf});
    const cp_bundle bundle = add_bundle(cp, 7, {port1.port, port2.port});
    cp_interface& trunk = cp.add_vlan(bundle.interface, 30);
    const cp_path core = bundle_path(cp, bundle, trunk, neighbour);
};

TEST_F(VpnOverBundle, LabelsMarksAndFiltersTheCustomersTraffic) {
    const frame_bytes plain = ip_udp("10.0.0.2", "10.1.0.2"),
                      voice = ip_udp("10.0.0.2", "10.1.0.2", {.dst_port = 5060}),
                      telnet = ip_tcp("10.0.0.2", "10.1.0.2", {.dst_port = 23});

    const outcome sent = from_customer(plain);
    EXPECT_THAT(sent, Sent({into_core(sent, {{transport_label, 255}, {vpn_label, 255}}, hop(plain))}));

    // The tag's priority follows the labels' class.
    const outcome marked = from_customer(voice);
    EXPECT_THAT(marked, Sent({into_core(marked, {{transport_label, 255, 5}, {vpn_label, 255, 5}},
                                        with_tos(hop(voice), 46 << 2), 5)}));

    EXPECT_THAT(from_customer(telnet), Dropped(counter::ipv4_acl_deny));

    // Flows spread over both members, each with the same labels and tag.
    std::set<u32> members;
    for (unsigned host = 1; host <= 16; ++host) {
        const frame_bytes packet = ip_udp("10.0.0." + std::to_string(host), "10.1.0.2");
        const outcome result = from_customer(packet);
        EXPECT_THAT(result,
                    Sent({into_core(result, {{transport_label, 255}, {vpn_label, 255}}, hop(packet))}));
        if (!result.sent.empty()) members.insert(result.sent[0].port);
    }
    EXPECT_THAT(members, SizeIs(2));
    EXPECT_EQ(counted(trunk.egress_counters).packets, 18U);
}

// The trunk's list is for IPv4, so it filters the core's own routes and lets the customer's labels by; its
// policy classes labelled packets by their EXP and remarks the tag that leaves with them.
TEST_F(VpnOverBundle, TheTrunksOwnPoliciesMeetWhatLeavesByIt) {
    cp_interface& global = port3;
    cp.route("10.2.0.0/16", core);
    cp.write_tcam(TCAM_ID_IPV4_ACL, trunk_acl_id,
                  {tcam_match().dst_port(9).then(acl_deny(cp)), tcam_match().then(acl_permit(cp))});
    apply_acl(trunk, direction::out, TCAM_ID_IPV4_ACL, trunk_acl_id);
    const auto remarked = marking(qos_class_result(class_id), QOS_OPCODE_COS, 2);
    cp.write_tcam(TCAM_ID_QOS, trunk_qos_id,
                  {tcam_match().only(TCAM_PROTO_MPLS).with(superkey_t::tos_exp, 5, 7).then(remarked)});
    apply_qos(trunk, direction::out, trunk_qos_id);
    // A class at egress is filed under the port that the packet leaves by: each member of the bundle.
    const auto trunk_class = qos_class_entry(cp);
    for (cp_port* member : {port1.port, port2.port}) {
        cp_interface on_member = trunk;
        on_member.port = member;
        bind_qos_class(cp, on_member, direction::out, class_id, trunk_class);
    }

    const frame_bytes discard = ip_udp("10.0.0.2", "10.1.0.2", {.dst_port = 9}),
                      voice = ip_udp("10.0.0.2", "10.1.0.2", {.dst_port = 5060});
    const outcome labelled = from_customer(discard);
    EXPECT_THAT(labelled,
                Sent({into_core(labelled, {{transport_label, 255}, {vpn_label, 255}}, hop(discard))}));
    EXPECT_THAT(send(global, arriving(global, ip_udp("10.0.0.2", "10.2.0.2", {.dst_port = 9}))),
                Dropped(counter::ipv4_acl_deny));

    const outcome marked = from_customer(voice);
    EXPECT_THAT(marked, Sent({into_core(marked, {{transport_label, 255, 5}, {vpn_label, 255, 5}},
                                        with_tos(hop(voice), 46 << 2), 2)}));
    EXPECT_EQ(counted(trunk_class[hvx_qos_hash_result_log_st::stats_id]).packets, 1U);
    EXPECT_EQ(counted(trunk.egress_counters).packets, 2U);
}

}  // namespace
}  // namespace fwd
