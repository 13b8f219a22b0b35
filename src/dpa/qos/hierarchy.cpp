#include "dpa/qos/hierarchy.h"

#include <vector>

#include "dpa/qos/apply.h"
#include "tm/tm.h"

namespace fwd {
namespace {

using node_t = log_tm_node_cfg_t;

constexpr u32 max_subports_per_request = 16;

struct dpa_subport_valid_t {
    const node_t* node;
    const node_t* queue[tm_subport_queues] = {};  // by offset
    u32 total_queues = 0;
    u32 num_strict_queues = 0;
};

// The nodes of a request, sorted by level as they are checked.
struct request_t {
    const node_t* vport = nullptr;
    std::vector<dpa_subport_valid_t> subports;
    std::vector<const node_t*> queues;
};

bool same_instance(const node_t& node, u32 entry, u8 reference) {
    return node.tm_instance_id == reference ||
           refuse("Inconsistant tm instance {} for entry {}, does not match first entry {}\n",
                  u8{node.tm_instance_id}, entry, reference);
}

bool add_vport(request_t& request, const node_t& node) {
    const u32 id = node.tm_node_id, parent = node.parent_tm_node_id;
    if (!request.subports.empty())
        return refuse("{} subports or {} queues configured before virtual ports\n", request.subports.size(),
                      request.queues.size());
    if (request.vport) return refuse("Number of vports in cfg is over max {}\n", 1);
    if (id >= tm_max_vports || parent >= tm_max_ports)
        return refuse("Incorrect vport node id {} or parent id {}\n", id, parent);

    log_debug(debug_area::qos, "Cfg vport {} parent {}\n", id, parent);
    request.vport = &node;
    return true;
}

bool add_subport(request_t& request, const node_t& node) {
    const u32 id = node.tm_node_id, parent = node.parent_tm_node_id;
    if (id >= tm_max_subports) {
        log_error("Incorrect subport node id {}\n", id);
        return true;  // skipped; its queues, if it has any, will fail the request
    }
    if (parent >= tm_max_vports) return refuse("Incorrect parent vport id {}\n", parent);
    if (dpa_is_subport_inuse(id)) return refuse("Subport node id {} is still in use\n", id);
    for (const dpa_subport_valid_t& earlier : request.subports)
        if (earlier.node->tm_node_id == id) return refuse("Subport node id {} already in config list\n", id);
    if (request.subports.size() == max_subports_per_request)
        return refuse("Number of subports in cfg is over max {}\n", max_subports_per_request);
    if (node.excess_ratio > max_subport_weight)
        log_error("Warning: Subport id {} weight {} must be less than or equal max {}\n", id,
                  node.excess_ratio, max_subport_weight);

    log_debug(debug_area::qos, "Cfg subport {} vport {}, ratio {}\n", id, parent, node.excess_ratio);
    request.subports.push_back({&node});
    return true;
}

bool add_queue(request_t& request, const node_t& node) {
    const u32 id = node.tm_node_id, offset = id % tm_subport_queues;
    if (id >= tm_max_queues)
        return refuse("Queue id {} is greater than equal to max {}\n", id, tm_max_queues);
    if (request.subports.empty()) return refuse("Configure a subport before queue {}\n", id);
    dpa_subport_valid_t& subport = request.subports.back();
    if (id / tm_subport_queues != subport.node->tm_node_id)
        return refuse("Queue id {} does not match subport {}\n", id, subport.node->tm_node_id);
    if (subport.queue[offset]) return refuse("Queue id {} already in configuration\n", id);

    log_debug(debug_area::qos, "Cfg queue {} q_index {}, subport {}\n", id, offset,
              request.subports.size() - 1);
    subport.queue[offset] = &node;
    subport.total_queues++;
    request.queues.push_back(&node);
    return true;
}

bool add_node(request_t& request, const node_t& node, u32 entry) {
    switch (node.tm_level) {
    case TM_LEVEL_VPORT: return add_vport(request, node);
    case TM_LEVEL_SUBPORT: return add_subport(request, node);
    case TM_LEVEL_QUEUE: return add_queue(request, node);
    default: return refuse("Invalid level {} for entry {}\n", node.tm_level, entry);
    }
}

// The queues must start at offset 0 and leave no gap, the strict ones first. Counts those.
bool verify_subport_queue_cfg(dpa_subport_valid_t& subport) {
    const u32 subport_id = subport.node->tm_node_id;
    if (!subport.total_queues) return refuse("Subport {} requires a queue config\n", subport_id);
    for (u32 offset = 0; offset < subport.total_queues; offset++) {
        const node_t* queue = subport.queue[offset];
        if (!queue)
            return refuse("Subport id {} is missing queue configuration for offset {}\n", subport_id, offset);
        if (queue->parent_tm_node_id != subport_id)
            return refuse("Parent id {} is incorrect for queue id {}\n", queue->parent_tm_node_id,
                          queue->tm_node_id);

        if (queue->priority_level != TM_PRIORITY_WEIGHTED) {
            if (subport.num_strict_queues++ != offset)
                return refuse("Strict queue id {} must be less than any non-strict queues\n",
                              queue->tm_node_id);
        } else if (queue->excess_ratio > max_queue_weight) {
            log_error("Warning: Queue id {} weight {} must be less than or equal max {}\n", queue->tm_node_id,
                      queue->excess_ratio, max_queue_weight);
        }
    }
    return true;
}

bool apply(const request_t& request) {
    if (request.vport && !dpa_vport_cfg(*request.vport)) return refuse("Failed to configure vport {}\n", 0);
    for (size_t i = 0; i < request.subports.size(); i++)
        if (!dpa_subport_cfg(*request.subports[i].node, request.subports[i].num_strict_queues))
            return refuse("Failed to configure subport {}\n", i);
    for (size_t i = 0; i < request.queues.size(); i++)
        if (!dpa_queue_cfg(*request.queues[i])) return refuse("Failed to configure queue {}\n", i);
    return true;
}

bool remove_node(const node_t& node, u32 entry) {
    const u32 id = node.tm_node_id, parent = node.parent_tm_node_id;
    if (node.tm_level == TM_LEVEL_VPORT) {
        if (id >= tm_max_vports) return refuse("Incorrect vport node id {}\n", id);
        if (parent >= tm_max_ports) log_error("Incorrect parent id {} for vport id {}\n", parent, id);
        return dpa_vport_decfg(id);
    }
    if (node.tm_level != TM_LEVEL_SUBPORT)
        return refuse("Invalid deconfigure level {} for entry {}\n", node.tm_level, entry);

    if (id >= tm_max_subports) return refuse("Incorrect subport node id {}\n", id);
    const bool sound_parent = parent < tm_max_vports || refuse("Incorrect parent vport id {}\n", parent);
    if (!dpa_is_subport_configured(id)) return refuse("Subport node id {} already removed\n", id);
    return dpa_free_subport(id) ? sound_parent : refuse("Failed to free subport id {}\n", id);
}

bool sound_count(size_t count) {
    return (count > 0 && count <= max_tm_nodes) || refuse("Invalid number of tm nodes {}\n", count);
}

}  // namespace

bool dpa_tm_node_cfg(std::span<const node_t> nodes) {
    if (!sound_count(nodes.size())) return false;
    request_t request;
    for (u32 i = 0; i < nodes.size(); i++)
        if (!same_instance(nodes[i], i, nodes[0].tm_instance_id) || !add_node(request, nodes[i], i))
            return false;

    if (!request.vport && request.subports.empty())
        return refuse("At least one subport or vport should be configured\n");
    if (!std::ranges::all_of(request.subports, verify_subport_queue_cfg))
        return refuse("Invalid configuration of {} queues\n", request.queues.size());
    return apply(request);
}

bool dpa_tm_node_decfg(std::span<const node_t> nodes) {
    bool sound = sound_count(nodes.size());
    for (u32 i = 0; i < std::min<size_t>(nodes.size(), max_tm_nodes); i++) {
        if (i > 0) sound &= same_instance(nodes[i], i, nodes[i - 1].tm_instance_id);
        sound &= remove_node(nodes[i], i);
    }
    return sound;
}

}  // namespace fwd
