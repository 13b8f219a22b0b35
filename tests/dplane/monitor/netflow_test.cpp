/*
 * Checks the flow records that sampled packets produce: their contents, the hash beside them, the
 * reason they give for a packet's end, and how many get out. A test turns sampling on for an
 * interface, sends packets and receives the records among the punts of the outcome. record_of()
 * splits such a punt into the record and the packet bytes behind it, and the other helpers read
 * fields from that result. Tests that hold for both directions run on FlowsEitherWay, the rest on
 * Flows, which samples port0's input.
 */
#include <bit>
#include <set>

#include "base/text.h"
#include "monitored_router.h"
#include "npu/drop.h"
#include "npu/env.h"
#include "wire/flow_record.h"

namespace fwd {
namespace {

// The status word of a record.
constexpr u32 status_word(nfpkt_fwdg_status_e how, u8 reason = 0, nfpkt_type_e type = NF_TYPE_RAW_V4,
                          bool egress = false) {
    // bit_cast compiles only if the structure is exactly one 32-bit word, so a change to its size
    // is caught here.
    return std::bit_cast<u32>(
        nfpkt_cmn_hdr_status_st{.reason = reason, .fwdg_status = how, .type = type, .direction = egress});
}

template <class Base>
class Sampled : public Monitored<Base> {
protected:
    Sampled() {
        this->cp.enable_punt(PUNT_NETFLOW);
        this->cp.route("10.0.0.0/24", this->cp.path(this->port0, neighbour));
        this->cp.route("2001:db8::/64", this->cp.path(this->port0, neighbour));
    }

    // Expects exactly one punt, for the flow record. On return feature_header holds the whole
    // record, common header included, and packet holds only the sampled bytes.
    static cp_punt record_of(const outcome& result) {
        EXPECT_THAT(result.punts, ElementsAre(testing::Property(&cp_punt::reason, PUNT_NETFLOW)));
        // The expectation above does not leave the function, so this keeps front() from being
        // called on an empty list.
        if (result.punts.empty()) return {};

        // The punt header does not say where the record ends; the record does.
        cp_punt punt = result.punts.front();
        // The comma makes one statement of two: the failure is noted, then the punt is returned
        // unsplit.
        if (punt.packet.size() < sizeof(nfpkt_cmn_hdr_st)) return ADD_FAILURE() << "no record", punt;
        // The count is taken back from the end: with 128 payload bytes, the record is all that
        // stands before the last 128. A count of 0 puts the whole punt in the record.
        const auto payload = punt.packet.end() - common_header(punt.packet).payload_byte_count.value();
        // The record must be copied out before the erase, which moves the payload to the front and
        // invalidates the iterator.
        punt.feature_header.assign(punt.packet.begin(), payload);
        punt.packet.erase(punt.packet.begin(), payload);
        return punt;
    }
    static const nfpkt_cmn_hdr_st& common_header(const frame_bytes& record) {
        return header_at<nfpkt_cmn_hdr_st>(record.data());
    }
    template <class Data>
    static const Data& data_of(const frame_bytes& record) {
        // The reference points into the caller's bytes, so the record must be kept in a variable
        // while it is read.
        return header_at<Data>(record.data() + sizeof(nfpkt_cmn_hdr_st));
    }
    static u32 status_of(const outcome& result) {
        const cp_punt record = record_of(result);
        // record_of() returns empty or unsplit punts on failure; without this check the header
        // would be read past the end of the vector. The 0 only lets the test run on.
        if (record.feature_header.size() < sizeof(nfpkt_cmn_hdr_st)) return ADD_FAILURE() << "no record", 0;
        return common_header(record.feature_header).status.value();
    }
    // How the packet ended, and why.
    static std::pair<u32, u32> ending_of(const outcome& result) {
        // Leaves out type and direction, so that one expected value serves both address families
        // and both ways.
        const auto status = std::bit_cast<nfpkt_cmn_hdr_status_st>(status_of(result));
        return {status.fwdg_status, status.reason};
    }

