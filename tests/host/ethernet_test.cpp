/*
 * Checks which interface a frame is given to by its VLAN tags, and how long its Layer 2 header is
 * taken to be. SetUp installs a callback that writes both down as text, such as "10 18", for each
 * packet that crosses. The tests add sub-interfaces under names of their own, send tagged frames
 * and compare the texts. A frame that is dropped never reaches the callback, which is how a drop
 * is recognised.
 */
#include "host/ethernet.h"

#include <algorithm>
#include <map>
#include <ranges>

#include "host/interface.h"
#include "host_fixture.h"

namespace fwd {
namespace {

constexpr u16 Q = 0x8100, AD = 0x88a8, IP = 0x0800, ARP = 0x0806;

class Ethernet : public Host {
protected:
    void SetUp() override {
        on_crossing = [this](auto&, vlib_buffer_t& buffer) {
            // The length is 14 bytes for an untagged frame and 4 more for each tag that was
            // recognised, so the text shows how many tags were read.
            arrival = fmt::format("{} {}", names[buffer.sw_if_index[RX]], buffer.l2_len);
            arrivals.push_back(arrival);
        };
        start();
    }

    u32 add(const std::string& name, const sub_interface_match& match, u32 port = LEFT) {
        u32 index = 0;
        EXPECT_EQ(vnet_create_sw_interface(port, 0, match, index), std::nullopt) << name;
        // The callback looks names up by interface index, so an index that is reused after a
        // deletion takes its new name here.
        names[index] = name;
        return index;
    }

    // The interface and the Layer 2 length with which such a frame reaches the plug-in.
    std::string arrives(const std::vector<u16>& words) { return arrives_as(make_frame(words)); }
    std::string arrives_as(const frame_bytes& sent) {
        // Stays in place unless the callback overwrites it while cross runs.
        arrival = "dropped";
        for (const frame_bytes& frame : cross(sent))  // a short one padded
            EXPECT_TRUE(frame.size() >= sent.size() && std::equal(sent.begin(), sent.end(), frame.begin()));
        return arrival;
    }

    // Each frame in the same turn; where one is dropped, nothing.
    std::vector<std::string> arrive_together(const std::vector<frame_bytes>& frames) {
        // Earlier calls of arrives add to the same list, so it has to start empty.
        arrivals.clear();
        for (const frame_bytes& frame : frames) EXPECT_TRUE(left->send(frame));
        host_run_once();
        EXPECT_EQ(right->receive_all().size(), arrivals.size());
        return arrivals;
    }

    // Adds sub-interfaces whose matches overlap on purpose, so that a frame often fits several and
    // the result shows which comes first.
    void add_every_kind() {
        add("10", {.num_tags = 1, .outer_vlan_id = 10});
        add("11-exact", {.num_tags = 1, .outer_vlan_id = 11, .exact_match = true});
        add("10.20", {.num_tags = 2, .outer_vlan_id = 10, .inner_vlan_id = 20});
        add("10.21-exact", {.num_tags = 2, .outer_vlan_id = 10, .inner_vlan_id = 21, .exact_match = true});
        add("12.any", {.num_tags = 2, .outer_vlan_id = 12, .inner_vlan_id_any = true});
        add("12.range", {.num_tags = 2, .outer_vlan_id = 12, .tag_ranges = {{5, 6}}});
        add("ranges", {.num_tags = 1, .tag_ranges = {{100, 110}, {4095, 4095}}});
        add("ad-10", {.num_tags = 1, .outer_vlan_id = 10, .dot1ad = true});
        add("ad-any", {.num_tags = 1, .dot1ad = true, .outer_vlan_id_any = true});
        add("ad-any.any",
            {.num_tags = 2, .dot1ad = true, .outer_vlan_id_any = true, .inner_vlan_id_any = true});
        add("untagged", {.num_tags = 0});
        add("default", {.default_sub = true});
    }

