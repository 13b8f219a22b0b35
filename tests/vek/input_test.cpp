/*
 * Sends hand-built frames into a test router and checks how its input node sorts them. The
 * classifying tests share one path: a frame is sent with tracing armed for one packet, and the
 * pipeline number and header bytes are then parsed out of the text of the trace. Interface bits
 * and table entries have to be written before the frame that depends on them, as they decide the
 * result. The remaining tests compare command output, or read a node's error counter where a frame
 * leaves nothing else behind.
 */
#include <regex>

#include "base/text.h"
#include "support/router.h"
#include "tables/subscriber/logical.h"

namespace fwd {
namespace {

class Input : public Router {
protected:
    // What the ingress node was told about a frame.
    struct verdict {
        // Stays -1 when the trace has no matching line, so a frame that was never sorted cannot
        // pass for pipeline 0, which two of the cases below expect.
        int pipeline = -1;
        frame_bytes header;
        std::string trace;

        // The offset is the upper seven bits of byte 1, so it cannot exceed 127; a byte of 0x3c
        // gives 30.
        int l3_offset() const { return header.at(1) >> 1; }
        int frame_type() const { return header.at(6) >> 4; }
        u32 port() const { return header.at(7); }
        u32 uidb_index() const { return load_le<u16>(&header.at(8)); }
    };

    // Clears the old trace first because the search takes the first match, which must not belong
    // to an earlier frame.
    verdict classify(const cp_interface& in, const frame_bytes& frame) {
        run("clear trace");
        run("trace add dpdk-input 1");
        send(in, frame);
        const std::string trace = run("show trace");
        std::smatch found;
        if (!std::regex_search(trace, found, std::regex(R"(baf (\w+)  vector (\d+))")))
            return {.trace = trace};
        return {std::stoi(found[2]), from_hex(found[1].str()), trace};
    }