    // The common header of a packet from port0 to port1.
    frame_bytes header(u32 status, size_t length, size_t payload) const {
        // The first of the three interface fields is the one where the packet was sampled: port1
        // for an egress status, port0 otherwise. The other two are the input and output whichever
        // way is sampled.
        const u32 in = this->port0.handle, out = this->port1.handle;
        return from_hex(fmt::format("{:08x} 00000000 {:08x} {:08x} {:08x} {:04x} {:04x}", status,
                                    std::bit_cast<nfpkt_cmn_hdr_status_st>(status).direction ? out : in, in,
                                    out, length, payload));
    }
};

using FlowsEitherWay = Sampled<EitherWay>;
FOR_EITHER_WAY(FlowsEitherWay);

TEST_P(FlowsEitherWay, RecordsARoutedPacket) {
    sample_flows(interface, way);
    // The 200 payload bytes alone exceed the 128 that an IPv6 record carries, so the cut is
    // visible.
    const auto big = flow.packet({.tos = 0x28, .payload = counting_bytes(200)});
    const outcome result = route(big);
    EXPECT_THAT(result.sent, ElementsAre(routed(big)));

    const cp_punt record = record_of(result);
    const auto forwarded = [&](nfpkt_type_e type) {
        return status_word(NF_FWD_STATUS_FORWARD, 0, type, !inbound);
    };
    if (flow.v6) {
        EXPECT_EQ(record.feature_header, header(forwarded(NF_TYPE_RAW_V6), big.size(), 128) +
                                             from_hex("00000000 00000000 00000000 00000000 30 40 0000"));
        // An inbound record shows the packet as received, an outbound one as it looks after the
        // hop. The IPv4 record below carries no packet bytes at all, and its payload length is 0.
        EXPECT_EQ(record.packet, front(inbound ? big : hop(big), 128));
    } else {
        EXPECT_EQ(record.feature_header, header(forwarded(NF_TYPE_RAW_V4), big.size(), 0) +
                                             from_hex("0a000002 0a010002 03e8 07d0 00000000 00000000 00000000"
                                                      "10 18 11 28 00000000 00000000"));
        EXPECT_THAT(record.packet, IsEmpty());
    }
}

// The punt header of a record carries its packet's flow hash, also where the stage ran the frame's other
// packets before it: one frame of three flows, routed or switched by label, and then both by a next-hop
// index, comes to each record's header as each packet alone does.
TEST_P(FlowsEitherWay, GivesEachRecordItsOwnPacketsHash) {
    sample_flows(interface, way);
    // Run twice, before and after the route and the label are moved to a next-hop index, with the
    // same traffic each time.
    const auto each_its_own = [&] {
        for (const bool labelled : {false, true}) {
            SCOPED_TRACE(labelled ? "switched by label" : "routed");
            std::vector<frame_bytes> frame;
            // A multiset ignores the order in which the records come but still notices a hash that
            // appears twice.
            std::multiset<u32> alone;
            for (const char* const host : {"2", "3", "4"}) {
                const frame_bytes ip =
                    ip_udp(either("10.0.0.", "2001:db8::") + std::string(host), flow.destination);
                frame.push_back(labelled ? under({{100}}, ip) : arriving(port0, ip));
                alone.insert(record_of(send(port0, frame.back())).header[punt_hdr_f::raw_hash]);
            }
            // If two flows shared a hash, a record carrying its neighbour's hash would pass
            // unnoticed. The assertion leaves only the lambda, not the test.
            ASSERT_EQ(std::set(alone.begin(), alone.end()).size(), 3U) << "the flows must hash apart";
            std::multiset<u32> together;
            for (const cp_punt& punt : send(port0, frame).punts)
                together.insert(punt.header[punt_hdr_f::raw_hash]);
            EXPECT_EQ(together, alone);
        }
    };
    each_its_own();

    SCOPED_TRACE("by next-hop index");
    // The route and label 100 are both pointed at this one entry, number 9, which leads to the
    // same neighbour on port1 as before.
    cp.write<HVY_TID_NHINDEX>(9, nhindex_st{}
                                     .set(nhindex_st::adj_complete, 1)
                                     .set(nhindex_st::uidb_index, port1.uidb_index)
                                     .set(nhindex_st::l3_mtu, 1500)
                                     .set(nhindex_st::dest_mac, neighbour));
    const auto indexed = [](nrldi_entry_st hop) {
        return hop.set(nrldi_entry_st::nh_id_valid, 1).set(nrldi_entry_st::nhindex, 9);
    };
    cp.route(flow.network, cp.leaf_over({indexed(out.load_entry())}));
    // Replaces the binding of label 100 that the Monitored constructor made.
    bind_label(cp, 100, switching_leaf(cp, {indexed(labelled_hop(cp, out, 100, {200}))}));
    each_its_own();
}

// Forwarding and the mirror each take a copy, and the flow record, the last of the work, the packet.
TEST_P(FlowsEitherWay, RecordsAMirroredPacket) {
    const cp_xid analyser = add_circuit(cp, port3);
    mirror(cp, interface, way, analyser);
    sample_flows(interface, way);
    const outcome result = route(packet);
    EXPECT_THAT(result.sent, SizeIs(2));
    // The two frames are looked up by port, so the order in which they leave does not matter.
    EXPECT_THAT(result.sent_on(port1), ElementsAre(routed(packet).bytes));
    EXPECT_THAT(result.sent_on(port3), SizeIs(1));
    EXPECT_EQ(ending_of(result), std::pair(u32{NF_FWD_STATUS_FORWARD}, 0U));
}

TEST_P(FlowsEitherWay, RecordsADeny) {
    const auto tcam = either(TCAM_ID_IPV4_ACL, TCAM_ID_IPV6_ACL);
    // A match without conditions denies every packet of the family that the table serves.
    cp.write_tcam(tcam, 7, {tcam_match().then(acl_deny(cp))});
    apply_acl(interface, way, tcam, 7);
    sample_flows(interface, way);
    const outcome result = route(packet);
    EXPECT_THAT(result.sent, IsEmpty());
    // Nothing was sent, yet there is a record, and it names the access list as the reason.
    EXPECT_EQ(ending_of(result), std::pair(u32{NF_FWD_STATUS_DROP}, u32{NF_DROP_REASON_ACL_DROP}));
}

TEST_P(FlowsEitherWay, RecordsALabelledPacket) {
    sample_flows(interface, way);
    const outcome result = send(port0, under({{100}}, packet));
    EXPECT_THAT(result.sent, ElementsAre(switched(packet)));

    const cp_punt record = record_of(result);
    const frame_bytes labels = from_hex(inbound ? "00064140 00064140" : "0006413f 000c813f");
    // The length counts the 4-byte label and the payload length does not. The payload is the
    // complete packet under the label.
    EXPECT_EQ(record.feature_header, header(status_word(NF_FWD_STATUS_FORWARD, 0, NF_TYPE_MPLS, !inbound),
                                            4 + packet.size(), packet.size()) +
                                         front(labels, 28) + from_hex("10000000"));
    EXPECT_EQ(record.packet, packet);
}

// A switched label is in no VRF: its record says so whatever VRF the packet before it left behind.
TEST_P(FlowsEitherWay, PutsALabelledPacketInNoVrf) {
    sample_flows(interface, way);
    // Every worker gets the value 7, so a leftover would show as 7 in the header whichever worker
    // takes the packet.
    for (const env_t env : worker_envs()) env->vrf_id = 7;
    const outcome result = send(port0, under({{100}}, packet));
    const cp_punt record = record_of(result);
    EXPECT_EQ(record.header[punt_hdr_f::table_id_or_xconnect_id], 0U);
}

using Flows = Sampled<ClassifyingRouter>;

TEST_F(Flows, ReadsTheUpperLayerOnlyWhereThereIsOne) {
    sample_flows(port0, direction::in);
    // The flags 0xd2 come back as 0x12, without the top two bits. 0x2000 is the more-fragments
    // flag at offset 0, so the ports are present though the flags are recorded as 0. With the
    // router alert option the TCP header starts later, and its ports must still be found.
    const struct {
        packet_options options;
        u16 src_port, dst_port;
        u8 tcp_flags;
        bool fragment, ip_options;
    } cases[] = {
        {{.tcp_flags = 0xd2}, 1000, 2000, 0x12, false, false},
        {{.fragment = 0x2000}, 1000, 2000, 0, true, false},
        {{.fragment = 5}, 0, 0, 0, true, false},  // a later fragment has no ports
        {{.src_port = 80, .router_alert = true}, 80, 2000, 0x10, false, true},
    };
    for (const auto& each : cases) {
        const auto record =
            record_of(route(ip_tcp(flow.source, flow.destination, each.options))).feature_header;
        // Asserts the exact size before data_of() reads the structure, since that checks nothing
        // itself.
        ASSERT_THAT(record, SizeIs(sizeof(nfpkt_cmn_hdr_st) + sizeof(nfpkt_data_ipv4_st)));
        const auto& data = data_of<nfpkt_data_ipv4_st>(record);
        EXPECT_EQ(std::tuple(data.src_port.value(), data.dst_port.value(), u8(data.tcp_flags),
                             bool(data.ip_frag), bool(data.ip_opt)),
                  std::tuple(each.src_port, each.dst_port, each.tcp_flags, each.fragment, each.ip_options));
    }
}

TEST_F(Flows, SaysWhyAPacketEnded) {
    sample_flows(port0, direction::in);
    EXPECT_EQ(status_of(route(with_bad_checksum(packet))),
              status_word(NF_FWD_STATUS_DROP, NF_DROP_REASON_BAD_HDR_CKSUM));
    // The router has no route for 10.9.0.2.
    EXPECT_EQ(status_of(route(ip_udp(flow.source, "10.9.0.2"))),
              status_word(NF_FWD_STATUS_DROP, NF_DROP_REASON_UNROUTABLE));
    // The label arrives with TTL 0, and the status names the type as MPLS although an IPv4 packet
    // lies underneath.
    EXPECT_EQ(status_of(send(port0, under({{100, 0}}, packet))),
              status_word(NF_FWD_STATUS_DROP, NF_DROP_REASON_BAD_TTL, NF_TYPE_MPLS));

    // A mirror's copy that is lost is not the packet.
    port0.set(uidb_ing_l3_st::span_en_bit, 1);
    // The bit is set without a mirror() call, so there is nowhere to copy to; the status must
    // still be that of the forwarded packet.
    EXPECT_EQ(status_of(route(packet)), status_word(NF_FWD_STATUS_FORWARD));
}

TEST_F(Flows, ShowsWhatLayUnderTheLabelsAsItCame) {
    sample_flows(port0, direction::in);
    // Label 500 leads into VRF 0, so the packet goes out routed, with its TTL lowered, while the
    // record keeps it as received.
    const outcome popped = send(port0, under({{500}}, packet));
    EXPECT_THAT(popped.sent, ElementsAre(routed(packet)));
    EXPECT_EQ(record_of(popped).packet, packet);

    // Both depths exceed the six labels a record holds, and the packet must still be found beneath
    // the whole stack.
    for (const size_t depth : {12, 16}) {
        const cp_punt record = record_of(send(port0, under(std::vector<test_label>(depth, {100}), packet)));
        ASSERT_THAT(record.feature_header, SizeIs(sizeof(nfpkt_cmn_hdr_st) + sizeof(nfpkt_data_mpls_st)));
        EXPECT_EQ(data_of<nfpkt_data_mpls_st>(record.feature_header).num_labels, 6);  // all that it holds
        EXPECT_EQ(record.packet, packet);
    }
}

// Forwarding is checked in both rounds: all 2000 frames leave, however many records are made or
// refused.
TEST_F(Flows, TakesItsShareAndNoMoreThanThePolicerAllows) {
    const std::vector frames(2000, arriving(port0, packet));
    sample_flows(port0, direction::in, 16);
    EXPECT_THAT(send(port0, frames).sent, SizeIs(frames.size()));
    // One in 16 of 2000 is 125. The wide margin allows for a share that is met only roughly.
    EXPECT_NEAR(counted(counter::snf_packet_sampled_ingress), 125, 50);

    sample_flows(port0, direction::in);
    EXPECT_THAT(send(port0, frames).sent, SizeIs(frames.size()));
    // Sampled packets less those the policer refused are the records that got through.
    EXPECT_NEAR(counted(counter::snf_packet_sampled_ingress) -
                    counted(punt_counter(PUNT_NETFLOW, punt_event::policed)),
                1250, 1);
}

}  // namespace
}  // namespace fwd
