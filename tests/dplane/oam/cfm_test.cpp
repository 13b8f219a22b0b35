// Ethernet OAM at a circuit: the levels that decide who a frame belongs to, and the offloaded continuity
// checks.
#include "dplane/oam/cfm.h"

#include "base/clock.h"
#include "controlplane/circuits.h"
#include "oam_router.h"
#include "tables/cfm/logical.h"

namespace fwd {
namespace {

using f = punt_hdr_f;
using in_f = uidb_ing_l2_st;
using out_f = uidb_egr_l2_st;
using key_f = hvx_cfm_hwo_rx_hash_key_st;
using session_f = hvx_cfm_hwo_rx_session_st;
using pdu_f = dot1ag_hdr_st;
using ccm_f = ccm_msg_st;

constexpr mac_addr_t alice{2, 0, 0, 0, 0, 1}, mallory{2, 0, 0, 0, 0, 6}, ccm_group{1, 0x80, 0xc2, 0, 0, 0x33};

// A PDU of the level and opcode, a continuity check's fields filled in. Its MEP is 0x500 as the offload keys
// it.
frame_bytes pdu(u8 level, u8 opcode, u8 interval = 4) {
    frame_bytes bytes = from_hex("00 00 00 46  00000001  0005") + counting_bytes(48) + frame_bytes(17);
    pdu_f::at(bytes.data())
        .set(pdu_f::md_level, level)
        .set(pdu_f::opcode, opcode)
        .set(pdu_f::ccm_interval, interval);
    return bytes;
}

class Cfm : public Oam {
protected:
    frame_bytes frame(const frame_bytes& body, const mac_addr_t& from = alice) const {
        return padded(ethernet(ccm_group, from, ETHERTYPE_CFM, body));
    }

    // An offloaded session of the peer alice on port0.
    u32 offload(u8 level) {
        const u32 pair = cp.allocate_counters();
        const auto session =
            cp.add<HVY_TID_CFM_HWO_RX>(session_f{}
                                           .set(session_f::entry_valid, 1)
                                           .set(session_f::punt_interval, 100)
                                           .set(session_f::rx_stats_lptr, hvx_lptr_t::of(pair)));
        cp.insert<HVY_TID_CFM_HWO_RX_HASH>(
            key_f{}
                .set(key_f::uidb_index, port0.uidb_index)
                .set(key_f::peer_mep_id, 0x500)
                .set(key_f::md_level, level),
            hvx_cfm_hwo_rx_hash_rslt_st{}.set(hvx_cfm_hwo_rx_hash_rslt_st::rx_sess_lptr, session.handle()));
        return pair;
    }

