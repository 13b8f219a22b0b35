// Ethernet OAM beyond a circuit's own levels: on a routed interface, on a bundle (the card that runs its
// checks, and the member that a punt names), and the copies that a MIP keeps of the checks it passes.
#include <functional>
#include <set>

#include "controlplane/bundles.h"
#include "controlplane/circuits.h"
#include "oam_router.h"
#include "tables/lag/logical.h"
#include "tables/punt/logical.h"

namespace fwd {
namespace {

using f = punt_hdr_f;
using l3_f = uidb_ing_l3_st;
using in_f = uidb_ing_l2_st;
using out_f = uidb_egr_l2_st;

constexpr mac_addr_t alice{2, 0, 0, 0, 0, 1}, ccm_group{1, 0x80, 0xc2, 0, 0, 0x33};
constexpr u16 cfm_protection = 2;

frame_bytes cfm(u8 level, u8 opcode, const std::vector<test_tag>& tags = {}, const mac_addr_t& from = alice) {
    frame_bytes pdu = from_hex("00 00 04 46  00000001  0005") + counting_bytes(48) + frame_bytes(17);
    dot1ag_hdr_st::at(pdu.data()).set(dot1ag_hdr_st::md_level, level).set(dot1ag_hdr_st::opcode, opcode);
    return padded(ethernet(ccm_group, from, ETHERTYPE_CFM, pdu, tags));
}

class CfmBundle : public Oam {
protected:
    // The card that protects a port's bundle runs its continuity checks.
    void protect(const cp_port& port) {
        using key_f = hvx_prot_lag_key_t;
        cp.insert<HVY_TID_PROT_LAG>(
            key_f{}.set(key_f::prot_id, cfm_protection).set(key_f::port_id, port.index), {});
    }

