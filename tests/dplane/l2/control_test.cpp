// The control protocols of Layer 2, on a Layer 3 interface and on the two kinds of circuit.
#include "npu/statistics.h"
#include "support/router.h"

namespace fwd {
namespace {

using f = punt_hdr_f;
using ac = uidb_ing_l2_st;
using port_f = uidb_global_ingress_log_st;
using enum counter;

struct protocol {
    const char* destination;
    u16 type;
    const char* header = "";

    frame_bytes frame(const std::vector<test_tag>& tags = {}) const {
        return ethernet(parse_mac(destination), neighbour, type, from_hex(header) + frame_bytes(46), tags);
    }
};

// clang-format off
constexpr protocol
    arp      {"ff:ff:ff:ff:ff:ff", 0x0806, "0001"},
    pppoe    {"ff:ff:ff:ff:ff:ff", 0x8863, "1109"},
    lldp     {"01:80:c2:00:00:0e", 0x88cc},
    lacp     {"01:80:c2:00:00:02", 0x8809, "01"},
    efm      {"01:80:c2:00:00:02", 0x8809, "03"},
    synce    {"01:80:c2:00:00:02", 0x8809, "0a"},
    elmi     {"01:80:c2:00:00:07", 0x88ee},
    not_elmi {"01:80:c2:00:00:07", 0x88ef},
    ptp_sync {"01:80:c2:00:00:0e", 0x88f7, "00"},
    ptp_next {"01:1b:19:00:00:00", 0x88f7, "08"},
    mstp     {"01:80:c2:00:00:00", 46,     "424203"},
    mstp_pb  {"01:80:c2:00:00:08", 46,     "424203"},
    mvrp     {"01:80:c2:00:00:21", 0x88f5},
    pvst     {"01:00:0c:cc:cc:cd", 46,     "aaaa03 00000c 010b"},
    udld     {"01:00:0c:cc:cc:cc", 46,     "aaaa03 00000c 0111"},
    qxk      {"01:00:0c:cc:cc:cc", 46,     "aaaa03 00000c 2000"},
    sdp      {"01:00:0c:cc:cc:cc", 46,     "aaaa03 00000c 0137"},
    r_aps    {"01:19:a7:00:00:01", 0x8902},
    unknown  {"ff:ff:ff:ff:ff:ff", 0x1234};
// clang-format on

using expectation = testing::Matcher<const outcome&>;

// No check has taken it; where it goes from there is the circuit's business.
MATCHER(TakenAsData, "") {
    const auto by_a_check = {unexpected_lacp,
                             unexpected_udld,
                             efm_disabled,
                             elmi_disabled,
                             l2_ingress_on_l3_uidb_drop,
                             tagged_l3_packet_for_mstp_mvrp_lldp_udld_lacp,
                             ieee_pkt_dropped_due_to_intf_dot1q_filtering,
                             ieee_pkt_dropped_due_to_intf_dot1ad_filtering,
                             uidb_structs_are_not_in_sync};
    return arg.punts.empty() &&
           std::ranges::none_of(by_a_check, [&](counter why) { return arg.counted.contains(why); });
}

class L2Control : public Router {
protected:
    L2Control() {
        for (u32 reason = 0; reason < MAX_PUNT_REASON; ++reason) cp.enable_punt(hvx_punt_reason(reason));
    }

    void expect(const cp_interface& in, std::initializer_list<std::pair<protocol, expectation>> cases,
                const std::vector<test_tag>& tags = {}) {
        for (const auto& [what, expected] : cases)
            EXPECT_THAT(send(in, what.frame(tags)), expected) << what.destination << ' ' << what.header;
    }

