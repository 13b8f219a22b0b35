/*
 * Turns a configuration message into policers and scheduling nodes. Both handlers first read the
 * classes out of the raw bytes. Insertion then writes each policer as it comes to it and gathers
 * the nodes, which go to dpa_tm_node_cfg together; removal only gathers nodes and hands them to
 * dpa_tm_node_decfg. A failed step is logged and ends the handler with an error.
 */
#include <vector>

#include "dpa/qos/apply.h"
#include "dpa/qos/hierarchy.h"
#include "dpa/qos/messages.h"
#include "dpa/tables/handlers.h"
#include "tables/common.h"

namespace fwd {
namespace {

// Nothing if the result is shorter than it declares.
std::optional<std::vector<dpa_qos_class_config_t>> read_classes(bytes_view result, std::string_view action) {
    constexpr size_t class_size = sizeof(dpa_qos_class_config_t);
    const auto policy = zero_extended<dpa_qos_police_queue_result_t>(result);
    const u16 num_classes = policy.num_classes, declared_size = policy.size_of_class_config;
    if (declared_size != class_size)
        log_debug(debug_area::qos, "size_of_class_config = {}, expected {}\n", declared_size, class_size);
    log_debug(debug_area::qos, "QOS {} contains {} classes\n", action, num_classes);

    // The loop below relies on this for its bounds. It also catches a result shorter than the
    // header, even with no classes. num_classes has 16 bits and the product is a size_t, so it
    // does not wrap.
    if (result.size() < sizeof policy + num_classes * class_size) {
        log_error("QOS {} of {} bytes is too short for {} classes\n", action, result.size(), num_classes);
        return {};
    }
    std::vector<dpa_qos_class_config_t> classes;
    for (size_t i = 0; i < num_classes; i++)
        classes.push_back(load_le<dpa_qos_class_config_t>(&result[sizeof policy + i * class_size]));
    return classes;
}

// True if it failed, like any handler.
bool insert_policer(const dpa_police_cfg_t& policer, dpa_msg_t& tx) {
    const u32 index = hvx_lptr_t::from_bytes(policer.police_id)[hvx_lptr_t::index];
    const bool failed = dpa_write_direct_table_entry(HVY_TID_DYN_POLICER, index, policer.pol_cfg_params, tx);
    if (failed) log_error("Policer insert failed {}\n", 1);
    return failed;
}

bool too_many_nodes(dpa_msg_t& tx) {
    log_error("Too many nodes {} to cfg\n", max_tm_nodes);
    return dpa_error(tx, DPA_ERR_TM_NODE);
}

bool nodes_failed(size_t count, dpa_msg_t& tx) {
    log_error("Failed to configure {} nodes, error:{}\n", count, 1);
    return dpa_error(tx, DPA_ERR_TM_NODE);
}

}  // namespace

bool dpa_handle_insert_qos_config_entry(bytes_view result, dpa_msg_t& tx) {
    const auto classes = read_classes(result, "configuration");
    if (!classes) return dpa_error(tx, DPA_ERR_TM_NODE);

    std::vector<log_tm_node_cfg_t> nodes;
    for (const dpa_qos_class_config_t& entry : *classes) {
        if (entry.police_params.police_cfg_valid && insert_policer(entry.police_params, tx)) return true;
        if (const auto node = entry.tm_node_params; node.tm_node_cfg_valid) nodes.push_back(node);
        // Tested within the loop, which so stops at the first node over the limit; the policers of
        // the classes up to there have been written by then.
        if (nodes.size() > max_tm_nodes) return too_many_nodes(tx);
    }
    // A policy with policers alone succeeds without a call.
    return nodes.empty() || dpa_tm_node_cfg(nodes) ? no_reply : nodes_failed(nodes.size(), tx);
}

bool dpa_handle_remove_qos_config_entry(bytes_view result, dpa_msg_t& tx) {
    const auto classes = read_classes(result, "deconfiguration");
    if (!classes) return dpa_error(tx, DPA_ERR_TM_NODE);

    std::vector<log_tm_node_cfg_t> nodes;
    for (const dpa_qos_class_config_t& entry : *classes)
        if (const auto node = entry.tm_node_params; node.tm_node_cfg_valid) nodes.push_back(node);
    // Unlike insertion, this tries a list of any length and looks at the length only after a
    // failure, to choose the error.
    if (nodes.empty() || dpa_tm_node_decfg(nodes)) return no_reply;
    return nodes.size() > max_tm_nodes ? too_many_nodes(tx) : nodes_failed(nodes.size(), tx);
}

}  // namespace fwd