    // Sent where the reason names no card that serves it.
    void send_mbq_checks_nowhere() {
        using entry_f = punt_reason_entry_log_st;
        using dest_f = punt_dest_info_log_st;
        auto entry = cp.punt_entry(PUNT_CFM_CC_MBQ);
        entry.set(entry_f::dest_nodes[0],
                  entry[entry_f::dest_nodes[0]].set(dest_f::node_type, HVX_PUNT_DEST_NODE_LC_ACTIVE_ALT));
        cp.write<HVY_TID_PUNT_REASON>(PUNT_CFM_CC_MBQ, entry);
    }
};

TEST_F(CfmBundle, TakesARoutedInterfacesFramesOnlyWhereItRunsCfm) {
    cp_interface& routed = cp.add_vlan(port0, 5, {.vrf = 3});
    const frame_bytes check = cfm(3, CFM_OPCODE_CCM, {{5}}), other = cfm(7, 3, {{5}});
    EXPECT_THAT(send(port0, check), Dropped(cfm_disabled_on_ingress));

    routed.set(l3_f::cfm_en_bit, 1);
    const outcome taken = send(port0, check);
    ASSERT_THAT(taken, Punted(PUNT_CFM_CC, check));
    EXPECT_EQ(taken.punts[0].header[f::table_id_or_xconnect_id], 3U);
    EXPECT_THAT(send(port0, other), Punted(PUNT_CFM_OTHER, other));  // a routed interface has no levels

    // A bundle's go to the route processor, unless its card protects it.
    routed.set(l3_f::bundle_int, 1);
    EXPECT_THAT(send(port0, other), Punted(PUNT_CFM_OTHER_MBQ, other));
    const outcome bundled = send(port0, check);
    ASSERT_THAT(bundled, Punted(PUNT_CFM_CC_MBQ, check));
    EXPECT_EQ(bundled.punts[0].header[f::pkt_type], HVX_PKT_CFM_CCM);
    EXPECT_FALSE(bundled.punts[0].header[f::is_multicast]);

    send_mbq_checks_nowhere();
    EXPECT_THAT(send(port0, check), Dropped(drop_due_to_invalid_table_content));
    protect(*port0.port);
    const outcome offloaded = send(port0, check);
    ASSERT_THAT(offloaded, Punted(PUNT_CFM_CC_MBQ, check));
    EXPECT_EQ(offloaded.punts[0].header[f::pkt_type], HVX_PKT_ING_CFM_LAG);
    EXPECT_TRUE(offloaded.punts[0].header[f::is_multicast]);
    EXPECT_THAT(send(port0, other), Punted(PUNT_CFM_OTHER_MBQ, other));
}

// A check that leaves by a bundle is punted as from the member that its flow would take.
TEST_F(CfmBundle, NamesTheMemberThatAnEgressCheckWouldLeaveBy) {
    cp_bundle bundle = add_bundle(cp, 7, {port2.port, port3.port});
    const cp_xid out = add_circuit(cp, bundle);
    add_circuit(cp, port0);
    connect_to(port0, out.raw());
    bundle.interface.set(out_f::cfm_en_bit, 1).set(out_f::cfm_threshold_level, 5);

    std::set<u16> members;
    for (u8 n = 0; n < 16; ++n) {
        const frame_bytes check = cfm(3, CFM_OPCODE_CCM, {}, {2, 0, 0, 0, 0, n});  // from another source
        const outcome result = send(port0, check);
        ASSERT_THAT(result, Punted(PUNT_CFM_CC_MBQ, check));
        members.insert(u16(result.punts[0].header[f::np_port]));
    }
    EXPECT_THAT(members, ElementsAre(port2.port->index, port3.port->index));

    send_mbq_checks_nowhere();
    protect(*port3.port);
    std::set<u16> offloaded;
    for (u8 n = 0; n < 16; ++n) {
        const frame_bytes check = cfm(3, CFM_OPCODE_CCM, {}, {2, 0, 0, 0, 0, n});
        const outcome result = send(port0, check);
        if (result.punts.empty()) continue;
        EXPECT_EQ(result.punts[0].header[f::pkt_type], HVX_PKT_EGR_CFM_LAG);
        offloaded.insert(u16(result.punts[0].header[f::np_port]));
    }
    EXPECT_THAT(offloaded, ElementsAre(port3.port->index));
}

// A MIP that learns sends a check at its level on, and the control plane a copy of it as it arrived.
TEST_F(CfmBundle, AMipThatLearnsPassesAChecksCopyUp) {
    cross_connect(cp, port0, port1);
    const frame_bytes check = cfm(5, CFM_OPCODE_CCM);
    const auto passed_and_copied = [&](const outcome& result) {
        EXPECT_THAT(result.sent, ElementsAre(sent_frame{port1, check}));
        ASSERT_THAT(result.punts, SizeIs(1));
        EXPECT_EQ(result.punts[0].reason(), PUNT_CFM_CC);
        EXPECT_EQ(result.punts[0].packet, check);
    };
    const struct {
        const char* end;
        std::function<void(bool)> learn;
    } ends[] = {
        {"ingress",
         [&](bool on) {
             port0.set(in_f::cfm_en_bit, 1).set(in_f::cfm_threshold_level, 5).set(in_f::cfm_mip_bit, 1);
             port0.set(in_f::cfm_mip_ccm_learn, on);
         }},
        {"egress",
         [&](bool on) {
             port1.set(out_f::cfm_en_bit, 1).set(out_f::cfm_threshold_level, 5).set(out_f::cfm_mip_bit, 1);
             port1.set(out_f::cfm_mip_ccm_learn, on);
         }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.end);
        end.learn(false);
        EXPECT_THAT(send(port0, check), Sent(port1, check));
        end.learn(true);
        passed_and_copied(send(port0, check));
        end.learn(false);
        port0.set(in_f::cfm_en_bit, 0);
        port1.set(out_f::cfm_en_bit, 0);
    }
}

}  // namespace
}  // namespace fwd
