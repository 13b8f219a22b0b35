// Why a packet was dropped or punted, as an operator finds it: under its reason and node in "show errors",
// and at the end of the packet's trace.
#include "base/text.h"
#include "host/node.h"
#include "support/router.h"
#include "wire/ip.h"

namespace fwd {
namespace {

using enum counter;

class Reasons : public Router {
protected:
    Reasons() { cp.route("10.1.0.0/16", cp.path(port1, neighbour)); }

    // The lines of "show errors" for the ingress stage's reasons, and the last line of the packet's trace.
    std::pair<std::vector<std::string>, std::string> traced(const frame_bytes& frame) {
        // Both clears come first so that counts and traces of an earlier call cannot mix with this
        // one, and the trace must be armed before the packet is sent.
        run("clear errors");
        run("clear trace");
        run("trace add dpdk-input 1");
        send(port0, frame);
        std::vector<std::string> reasons;
        // Kept in a local because lines_of returns views into it; the reasons are copied out as
        // strings since this text dies on return.
        const std::string errors = run("show errors");
        for (const std::string_view row : lines_of(errors))
            if (row.find(" vek-ingress ") != row.npos && !row.ends_with("packets received") &&
                !row.ends_with("vek-ingress drop"))
                reasons.emplace_back(row);
        const std::string shown = run("show trace");
        const std::vector<std::string_view> trace = lines_of(shown);
        return {reasons, trace.empty() ? "" : std::string(trace.back())};
    }

