// The QoS messages, as the commands show their effect.
#include "tables/memory.h"
#include "tm/config.h"
#include "vek/tm/tm_router.h"

namespace fwd {
namespace {

// The list is taken by value, so an edit works on a copy and the constant base stays whole for the
// next case.
template <class Change>
tm_nodes changed(tm_nodes nodes, Change change) {
    change(nodes);
    return nodes;
}
// The lambda captures nothing, so an edit can use n and constants but no local variable or member
// of the test.
#define CHANGED(base, edit) changed(base, [](tm_nodes& n) { edit; })

// Subport s owns the queue ids from 8 * s on, so subport 100 gets queue 800 as its first. The list
// holds no vport; a case that needs one puts it in front.
tm_nodes bare_subports(u32 count, bool with_queues) {
    tm_nodes nodes;
    for (u32 s = 100; s < 100 + count; s++) {
        nodes.push_back(subport_node(s, 50));
        if (with_queues) nodes.push_back(weighted_queue_node(8 * s));
    }
    return nodes;
}

struct QosMessages : TmRouter {
    // In order: vport 50, subport 100, strict queue 800 and weighted queue 801. The cases edit the
    // nodes by these positions.
    const tm_nodes sound = default_queue_nodes(port3.port->index, 50, 100);
    const cp_refusal bad_default{DPA_ERR_DEFAULT_QUEUE, {1}}, bad_nodes{DPA_ERR_TM_NODE};

    // It is refused, for this reason.
    void expect_refusal(const cp_refusal& refusal, std::string_view line) {
        allow_log_errors();
        // ElementsAre wants exactly one refusal, so a message that was accepted fails here as
        // surely as one refused twice.
        EXPECT_THAT(cp.refusals(), ElementsAre(refusal)) << line;
        // The search starts where the last check ended, so a line logged for an earlier case
        // cannot satisfy this one.
        EXPECT_THAT(log().substr(logged), HasSubstr(std::string(line)));
        logged = log().size();
    }
    static bool configured(u32 subport) { return tm_is_subport_configured(*vek_tm_main.tm[0], subport); }
    static bool served(u8 vport) { return vek_tm_main.tm[0]->vport_deq_set.contains(vport); }