    std::pair<cp_xid, cp_xid> ends = cross_connect(cp, port0, port1);
};

TEST_F(Cfm, TakesAtEgressWhatIsAtOrBelowTheInterfacesLevel) {
    port1.set(out_f::cfm_en_bit, 1).set(out_f::cfm_threshold_level, 5);
    EXPECT_THAT(send(port0, frame(pdu(3, CFM_OPCODE_CCM))),
                Punted(PUNT_CFM_CC, frame(pdu(3, CFM_OPCODE_CCM))));
    EXPECT_THAT(send(port0, frame(pdu(5, 3))), Punted(PUNT_CFM_OTHER));
    EXPECT_THAT(send(port0, frame(pdu(6, CFM_OPCODE_CCM))), Sent(port1, frame(pdu(6, CFM_OPCODE_CCM))));

    // At a MIP's own level only a learned continuity check goes up, and that after it has gone on.
    port1.set(out_f::cfm_mip_bit, 1);
    EXPECT_THAT(send(port0, frame(pdu(5, CFM_OPCODE_CCM))), Sent(port1, frame(pdu(5, CFM_OPCODE_CCM))));
    port1.set(out_f::cfm_mip_ccm_learn, 1);
    const outcome learned = send(port0, frame(pdu(5, CFM_OPCODE_CCM)));
    EXPECT_THAT(learned.sent, SizeIs(1));
    EXPECT_THAT(learned.punts, SizeIs(1));
}

TEST_F(Cfm, PassesOnlyOamThroughACircuitThatIsNotBound) {
    ends.second.set(xid_log_f::unbound, 1);
    port1.set(out_f::cfm_en_bit, 1).set(out_f::cfm_threshold_level, 5);
    const frame_bytes lacp = padded(ethernet(ccm_group, alice, ETHERTYPE_SLOW_PROTOCOLS, from_hex("01")));
    EXPECT_THAT(send(port0, lacp), Dropped(l2_egress_dest_xid_unbound_drop));
    EXPECT_THAT(send(port0, frame(pdu(3, CFM_OPCODE_CCM))), Punted(PUNT_CFM_CC));
    // A cross-connect's own frames go no further either.
    EXPECT_THAT(send(port0, frame(pdu(6, CFM_OPCODE_CCM))), Dropped(l2_egress_dest_xid_unbound_drop));
}

TEST_F(Cfm, AbsorbsAnOffloadedPeersChecksUntilOneChanges) {
    port0.set(in_f::cfm_en_bit, 1).set(in_f::cfm_threshold_level, 5);
    const u32 pair = offload(3);
    const frame_bytes check = frame(pdu(3, CFM_OPCODE_CCM));
    const outcome first = send(port0, check);
    ASSERT_THAT(first, Punted(PUNT_CFM_CC, check));
    EXPECT_EQ(first.punts[0].header[f::pkt_type], HVX_PKT_CCM_HW_OFF);
    EXPECT_THAT(send(port0, check), Vanished());
    EXPECT_EQ(counted(pair), (cp_count{0, 2}));  // the first word alone counts

    frame_bytes flagged = pdu(3, CFM_OPCODE_CCM);
    pdu_f::at(flagged.data()).set(pdu_f::rdi, 1);
    EXPECT_THAT(send(port0, frame(flagged)), Punted(PUNT_CFM_CC));
    EXPECT_THAT(send(port0, frame(flagged)), Vanished());

    // Another source is not the peer: the check goes up as it is, and the session learns nothing.
    const outcome stranger = send(port0, frame(flagged, mallory));
    EXPECT_THAT(stranger,
                AllOf(Punted(PUNT_CFM_CC), Counted(rx_ccm_smac_does_not_match_previous_learned_smac)));
    EXPECT_EQ(stranger.punts.at(0).header[f::pkt_type], HVX_PKT_CFM_CCM);
    // A cut one touches no session, and is no miss of one: it goes up as the check it is.
    const frame_bytes cut = frame(frame_bytes(flagged.begin(), flagged.begin() + 40));
    const outcome cut_one = send(port0, cut);
    EXPECT_THAT(cut_one, AllOf(Punted(PUNT_CFM_CC, cut), Not(Counted(cfm_hw_rx_hash_mismatched))));
    EXPECT_EQ(cut_one.punts.at(0).header[f::pkt_type], HVX_PKT_CFM_CCM);
    EXPECT_THAT(send(port0, frame(flagged)), Vanished());
}

TEST_F(Cfm, PolicesTheFastChecksThatMissTheOffload) {
    port0.set(in_f::cfm_en_bit, 1).set(in_f::cfm_threshold_level, 5);
    // The policer has no rate until the control plane gives it one.
    EXPECT_THAT(send(port0, frame(pdu(3, CFM_OPCODE_CCM, 1))), Dropped(ccm_packet_policer));
    EXPECT_THAT(send(port0, frame(pdu(3, CFM_OPCODE_CCM, 4))), Punted(PUNT_CFM_CC));
}

TEST_F(Cfm, StampsAMeasurementAsItArrives) {
    port0.set(in_f::cfm_en_bit, 1).set(in_f::cfm_threshold_level, 5);
    const outcome delay = send(port0, frame(pdu(3, CFM_OPCODE_DMM)));
    ASSERT_THAT(delay, Punted(PUNT_CFM_OTHER));
    const auto& stamp = delay.punts[0].feature_header;
    ASSERT_THAT(stamp, SizeIs(16));
    EXPECT_EQ(load_be<u32>(&stamp[4]), wall_clock_ns() / 1'000'000'000);
    EXPECT_THAT(send(port0, frame(pdu(3, CFM_OPCODE_CCM))).punts.at(0).feature_header, IsEmpty());
}

TEST_F(Cfm, DecidesByLevelAndAddressAtIngress) {
    port0.set(in_f::cfm_en_bit, 1).set(in_f::cfm_threshold_level, 4);
    const frame_bytes high = frame(pdu(6, 3));
    EXPECT_THAT(send(port0, high), Sent(port1, high));
    EXPECT_THAT(send(port0, ethernet(ccm_group, alice, ETHERTYPE_CFM, from_hex("80"))),
                Dropped(l2_ingress_invalid_header_length_drop));
    // At a MIP's own level a unicast loopback passes, a multicast one is the MIP's.
    port0.set(in_f::cfm_mip_bit, 1);
    const frame_bytes unicast = padded(ethernet(mallory, alice, ETHERTYPE_CFM, pdu(4, 3)));
    EXPECT_THAT(send(port0, unicast), Sent(port1, unicast));
    EXPECT_THAT(send(port0, frame(pdu(4, 3))), Punted(PUNT_CFM_OTHER));
    // A tagged frame on a circuit that expects none is data.
    const frame_bytes tagged = padded(ethernet(ccm_group, alice, ETHERTYPE_CFM, pdu(1, 3), {{7}}));
    EXPECT_THAT(send(port0, tagged), Sent(port1, tagged));
}

TEST(CcmChecksum, CoversTheHeaderAndTheSenderAlone) {
    frame_bytes check = pdu(3, CFM_OPCODE_CCM);
    const u16 before = get_ccm_checksum(check.data());
    ccm_f& ccm = ccm_f::at(check.data());
    ccm.set(ccm_f::sequence, ccm[ccm_f::sequence] ^ 1);
    check[ccm_f::size + 2] ^= 1;  // the reserved bytes behind it
    EXPECT_EQ(get_ccm_checksum(check.data()), before);
    ccm.set(ccm_f::maid[10], ccm[ccm_f::maid[10]] ^ 1);
    EXPECT_NE(get_ccm_checksum(check.data()), before);
}

}  // namespace
}  // namespace fwd
