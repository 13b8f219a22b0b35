#include "dpa/qos/apply.h"
#include "dpa/qos/messages.h"
#include "tm/tm.h"

namespace fwd {
namespace {

struct default_queue_t {
    dpa_qos_default_queue_result_t header;
    log_tm_node_cfg_t vport, subport, priority, normal;
};

struct check_t {
    bool holds;
    std::string complaint;
};

check_t expect_node(std::string_view nth, const log_tm_node_cfg_t& node, tm_level_e level, u32 id_limit) {
    return {node.tm_node_cfg_valid && node.tm_level == level && node.tm_node_id < id_limit,
            fmt::format("Invalid {} default TM node {} level {} cfg {}", nth, node.tm_node_id, node.tm_level,
                        u8{node.tm_node_cfg_valid})};
}

check_t expect(u32 value, auto relation, size_t other, std::string_view complaint) {
    return {relation(value, other), fmt::format("{} {}", complaint, value)};
}

bool is_sane(const default_queue_t& message, size_t length) {
    const auto& [header, vport, subport, priority, normal] = message;
    constexpr std::equal_to is;
    constexpr std::not_equal_to is_not;
    constexpr std::less below;
    // clang-format off
    const check_t checks[] = {
        expect(header.num_nodes, is, 4, "Incorrect number of default TM nodes"),
        expect(length, std::greater_equal{}, sizeof message, "Incorrect length of default TM nodes"),

        expect_node("first", vport, TM_LEVEL_VPORT, tm_max_vports),
        expect(vport.parent_tm_node_id, below, tm_max_ports, "Incorrect first parent default TM node"),

        expect_node("second", subport, TM_LEVEL_SUBPORT, tm_max_subports),
        expect(subport.parent_tm_node_id, is, vport.tm_node_id, "Incorrect second parent default TM node"),
        expect(subport.tm_instance_id, is, vport.tm_instance_id, "Invalid second default TM node TM instance"),

        expect_node("third", priority, TM_LEVEL_QUEUE, tm_max_queues),
        expect(priority.parent_tm_node_id, is, subport.tm_node_id, "Incorrect third parent default TM node"),
        expect(priority.tm_node_id, is, subport.tm_node_id * tm_subport_queues, "Incorrect third default TM node"),
        expect(priority.priority_level, is_not, TM_PRIORITY_WEIGHTED, "Incorrect third default TM priority level"),
        expect(priority.tm_instance_id, is, subport.tm_instance_id, "Incorrect third default TM instance id"),

        expect_node("fourth", normal, TM_LEVEL_QUEUE, tm_max_queues),
        expect(normal.parent_tm_node_id, is, subport.tm_node_id, "Incorrect fourth parent default TM node"),
        expect(normal.tm_node_id, is, priority.tm_node_id + 1, "Incorrect fourth default TM node"),
        expect(normal.priority_level, is, TM_PRIORITY_WEIGHTED, "Incorrect fourth default TM priority level"),
        expect(normal.tm_instance_id, is, priority.tm_instance_id, "Incorrect fourth default TM instance id"),
    };
    // clang-format on
    for (const auto& [holds, complaint] : checks)
        if (!holds) return refuse("{}\n", complaint);
    return true;
}

bool apply(const default_queue_t& message) {
    const auto& [header, vport, subport, priority, normal] = message;
    if (!dpa_vport_cfg(vport)) return refuse("Failed to cfg default vport {}\n", vport.tm_node_id);
    if (!dpa_subport_cfg(subport, 1)) return refuse("Failed to cfg default subport {}\n", subport.tm_node_id);
    if (!dpa_queue_cfg(priority))
        return refuse("Failed to cfg priority default queue {}\n", priority.tm_node_id);
    return dpa_queue_cfg(normal) || refuse("Failed to cfg normal default queue {}\n", normal.tm_node_id);
}

}  // namespace

bool dpa_handle_insert_default_queue(bytes_view result, dpa_msg_t& tx) {
    const auto message = zero_extended<default_queue_t>(result);
    if (!is_sane(message, result.size()))
        log_error("Default queue msg is not sane\n");
    else if (!apply(message))
        log_error("Failed to insert default queue msg\n");
    else
        return no_reply;
    return dpa_error(tx, DPA_ERR_DEFAULT_QUEUE, {1});
}

}  // namespace fwd
