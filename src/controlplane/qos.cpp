/*
 * Describes a scheduling tree as a flat list of nodes and sends it as one raw entry. Nodes are
 * joined by number alone, each naming its parent's id, so the ids in a list have to agree with one
 * another. The builders fill in nodes, and send_raw packs a header and the records behind it.
 */
#include "controlplane/qos.h"

namespace fwd {
namespace {

log_tm_node_cfg_t node(tm_level_e level, u32 id, u32 parent, log_tm_node_cfg_t rest) {
    // `rest` brings the fields particular to a level; the four set here are overwritten.
    rest.tm_node_cfg_valid = 1;
    rest.tm_level = level;
    rest.tm_node_id = id;
    rest.parent_tm_node_id = parent;
    return rest;
}

template <class Header, class Record>
void send_raw(control_tables& cp, dpa_msg_e type, u32 id, const Header& header,
              const std::vector<Record>& records) {
    // The records follow the header without a gap, and the count in the header comes from the
    // caller, who must take it from the same list.
    std::vector<u8> result(sizeof header + records.size() * sizeof(Record));
    store_le<Header>(result.data(), header);
    for (size_t i = 0; i < records.size(); i++)
        store_le<Record>(&result[sizeof header + i * sizeof(Record)], records[i]);
    cp.send_entry(type, id, bytes_of(dpa_qos_police_queue_key_t{.dir = 1}), result);
}

std::vector<dpa_qos_class_config_t> classes_of(const tm_nodes& nodes) {
    std::vector<dpa_qos_class_config_t> classes;
    // Only the node parameters are set; the other fields of the class stay zero.
    for (const log_tm_node_cfg_t& each : nodes) classes.push_back({.tm_node_params = each});
    return classes;
}

}  // namespace

log_tm_node_cfg_t vport_node(u32 vport, u32 port, log_bw_cfg_t shaper) {
    return node(TM_LEVEL_VPORT, vport, port, {.max_bw = shaper});
}

log_tm_node_cfg_t subport_node(u32 subport, u32 vport, u32 weight, log_bw_cfg_t shaper) {
    return node(TM_LEVEL_SUBPORT, subport, vport, {.max_bw = shaper, .excess_ratio = weight});
}

log_tm_node_cfg_t priority_queue_node(u32 queue, u32 limit) {
    // A subport owns eight consecutive queue numbers, and the parent follows from the queue: 2400
    // to 2407 belong to subport 300.
    return node(TM_LEVEL_QUEUE, queue, queue / 8,
                {.priority_level = TM_PRIORITY_UNSHAPED, .queue_limit = limit});
}

log_tm_node_cfg_t weighted_queue_node(u32 queue, u32 weight, u32 limit) {
    return node(TM_LEVEL_QUEUE, queue, queue / 8, {.queue_limit = limit, .excess_ratio = weight});
}

tm_nodes default_queue_nodes(u32 port, u32 vport, u32 subport, log_bw_cfg_t shaper) {
    // Subport 5 gets queues 40 and 41. The shaper sits on the vport, above both queues, so it
    // bounds their sum.
    return {vport_node(vport, port, shaper), subport_node(subport, vport), priority_queue_node(8 * subport),
            weighted_queue_node(8 * subport + 1)};
}

void insert_default_queue(control_tables& cp, const tm_nodes& nodes) {
    send_raw(cp, DPA_INSERT_RAW_CONFIG_ENTRY, HVY_TID_QOS_DEFAULT_QUEUE_CONFIG,
             dpa_qos_default_queue_result_t{u32(nodes.size())}, nodes);
}

void insert_policy(control_tables& cp, const tm_nodes& nodes) {
    send_policy(cp, DPA_INSERT_RAW_CONFIG_ENTRY, classes_of(nodes));
}

void remove_policy(control_tables& cp, const tm_nodes& nodes) {
    send_policy(cp, DPA_REMOVE_RAW_CONFIG_ENTRY, classes_of(nodes));
}

void send_policy(control_tables& cp, dpa_msg_e type, const std::vector<dpa_qos_class_config_t>& classes) {
    send_raw(cp, type, HVY_TID_QOS_POLICE_QUEUE_CONFIG,
             dpa_qos_police_queue_result_t{.max_queue_levels = 3, .num_classes = u16(classes.size())},
             classes);
}

}  // namespace fwd