    cp_interface& bridged(cp_interface& circuit) { return circuit.set(ac::bd_lkup_bit, 1); }
    cp_interface& cross_connected(cp_interface& circuit) { return circuit.set(ac::bd_lkup_bit, 0); }
};

TEST_F(L2Control, PuntsArpWithItsInterfaceAndPort) {
    const cp_interface& vlan = cp.add_vlan(port0, 100);
    const frame_bytes request = arp.frame({{100}});
    const outcome result = send(vlan, request);
    ASSERT_THAT(result, Punted(PUNT_ARP, request));
    const punt_hdr_st& header = result.punts[0].header;
    EXPECT_EQ(header[f::input_if_handle], vlan.handle);
    EXPECT_EQ(header[f::port_if_handle], port0.handle);
    EXPECT_EQ(header[f::pkt_type], HVX_PKT_L2);
    EXPECT_EQ(counted(vlan.ingress_counters + STATS_IF_LAYER2_BCAST_INPUT_CNT).bytes,
              request.size());  // as a broadcast

    const frame_bytes reply = arriving(port0, frame_bytes(46, 1), {.type = ETHERTYPE_ARP});
    EXPECT_THAT(send(port0, reply), Punted(PUNT_ARP, reply));
}

TEST_F(L2Control, ALayer3InterfaceTakesWhatItsPortRuns) {
    expect(port0, {{pppoe, Punted(PUNT_PPPOE)},
                   {lldp, Punted(PUNT_LLDP, lldp.frame())},
                   {synce, Punted(PUNT_SYNCE)},
                   {mstp, Punted(PUNT_MSTP)},
                   {mstp_pb, Punted(PUNT_MSTP_PB)},
                   {mvrp, Punted(PUNT_MVRP_DOT1D)},
                   {qxk, Punted(PUNT_QXK)},
                   {lacp, Dropped(unexpected_lacp)},
                   {udld, Dropped(unexpected_udld)},
                   {efm, Dropped(efm_disabled)},
                   {elmi, Dropped(elmi_disabled)},
                   {sdp, Dropped(satellite_discovery_discard)},
                   {not_elmi, Dropped(elmi_invalid_ethertype)},
                   {pvst, Dropped(l2_ingress_on_l3_uidb_drop)},
                   {unknown, Dropped(l2_ingress_on_l3_uidb_drop)}});
    EXPECT_EQ(counted(port0.ingress_counters + STATS_IF_DROP_INPUT_CNT).packets,
              3);  // only the last three are charged

    port0.set(uidb_ing_l3_st::bundle_int, 1).set(uidb_ing_l3_st::satellite_IC, 1);
    port0.set(port_f::port_udld_enable, 1).set(port_f::port_efm_enable, 1).set(port_f::port_elmi_enable, 1);
    expect(port0, {{lacp, Punted(PUNT_BUNDLE_PROTO)},
                   {udld, Punted(PUNT_UDLD)},
                   {efm, Punted(PUNT_EFM)},
                   {elmi, Punted(PUNT_ELMI)},
                   {sdp, Punted(PUNT_SDP)},
                   {mstp, Punted(PUNT_MSTP_MBQ)}});

    port0.set(port_f::port_member_iclbundle, 1);
    expect(
        port0,
        {{lacp, Punted(PUNT_BUNDLE_PROTO_MBQ)}, {efm, Punted(PUNT_EFM_MBQ)}, {lldp, Punted(PUNT_LLDP_MBQ)}});
}

TEST_F(L2Control, ALayer3InterfaceRefusesThemTagged) {
    const expectation refused = Dropped(tagged_l3_packet_for_mstp_mvrp_lldp_udld_lacp);
    expect(cp.add_vlan(port0, 100),
           {{lldp, refused},
            {lacp, refused},
            {synce, refused},
            {udld, refused},
            {mstp, refused},
            {mvrp, refused},
            {qxk, Punted(PUNT_QXK)}},
           {{100}});
}

TEST_F(L2Control, PuntsPppFromItsProtocolFieldAndMarksPtpEvents) {
    const frame_bytes lcp = from_hex("c021") + counting_bytes(40);
    const cp_interface& subscriber = cp.add_vlan(port0, {100, 200, true});
    const frame_bytes frame =
        arriving(subscriber, from_hex("1100 0007 002a") + lcp,
                 {.tags = {{100, ETHERTYPE_DOT1AD}, {200}}, .type = ETHERTYPE_PPPOE_SESSION});
    EXPECT_THAT(send(subscriber, frame), Punted(PUNT_PPP, lcp));

    EXPECT_THAT(send(port0, ptp_sync.frame()).punts.at(0).feature_header, SizeIs(16));
    EXPECT_THAT(send(port0, ptp_next.frame()).punts.at(0).feature_header, IsEmpty());
}

TEST_F(L2Control, ACircuitCarriesWhatItDoesNotRun) {
    const expectation data = TakenAsData();
    expect(cross_connected(port0), {{lldp, data},
                                    {lacp, data},
                                    {efm, data},
                                    {elmi, data},
                                    {mstp, data},
                                    {udld, data},
                                    {qxk, data},
                                    {pvst, data},
                                    {synce, Punted(PUNT_SYNCE)}});
    expect(bridged(port1),
           {{lacp, Dropped(unexpected_lacp)}, {elmi, Dropped(elmi_disabled)}, {mstp, data}, {mvrp, data}});

    port1.set(ac::punt_stp_1d, 1).set(ac::punt_mvrp, 1).set(ac::punt_pvst, 1).set(ac::punt_zev_main, 1);
    port1.set(ac::r_aps_chan_enable, 1).set(port_f::port_lldp_enable, 1);
    expect(port1,
           {{mstp, Punted(PUNT_PVST)},
            {pvst, Punted(PUNT_PVST)},
            {mvrp, Punted(PUNT_MVRP_DOT1D)},
            {mstp_pb, data},
            {qxk, Punted(PUNT_QXK)},
            {lldp, Punted(PUNT_LLDP)},
            {r_aps, AllOf(Punted(PUNT_ERP_LC), Counted(ethernet_ring_protection_switching_protocol))}});
    expect(port1.set(ac::punt_stp_1d, 0), {{pvst, Dropped(l2_ingress_pvst_packet_untagged_drop)}});
}

TEST_F(L2Control, ACircuitFiltersTheReservedAddresses) {
    const expectation dot1q = Dropped(ieee_pkt_dropped_due_to_intf_dot1q_filtering),
                      dot1ad = Dropped(ieee_pkt_dropped_due_to_intf_dot1ad_filtering), data = TakenAsData();
    expect(bridged(port0).set(ac::filter_dot1q, 1),
           {{lldp, dot1q}, {mvrp, dot1q}, {udld, dot1q}, {mstp, dot1q}, {mstp_pb, dot1q}});
    expect(port0.set(ac::punt_stp_1d, 1), {{mstp, Punted(PUNT_MSTP)}});
    expect(cross_connected(port1).set(ac::filter_dot1ad, 1),
           {{lacp, dot1ad}, {mstp_pb, dot1ad}, {mstp, data}, {lldp, data}, {udld, data}});
}

TEST_F(L2Control, LinkOamBlocksAPortOrLoopsItBack) {
    const frame_bytes transit = udp(port0, "10.0.0.1", "10.1.0.2");
    port0.set(port_f::port_efm_enable, 1).set(port_f::port_efm_block_ingress, 1);
    EXPECT_THAT(send(port0, transit), Dropped(efm_blocked));
    EXPECT_THAT(send(port0, efm.frame()), Punted(PUNT_EFM));

    port0.set(port_f::port_efm_block_ingress, 0).set(port_f::port_efm_loopback, 1);
    EXPECT_THAT(send(port0, transit), Sent(port0, transit));
    EXPECT_THAT(send(port0, efm.frame()), Punted(PUNT_EFM));
}

}  // namespace
}  // namespace fwd