    std::map<u32, std::string> names{{LEFT, "main"}};
    std::string arrival;
    std::vector<std::string> arrivals;
};

TEST_F(Ethernet, GivesAFrameToTheFirstMatch) {
    add_every_kind();
    // The id is the low 12 bits of a tag, so 0xe00a is id 10. With tags 10, 21 and 1,
    // "10.21-exact" refuses the third tag and the frame falls back to "10", still with 22 bytes.
    // Four tags also give 22, as no more than two are counted. An inner 0x88a8 behind 0x8100 does
    // not count as a tag, hence "10 18".
    const std::pair<std::vector<u16>, std::string> cases[] = {
        {{IP}, "untagged 14"},
        {{ARP}, "untagged 14"},
        {{Q, 0xe00a, IP}, "10 18"},
        {{0x9100, 10, IP}, "10 18"},
        {{Q, 10, Q, 99, IP}, "10 22"},
        {{Q, 10, AD, 20, IP}, "10 18"},
        {{Q, 10, Q, 20, IP}, "10.20 22"},
        {{Q, 10, Q, 20, Q, 1, Q, 2, IP}, "10.20 22"},
        {{Q, 10, Q, 21, IP}, "10.21-exact 22"},
        {{Q, 10, Q, 21, Q, 1, IP}, "10 22"},
        {{Q, 11, IP}, "11-exact 18"},
        {{Q, 11, Q, 1, IP}, "default 22"},
        {{Q, 12, IP}, "default 18"},
        {{Q, 12, Q, 6, IP}, "12.range 22"},
        {{Q, 12, Q, 7, IP}, "12.any 22"},
        {{Q, 110, IP}, "ranges 18"},
        {{Q, 111, IP}, "default 18"},
        {{Q, 4095, IP}, "ranges 18"},
        {{AD, 10, IP}, "ad-10 18"},
        {{AD, 11, IP}, "ad-any 18"},
        {{AD, 10, Q, 20, IP}, "ad-any.any 22"},
    };
    for (const auto& [words, expected] : cases)
        EXPECT_EQ(arrives(words), expected) << testing::PrintToString(words);
    EXPECT_THAT(run("show interfaces"), HasSubstr(": dot1q 12 inner 5-6\n"));
}

// In one turn, after frames with the same tags and with others, and cut short of the tags that a frame
// may have, each frame takes the interface that it takes alone.
TEST_F(Ethernet, MatchesEachFrameOfATurnAsAlone) {
    add_every_kind();
    const std::vector<u16> words[] = {
        {Q, 10, IP},         {Q, 10, Q, 20, IP}, {Q, 10, Q, 21, IP},  {Q, 10, Q, 21, Q, 1, IP},
        {Q, 10, AD, 20, IP}, {AD, 10, IP},       {AD, 10, Q, 20, IP}, {Q, 12, Q, 6, IP}};
    std::vector<frame_bytes> frames;
    std::vector<std::string> alone;
    // Sends the frame by itself at once and keeps it for the common turn, so both lists grow in
    // the same order.
    const auto add_frame = [&](const frame_bytes& frame) {
        frames.push_back(frame);
        alone.push_back(arrives_as(frame));
    };
    for (const std::vector<u16>& tags : words)
        for (const size_t length : {64, 26, 25, 20})
            for (int twice = 0; twice < 2; ++twice) {
                frame_bytes frame = make_frame(tags);
                frame.resize(length);
                add_frame(frame);
            }
    // The reverse order gives each set of tags other neighbours than before.
    for (const std::vector<u16>& tags : std::views::reverse(words)) add_frame(make_frame(tags));
    // arrive_together reports nothing for a dropped frame, so the drops are taken out here to make
    // the lists comparable.
    std::erase(alone, "dropped");
    EXPECT_EQ(arrive_together(frames), alone);
}

// The frames of one turn come from both ports; the same tags on the other port are another interface's.
TEST_F(Ethernet, MatchesTheSameTagsOfEachPortAsItsOwn) {
    add("left 100", {.num_tags = 1, .outer_vlan_id = 100});
    add("right 100", {.num_tags = 1, .outer_vlan_id = 100}, RIGHT);
    // Names the right port itself, so a frame that missed its sub-interface would show up as
    // "right".
    names[RIGHT] = "right";
    arrivals.clear();
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(left->send(make_frame({Q, 100, IP})));
        EXPECT_TRUE(right->send(make_frame({Q, 100, IP})));
    }
    host_run_once();
    // Frames leave by the opposite port, so both have to be emptied to find all six.
    EXPECT_EQ(left->receive_all().size() + right->receive_all().size(), 6U);
    // Which port's frames come first in a turn is not what is tested.
    std::ranges::sort(arrivals);
    EXPECT_THAT(arrivals, ElementsAre("left 100 18", "left 100 18", "left 100 18", "right 100 18",
                                      "right 100 18", "right 100 18"));
}

TEST_F(Ethernet, LetsTheMainInterfaceTakeTagsOnlyAsItIsTold) {
    EXPECT_EQ(arrives({IP}), "main 14");
    EXPECT_EQ(arrives({Q, 0, IP}), "dropped");
    ethernet_configure_vlan0(LEFT, true);
    // 0x6000 carries a priority but id 0, so it counts as a priority tag and not as a VLAN.
    EXPECT_EQ(arrives({Q, 0x6000, IP}), "main 18");
    EXPECT_EQ(arrives({Q, 5, IP}), "dropped");
    // The two drops are id 0 before it was allowed and id 5 after.
    EXPECT_EQ(vlib_error_count("ethernet-input", "no interface for these tags"), 2);

    // In this mode the main interface takes frames with any tags, here two of them, which make 22
    // bytes.
    ethernet_sw_interface_set_l2_mode(LEFT, true);
    EXPECT_EQ(arrives({AD, 5, Q, 6, IP}), "main 22");
    // The outer id is left at 0, so this sub-interface matches id 0 exactly and goes before the
    // main interface.
    add("0", {.num_tags = 1});
    EXPECT_EQ(arrives({Q, 0, IP}), "0 18");
}

TEST_F(Ethernet, RefusesABadMatchWithoutATraceAndReusesWhatIsDeleted) {
    const u32 first = add("10", {.num_tags = 1, .outer_vlan_id = 10});
    // In turn: a range that meets the existing id 10, a range the wrong way round, ids above the
    // 12-bit limit of 4095, an inner id under any outer one, and too many tags.
    const sub_interface_match refused[] = {
        {.num_tags = 1, .tag_ranges = {{5, 10}}},
        {.num_tags = 1, .tag_ranges = {{6, 5}}},
        {.num_tags = 1, .outer_vlan_id = 4096},
        {.num_tags = 2, .outer_vlan_id = 5, .inner_vlan_id = 4096},
        {.num_tags = 2, .inner_vlan_id = 5, .outer_vlan_id_any = true},
        {.num_tags = 3},
    };
    u32 index = 0;
    for (const auto& match : refused)
        EXPECT_NE(vnet_create_sw_interface(LEFT, 0, match, index), std::nullopt);
    // A sub-interface cannot itself carry another.
    EXPECT_NE(vnet_create_sw_interface(first, 0, {}, index), std::nullopt);
    // The range 5 to 10 was refused for its last id; had the ids before it been entered on the
    // way, this frame would arrive.
    EXPECT_EQ(arrives({Q, 5, IP}), "dropped");

    vnet_delete_sw_interface(first);
    EXPECT_EQ(arrives({Q, 10, IP}), "dropped");
    // With id 10 free again, the match refused before is accepted and receives the index of the
    // deleted interface.
    EXPECT_EQ(add("5-10", refused[0]), first);
    EXPECT_EQ(arrives({Q, 10, IP}), "5-10 18");
}

}  // namespace
}  // namespace fwd