    // The views point into the caller's text, which must outlive them. Empty lines are skipped,
    // and a last line without a newline ends at the text's size: "a\n\nb" gives "a" and "b".
    static std::vector<std::string_view> lines_of(std::string_view text) {
        std::vector<std::string_view> lines;
        for (size_t start = 0, end; start < text.size(); start = end + 1) {
            end = std::min(text.find('\n', start), text.size());
            if (end > start) lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }
};

frame_bytes with_byte(frame_bytes packet, size_t at, u8 value) {
    packet[at] = value;
    return packet;
}

// Makes the header checksum valid again after an edit, so that a later check is the one to refuse
// the packet. The packet must begin with its IPv4 header.
frame_bytes resummed(frame_bytes packet) {
    auto& ip = header_at<ipv4_hdr_st>(packet.data());
    // The sum covers the checksum field itself, which must therefore be zero while it is computed.
    ip.checksum.set(0);
    ip.checksum.set(internet_checksum(bytes_of(ip)));
    return packet;
}

TEST_F(Reasons, ShowEachDropAndPuntUnderItsReasonAndEndItsTrace) {
    cp.enable_punt(PUNT_TTL_EXCEEDED);
    const frame_bytes sound = ip_udp("10.0.0.2", "10.1.0.2");
    // Byte 10 is the first of the IPv4 checksum, and the XOR is sure to change it. 0x43 is version
    // 4 with a header of 3 words, 12 bytes, under the minimum of 20. The third frame is addressed
    // to port1 but sent into port0.
    const struct {
        frame_bytes frame;
        std::string reason;
    } cases[] = {
        {arriving(port0, with_byte(sound, 10, sound[10] ^ 0x55)), "IPv4 invalid checksum"},
        {arriving(port0, resummed(with_byte(sound, 0, 0x43))), "IPv4 invalid header length"},
        {arriving(port1, sound), "DMAC mismatch MY_MAC or MCAST_MAC for L3 intf"},
        {arriving(port0, ip_udp("127.0.0.1", "10.1.0.2")), "IPv4 invalid source and/or destination address"},
        {arriving(port0, ip_udp("10.0.0.2", "10.2.0.2")), "IPv4 ingress no match on prefix lookup"},
        {arriving(port0, ip_udp("10.0.0.2", "10.1.0.2", {.ttl = 1})), "TTL exceeded"},
    };
    for (const auto& [frame, reason] : cases) {
        const auto [lines, last] = traced(frame);
        // Exactly one reason row may appear. The third space before the reason is part of its
        // indent: two more than the single space that separates the columns.
        EXPECT_THAT(lines, ElementsAre(fmt::format("{:>16}  {:<32}   {}", 1, "vek-ingress", reason)))
            << reason;
        EXPECT_EQ(last, fmt::format("Reason: {} (vek-ingress)", reason));
    }
    // Holds because the TTL case is last in the table, as each traced call clears the counters
    // before it sends.
    EXPECT_EQ(node_errors("vek-ingress", "TTL exceeded"), 1);

    cp.enable_punt(PUNT_FOR_ICMP);  // a packet with no route is then answered, and still says why
    port0.set(uidb_ing_l3_st::ipv4_icmp_punt_bit, 1);
    const auto [lines, last] = traced(arriving(port0, ip_udp("10.0.0.2", "10.2.0.2")));
    EXPECT_THAT(run("show trace"), HasSubstr("no route to 10.2.0.2\n"));
    EXPECT_EQ(last, "Reason: ICMP generation needed (vek-ingress)");
}

// A reason says why the packets of a drop or punt were dropped or punted, and adds none of its own.
TEST_F(Reasons, StandUnderTheRowsThatCountTheirPackets) {
    cp.enable_punt(PUNT_TTL_EXCEEDED);
    send(port0, arriving(port0, ip_udp("10.0.0.2", "10.2.0.2")));
    send(port0, arriving(port0, ip_udp("10.0.0.2", "10.2.0.3")));
    send(port0, arriving(port0, ip_udp("10.0.0.2", "10.1.0.2", {.ttl = 1})));
    const std::string errors = run("show errors");
    const std::vector<std::string_view> rows = lines_of(errors);
    const auto row = [](u64 count, std::string_view node, std::string_view text) {
        return fmt::format("{:>16}  {:<32} {}", count, node, text);
    };
    // Three packets arrive: two miss the lookup and are dropped, one expires and is punted. So the
    // drop row reads 2, not 3, and the punt is counted at vek-tx. The matcher ignores order, which
    // the next checks look at.
    EXPECT_THAT(rows,
                testing::IsSupersetOf(
                    {row(3, "vek-ingress", "packets received"), row(2, "vek-ingress", "vek-ingress drop"),
                     row(2, "vek-ingress", "  IPv4 ingress no match on prefix lookup"),
                     row(1, "vek-ingress", "  TTL exceeded"), row(1, "vek-tx", "punt processing")}));
    const auto drop = std::ranges::find(rows, row(2, "vek-ingress", "vek-ingress drop"));
    // Stops the test here if the row is absent, since the next line reads past the iterator.
    ASSERT_NE(drop, rows.end());
    EXPECT_THAT(drop[1], HasSubstr("  IPv4 ingress no match"));
    EXPECT_EQ(rows.back(),
              "Indented, why a node dropped or punted packets: they are in a drop or punt row as well.");

    const auto counted = vlib_error_rows();
    EXPECT_THAT(counted, testing::Contains(AllOf(testing::Field(&vlib_error_row::text, "TTL exceeded"),
                                                 testing::Field(&vlib_error_row::reason, true))));
    // Once cleared, only the heading is left: no rows of zero and no closing note.
    run("clear errors");
    EXPECT_EQ(run("show errors"), fmt::format("{:>16}  {:<32} {}\n", "Count", "Node", "Reason"));
}

TEST_F(Reasons, CountAPuntThatItsPolicerDropsAsSuch) {
    // With this bit set the punt's policer drops the packet, so the expiry is reported under the
    // policer's own reason.
    cp.enable_punt(PUNT_TTL_EXCEEDED).set(punt_reason_entry_log_st::zero_policer, 1);
    const auto [lines, last] = traced(arriving(port0, ip_udp("10.0.0.2", "10.1.0.2", {.ttl = 1})));
    EXPECT_THAT(lines, ElementsAre(HasSubstr("Punt policer: TTL exceeded")));
    EXPECT_EQ(last, "Reason: Punt policer: TTL exceeded (vek-ingress)");
    EXPECT_EQ(node_errors("vek-ingress", "Punt policer: TTL exceeded"), 1);
    // The plain reason stays at zero: a punt dropped by its policer is counted once, not under
    // both.
    EXPECT_EQ(node_errors("vek-ingress", "TTL exceeded"), 0);

    run("clear errors");
    EXPECT_EQ(node_errors("vek-ingress", "Punt policer: TTL exceeded"), 0);
}

}  // namespace
}  // namespace fwd
