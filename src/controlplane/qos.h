// Scheduling hierarchies. A port's interface comes with a default queue under the vport and the subport
// of the port's own number; a policy adds to that:
//
//     insert_policy(cp, {vport_node(50, port.index, {.bw_kbps = 100'000, .bw_burst_bytes = 20'000}),
//                        subport_node(300, 50), priority_queue_node(2400), weighted_queue_node(2401, 10)});
#pragma once

#include "controlplane/tables.h"
#include "protocol/qos.h"

namespace fwd {

using tm_nodes = std::vector<log_tm_node_cfg_t>;

inline constexpr u32 default_queue_limit = 256 * 1024;  // bytes

log_tm_node_cfg_t vport_node(u32 vport, u32 port, log_bw_cfg_t shaper = {});
log_tm_node_cfg_t subport_node(u32 subport, u32 vport, u32 weight = 1, log_bw_cfg_t shaper = {});
log_tm_node_cfg_t priority_queue_node(u32 queue, u32 limit = default_queue_limit);
log_tm_node_cfg_t weighted_queue_node(u32 queue, u32 weight = 1, u32 limit = default_queue_limit);

// Queue subport * 8 for critical packets and the next for all others.
tm_nodes default_queue_nodes(u32 port, u32 vport, u32 subport, log_bw_cfg_t shaper = {});
void insert_default_queue(control_tables& cp, const tm_nodes& nodes);

// One class for each node. A removal takes the vport and the subports; their queues go with them.
void insert_policy(control_tables& cp, const tm_nodes& nodes);
void remove_policy(control_tables& cp, const tm_nodes& nodes);
// Either of them, with classes of one's own making, such as those with policers.
void send_policy(control_tables& cp, dpa_msg_e type, const std::vector<dpa_qos_class_config_t>& classes);

}  // namespace fwd