    size_t logged = 0;
};

TEST_F(QosMessages, AnUnsoundDefaultQueueIsRefusedWhole) {
    // Each edit breaks one thing, and the expected line tells which check caught it. Parent 256 is
    // refused as a number, while 199 passes that check and fails only when vport 50 is being
    // configured. Queue 808 is 8 * 101, so it belongs to subport 101 and not to 100.
    const std::pair<tm_nodes, std::string_view> cases[] = {
        {CHANGED(sound, n.push_back(n[3])), "Incorrect number of default TM nodes 5\n"},
        {CHANGED(sound, n[0].tm_node_id = 200), "Invalid first default TM node 200 level 0 cfg 1\n"},
        {CHANGED(sound, n[0].parent_tm_node_id = 256), "Incorrect first parent default TM node 256\n"},
        {CHANGED(sound, n[0].parent_tm_node_id = 199), "Failed to cfg default vport 50\n"},
        {CHANGED(sound, n[1].tm_node_cfg_valid = 0), "Invalid second default TM node 100 level 1 cfg 0\n"},
        {CHANGED(sound, n[1].tm_instance_id = 2), "Invalid second default TM node TM instance 2\n"},
        {CHANGED(sound, n[2].tm_node_id = 808), "Incorrect third default TM node 808\n"},
        {CHANGED(sound, n[2].priority_level = 0), "Incorrect third default TM priority level 0\n"},
        {CHANGED(sound, n[3].tm_level = 1), "Invalid fourth default TM node 801 level 1 cfg 1\n"},
        {CHANGED(sound, n[3].tm_node_id = 802), "Incorrect fourth default TM node 802\n"},
    };
    for (const auto& [nodes, line] : cases) {
        insert_default_queue(cp, nodes);
        expect_refusal(bad_default, line);
    }

    // All four nodes follow the leading word, but the last one loses its final byte, so the
    // message is refused for its length before any node is judged.
    frame_bytes cut = from_hex("04000000");
    for (const log_tm_node_cfg_t& node : sound) cut = cut + bytes_of(node);
    cut.pop_back();
    cp.send_entry(DPA_INSERT_RAW_CONFIG_ENTRY, HVY_TID_QOS_DEFAULT_QUEUE_CONFIG, {}, cut);
    expect_refusal(bad_default, "Default queue msg is not sane\n");
    // The same bytes sent as a removal get another error, so the refusal depends on the operation
    // and not on the cut alone.
    cp.send_entry(DPA_REMOVE_RAW_CONFIG_ENTRY, HVY_TID_QOS_DEFAULT_QUEUE_CONFIG, {}, cut);
    expect_refusal({DPA_ERR_INVALID_TABLE, {129}}, "");
    // One look at the end covers all the cases, as a subport or vport left behind by any of them
    // would still be there.
    EXPECT_FALSE(configured(100) || served(50));
}

TEST_F(QosMessages, AnUnsoundPolicyIsRefusedWhole) {
    // A policy must name its vport first, then each subport, then that subport's queues without a
    // gap from offset 0: 800 and 802 leave offset 1 missing. The size limits are met one at a
    // time. Seventeen subports without queues are only 17 nodes, so the limit of 16 subports is
    // what refuses them; 16 subports with a queue each and a vport are 33 nodes, one over the
    // limit of 32.
    const std::pair<tm_nodes, std::string_view> cases[] = {
        {CHANGED(sound, n[3].tm_instance_id = 1),
         "Inconsistant tm instance 1 for entry 3, does not match first entry 0\n"},
        {CHANGED(sound, n.push_back(n[0])), "1 subports or 2 queues configured before virtual ports\n"},
        {CHANGED(sound, n[1] = n[0]), "Number of vports in cfg is over max 1\n"},
        {CHANGED(sound, n[1].tm_node_id = 65535), "Configure a subport before queue 800\n"},
        {CHANGED(sound, n[1].tm_level = 3), "Invalid level 3 for entry 1\n"},
        {CHANGED(sound, n.push_back(n[1])), "Subport node id 100 already in config list\n"},
        {CHANGED(sound, n.resize(2)), "Subport 100 requires a queue config\n"},
        {CHANGED(sound, n[3].tm_node_id = 808), "Queue id 808 does not match subport 100\n"},
        {CHANGED(sound, n[3].tm_node_id = 800), "Queue id 800 already in configuration\n"},
        {CHANGED(sound, n[3].tm_node_id = 802),
         "Subport id 100 is missing queue configuration for offset 1\n"},
        {CHANGED(sound, n[3].parent_tm_node_id = 7), "Parent id 7 is incorrect for queue id 801\n"},
        {CHANGED(sound, std::swap(n[2].tm_node_id, n[3].tm_node_id)),
         "Strict queue id 801 must be less than"},
        {{subport_node(port0.port->index, 50)}, "is still in use\n"},
        {bare_subports(17, false), "Number of subports in cfg is over max 16\n"},
        {CHANGED(bare_subports(16, true), n.insert(n.begin(), vport_node(50, 0))),
         "Too many nodes 32 to cfg\n"},
    };
    for (const auto& [nodes, line] : cases) {
        insert_policy(cp, nodes);
        expect_refusal(bad_nodes, line);
    }
    // The count, 0200 in little-endian order, promises two classes, but the bytes of only one
    // follow.
    const frame_bytes one_of_two =
        from_hex("03 0200 6500") + bytes_of(dpa_qos_class_config_t{.tm_node_params = sound[0]});
    cp.send_entry(DPA_INSERT_RAW_CONFIG_ENTRY, HVY_TID_QOS_POLICE_QUEUE_CONFIG, {}, one_of_two);
    expect_refusal(bad_nodes, "too short");
    EXPECT_FALSE(configured(100) || served(50));
}

TEST_F(QosMessages, ARemovalDoesAllThatItCan) {
    insert_policy(cp, sound);
    // A removal is not all or nothing. Entry 2 is a queue, which cannot be removed by itself, so
    // the message is refused there, yet subport 100 at entry 1 is already gone.
    remove_policy(cp, sound);
    expect_refusal(bad_nodes, "Invalid deconfigure level 2 for entry 2\n");
    EXPECT_FALSE(configured(100));
    remove_policy(cp, {sound[1]});
    expect_refusal(bad_nodes, "Subport node id 100 already removed\n");

    // These are 33 subports, one more than a removal handles. Each goes in by its own policy,
    // since one policy takes at most 16, and each brings the queue it must have.
    for (u32 s = 200; s <= 232; s++) insert_policy(cp, {subport_node(s, 50), weighted_queue_node(8 * s)});
    tm_nodes many;
    for (u32 s = 200; s <= 232; s++) many.push_back(subport_node(s, 50));
    remove_policy(cp, many);
    expect_refusal(bad_nodes, "Too many nodes 32 to cfg\n");
    // The first 32 nodes, subports 200 to 231, are removed in spite of the refusal; only the 33rd,
    // subport 232, stays.
    EXPECT_TRUE(!configured(231) && configured(232));
}

TEST_F(QosMessages, AClassOnLiteralBytesWritesItsPolicerAndItsNode) {
    const u32 index = cp.allocate(HVY_TID_DYN_POLICER);
    const frame_bytes policer = from_hex("01") + bytes_of(hvx_lptr_t::of(index)) +
                                from_hex("10270000 00000000 0010000000000000") + frame_bytes(24);
    // The fields are little-endian and come back in the command's output: 32 hex is vport 50, 02
    // its parent port, and 013880 hex is 80000 kbps. That is 10 million bytes a second, or the
    // rate of 10 bytes a microsecond shown below.
    const frame_bytes vport = from_hex("01 00 00 00  32000000 02000000 00000000") + frame_bytes(12) +
                              from_hex("8038010000000000 10270000  00000000");
    cp.send_entry(DPA_INSERT_RAW_CONFIG_ENTRY, HVY_TID_QOS_POLICE_QUEUE_CONFIG, from_hex("0100 0000 01"),
                  from_hex("03 0100 6500") + policer + vport);
    EXPECT_EQ(run("show dpa tm vport 50"),
              "vPort 50\n"
              "  Parent port:        2\n"
              "  Rate:               10 (80000 kbps)\n"
              "  Flow control:       0\n"
              "  In vport deq list:  yes\n");
    // The class carries a policer as well as a node, so the entry allocated above must have been
    // filled by the same message.
    EXPECT_GT((table_entry<DYN_POLICER_STR, policer_read_response_type_st>(index)->cir_tokens_per_period), 0);
}

TEST_F(QosMessages, ARemovedVportIsServedForTenMoreSeconds) {
    for (const u32 vport : {50, 51, 52}) insert_policy(cp, {vport_node(vport, 0)});
    remove_policy(cp, {vport_node(50, 0), vport_node(51, 0)});
    // The loops get a turn at the moment of the removal, before the clock moves on.
    advance(0);
    advance(6);
    insert_policy(cp, {vport_node(51, 0)});
    remove_policy(cp, {vport_node(52, 0)});
    advance(0);
    advance(9.9);
    // It is now 15.9 seconds since vport 50 was removed, but 9.9 since the changes at 6 seconds.
    // Those began the wait anew for both, so 50 and 52 are still served and later go together.
    EXPECT_TRUE(served(50) && served(52));
    advance(1.1);
    // Vport 51 was configured again during the wait, so the end of the wait must not take it away.
    EXPECT_TRUE(!served(50) && served(51) && !served(52));
}

TEST_F(QosMessages, TheCommandsShowTheHierarchy) {
    allow_log_errors("Warning: ");
    // Weights out of range are accepted and brought to the nearest limit: 70000 shows as 65535 for
    // the subport, 300 as 255 and 0 as 1 for the queues.
    insert_policy(
        cp, {vport_node(50, port3.port->index), subport_node(100, 50, 70000, ten_megabytes),
             priority_queue_node(800, 5000), weighted_queue_node(801, 300), weighted_queue_node(802, 0)});
    run("test dpa bg dequeue 65536");
    transmit(port3, 800, 9);  // in three steps, which bring the first three as far as their queue
    settle();

    EXPECT_EQ(run("show dpa tm queue configured 800 1"),
              "Queue 800\n"
              "  Parent Subport:       100\n"
              "  Weight:               0 (Priority)\n"
              "  Subport shape exclude yes\n"
              "  Q-Limit:              5000\n"
              "  Packets:              3\n"
              "  Bytes:                300\n\n");
    // A number after the kind is where the listing starts, and a second one is how many to show.
    // Ids end at 524287 for queues, 8 for each of 65536 subports, and at 200 for vports; a listing
    // that runs past the end says so. The burst of 10000 bytes is shown shifted left by 12, which
    // gives 40960000.
    const std::pair<std::string_view, std::string> cases[] = {
        {"queue 801", "Weight:               255\n"},
        {"queue 802", "Weight:               1\n  Subport shape exclude no\n  Q-Limit:              0\n"},
        {"queue 524287 9", "Bytes:                0\n\nQueue 524288 (out of range)\n"},
        {"queue configured 802", "Queue 524288 (out of range)\n"},
        {"vport 200 5", "In vport deq list:  no\nvPort 201 (out of range)\n"},
        {"subport 100",
         "Subport 100\n  Parent vPort:       50\n  Weight:             65535\n"
         "  Rate:               2621440 (80000 kbps)\n  Being Deleted:      no\n  Configured:         yes\n"
         "    Queue    800 pkts:        3 bytes:        300\n"},
        {"subport 100",
         "  Priority Queues:            1\n  Best effort Queues:         7\n  Rate Shift:                 "
         "12\n"
         "  Priority Max Burst size:    40960000 (10000 bytes)\n"},
        {"subport configured 101", "Traffic Manager 0\nSubport 65535\n  Parent vPort:       200\n"},
        {"state", "Subports configured:        6\nSubports marked for delete: 0\n"},
        {"state", "Pkt Enqueues:               9\n"},
        {"bud", "Total BuD's:    524288\nFree BuD's:     524270\nIn Use BuD's:   18\n"},
        {"port",
         "Port   TM        XOFF        XON  Not Ready    Skipped\n   0    0           0          0          "
         "0"},
        {"port", "\n 0      5    0004"},
    };
    for (const auto& [what, text] : cases)
        EXPECT_THAT(run("show dpa tm " + std::string(what)), HasSubstr(text));
    // Without a starting number the listing stops at the last id and prints no such line.
    EXPECT_THAT(run("show dpa tm vport") + run("show dpa tm queue configured"),
                Not(HasSubstr("out of range")));
    EXPECT_EQ(run("show dpa tm queue 0 0"), "");
    EXPECT_EQ(run_failing("test dpa tm index 1"), "index 1 out of range");
    for (const char* const without_its_number : {"show dpa tm subport", "show dpa tm queue"})
        EXPECT_EQ(run_failing(without_its_number), "unknown input `'");
}

}  // namespace
}  // namespace fwd