    static frame_bytes v4(const packet_options& options = {}) {
        return ip_udp("10.0.0.2", "10.1.0.2", options);
    }
    frame_bytes labels(const std::vector<test_label>& stack) {
        return arriving(port0, labelled(stack, v4()), {.type = ETHERTYPE_MPLS});
    }
};

TEST_F(Input, ChoosesThePipelineByWhatTheHeadersSay) {
    port0.set(uidb_ing_l3_st::mpls_en_bit, 1);
    const frame_bytes bad_checksum = with_bad_checksum(v4());
    // With 100 bytes of payload the frame is well above Ethernet's minimum size, so the missing
    // last byte leaves the packet shorter than its own length field says.
    frame_bytes cut = v4({.payload = counting_bytes(100)});
    cut.pop_back();

    // Several cases differ in one respect to show which finding wins: options alone give 3, but
    // options with a bad checksum give 6. The slow protocols frame carries ordinary IPv4 and gets
    // 0 for its destination MAC.
    const std::tuple<const char*, frame_bytes, int> cases[] = {
        {"plain IPv4", arriving(port0, v4()), 1},
        {"options", arriving(port0, v4({.router_alert = true})), 3},
        {"a fragment", arriving(port0, v4({.fragment = 0x2000})), 3},
        {"DHCP", ethernet(broadcast_mac, neighbour, ETHERTYPE_IPV4, ip_udp("0.0.0.0", "255.255.255.255")), 2},
        {"TTL 1", arriving(port0, v4({.ttl = 1})), 6},
        {"bad checksum", arriving(port0, bad_checksum), 6},
        {"options, bad checksum", arriving(port0, with_bad_checksum(v4({.router_alert = true}))), 6},
        {"cut short", arriving(port0, cut), 6},
        {"no header", arriving(port0, from_hex("45")), 6},
        {"from loopback", udp(port0, "127.0.0.1", "10.1.0.2"), 6},
        {"for another station", ethernet(neighbour, neighbour, ETHERTYPE_IPV4, v4()), 6},
        {"IPv6", arriving(port0, ip_tcp("2001:db8::1", "2001:db8::2")), 7},
        {"link-local", udp(port0, "fe80::1", "2001:db8::2"), 8},
        {"address detection", udp(port0, "::", "ff02::1:ff00:1"), 8},
        {"from nowhere", udp(port0, "::", "2001:db8::2"), 11},
        {"two labels", labels({{100}, {200}}), 12},
        {"one label", labels({{100}}), 13},
        {"five labels", labels({{100}, {101}, {102}, {103}, {104}}), 16},
        {"ARP", ethernet(broadcast_mac, neighbour, ETHERTYPE_ARP, counting_bytes(28)), 25},
        {"slow protocols", ethernet({0x01, 0x80, 0xc2, 0, 0, 2}, neighbour, ETHERTYPE_IPV4, v4()), 0},
        {"CFM", arriving(port0, counting_bytes(50), {.type = ETHERTYPE_CFM}), 0},
    };
    for (const auto& [name, frame, pipeline] : cases)
        EXPECT_EQ(classify(port0, frame).pipeline, pipeline) << name;
    EXPECT_EQ(node_errors("vek-input", "packets received"), std::size(cases));
}

TEST_F(Input, WalksTagsNoFurtherThanTheFrameAndTheOffsetAllow) {
    port0.set(uidb_ing_l2_st::status_bit, 1);
    const auto tagged = [&](size_t tags, u16 type, const frame_bytes& payload) {
        return classify(port0,
                        ethernet(neighbour, neighbour, type, payload, std::vector<test_tag>(tags, {5})));
    };
    // A type of 50 is too small for an EtherType and so reads as an 802.3 length: 8 bytes of
    // LLC/SNAP and 42 of payload. The layer 3 offset is then 14 + 2 * 4 + 8 = 30.
    const verdict snap = tagged(2, 50, from_hex("aaaa03 000000 0800") + counting_bytes(42));
    EXPECT_EQ(snap.l3_offset(), 30);
    EXPECT_EQ(snap.frame_type(), 1);
    EXPECT_EQ(snap.pipeline, 19);
    // The walk gives up after 26 of the 200 tags, at offset 118, which still fits the seven-bit
    // field.
    EXPECT_EQ(tagged(200, ETHERTYPE_VLAN, {}).l3_offset(), 14 + 26 * 4);
    // The innermost type announces a sixth tag but the payload is empty, so the offset rests after
    // the fifth, at 34.
    EXPECT_EQ(tagged(5, ETHERTYPE_VLAN, {}).l3_offset(), 14 + 5 * 4);
}

TEST_F(Input, GivesASessionsFramesToItsSubscriber) {
    cp_interface& subscriber = cp.add_unbound_interface();
    port1.set(uidb_ing_l3_st::pppoe_enabled, 1);
    using key_f = pppoe_sid_leaf_key_st;
    cp.insert<HVY_TID_PPOE>(key_f{}.set(key_f::parent_uidb_index, port1.uidb_index).set(key_f::pppoe_sid, 7),
                            pppoe_sid_leaf_st{}.set(pppoe_sid_leaf_st::sub_uidb, subscriber.uidb_index));
    const auto session = [&](const char* id) {
        // Six bytes of PPPoE header and two of PPP protocol (0x0021, IPv4) precede the packet,
        // hence the offset 14 + 6 + 2 = 22 for a known session.
        return arriving(port1, from_hex("1100") + from_hex(id) + from_hex("0030 0021") + v4(),
                        {.type = ETHERTYPE_PPPOE_SESSION});
    };

    const verdict known = classify(port1, session("0007"));
    EXPECT_EQ(known.uidb_index(), subscriber.uidb_index);
    EXPECT_EQ(known.port(), port1.port->index);
    EXPECT_EQ(known.l3_offset(), 22);

    // Session 8 has no leaf, so the frame stays with the port's own interface and its offset stops
    // at 14, before the PPPoE header.
    const verdict unknown = classify(port1, session("0008"));
    EXPECT_EQ(unknown.uidb_index(), port1.uidb_index);
    EXPECT_EQ(unknown.pipeline, 25);
    EXPECT_EQ(unknown.l3_offset(), 14);
}

TEST_F(Input, LooksUpTheSourceOnlyWhereTheReversePathIsChecked) {
    EXPECT_THAT(classify(port0, arriving(port0, v4())).trace,
                AllOf(HasSubstr("vek-plu-v4-fwd-ing"), Not(HasSubstr("vek-plu-v4-rev-ing"))));
    port0.set(uidb_ing_l3_st::ipv4_rpf_check_bit, 1);
    EXPECT_THAT(classify(port0, arriving(port0, v4())).trace,
                AllOf(HasSubstr("vek-plu-v4-fwd-ing"), HasSubstr("vek-plu-v4-rev-ing")));
}

TEST_F(Input, ShowsTheBitsOfEveryPipeline) {
    // Joins each indented "name:" line to the line above by removing the break and the label,
    // which leaves a pipeline's name and its two values on one line.
    const std::string shown = std::regex_replace(run("show dpa baf"), std::regex(R"(\n +\w+ ?:)"), "");
    EXPECT_EQ(shown, R"(IPv4 racetrack 000040030310fbf1 007050030390fff9
IPV4 bootp/dhcp 000000010300ef81 007000010380ef81
IPv4 Normal 000000010300eb81 007090010380eb81
IPV4 global feature 000080010300eb81 007090010380eb81
IPv4 satellite 000010010300eb81 007010010380eb81
IPv6 racetrack 000040010520c381 0070500105a0c3f9
IPv6 normal 000000010500c381 007090010580c381
IPv6 global feature 000080010500c381 007090010580c381
IPv6 satellite 000010010500c381 007010010580c381
MPLS racetrack 000040000940e111 0070500009c0e113
MPLS normal 0000000009008011 0070900009808013
MPLS global feature 0000800009008011 0070900009808013
MPLS satellite 0000100009008011 0070100009808013
VPWS racetrack 0000200001900000 0040300001b00000
VPWS normal 0000000000800000 0000100000a00000
VPWS satellite 0000100000800000 0000100000a00000
VPLS racetrack 0000200001b00000 0040300001b00002
VPLS normal 0000000000a00000 0040100000a00000
VPLS satellite 0000100000a00000 0040100000a00000
)");
    EXPECT_EQ(run_failing("show dpa uidb-config 1 -1"), "count must be positive");
    EXPECT_THAT(run_failing("show dpa uidb-config -1 2"), HasSubstr("out of range"));
    EXPECT_THAT(run("show dpa port-config"), HasSubstr(mac_text(port3.port->mac)));
}

TEST_F(BareRouter, DropsFramesOfAnInterfaceThatWasNeverWritten) {
    cp_port& port = wired_port(0);
    cp.set_admin_state(port, true);
    advance(1);
    // The frame is addressed to the port's own MAC, so a wrong destination cannot be the reason
    // for the drop.
    offer(port, ethernet(port.mac, neighbour, ETHERTYPE_IPV4, ip_udp("10.0.0.2", "10.1.0.2")));
    EXPECT_THAT(settle(), Vanished());
    EXPECT_EQ(node_errors("vek-input", "No config for input interface"), 1);
}

}  // namespace
}  // namespace fwd
