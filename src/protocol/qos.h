// The results of the raw-configuration entries that program QoS: a policy, class by class, and a port's
// default queue. Their keys name the interface, which the data plane has no need of.
#pragma once

#include "base/types.h"

namespace fwd {

struct [[gnu::packed]] alignas(4) log_bw_cfg_t {
    u64 bw_kbps;  // 0 is unshaped
    u32 bw_burst_bytes;
};

enum tm_level_e : u8 { TM_LEVEL_VPORT, TM_LEVEL_SUBPORT, TM_LEVEL_QUEUE };

// Of a queue. Any level above these is plain priority too.
enum tm_priority_level_e : u8 { TM_PRIORITY_WEIGHTED, TM_PRIORITY_UNSHAPED, TM_PRIORITY_SHAPED };

// One node of the scheduling hierarchy.
struct log_tm_node_cfg_t {
    u8 tm_node_cfg_valid : 1;
    u8 tm_instance_id : 3;  // the nodes of a request must agree on it
    u8 wred_enabled : 1;
    u8 spare : 3;
    u8 tm_level;
    u8 priority_level;
    u8 length_adjust;
    u32 tm_node_id;         // a queue's is subport * 8 + offset
    u32 parent_tm_node_id;  // a vport's is a port index
    u32 queue_limit;        // bytes
    log_bw_cfg_t min_bw;
    log_bw_cfg_t max_bw;  // the shaper of a vport or a subport
    u32 excess_ratio;     // the weight of a subport or a queue
};
static_assert(sizeof(log_tm_node_cfg_t) == 44);

struct [[gnu::packed]] dpa_police_cfg_t {
    u8 police_cfg_valid : 1;
    u8 spare : 7;
    std::array<u8, 16> police_id;       // an hvx_lptr_t
    std::array<u8, 40> pol_cfg_params;  // a log_qos_pol_cfg_params_st
};

struct [[gnu::packed]] dpa_qos_class_config_t {
    dpa_police_cfg_t police_params;
    log_tm_node_cfg_t tm_node_params;
};
static_assert(sizeof(dpa_qos_class_config_t) == 101);

struct [[gnu::packed]] dpa_qos_police_queue_key_t {
    u16 uidb_index, spi_id;
    u8 dir : 1;
    u8 spare : 7;
};

// Followed by num_classes of dpa_qos_class_config_t.
struct [[gnu::packed]] dpa_qos_police_queue_result_t {
    u8 max_queue_levels;
    u16 num_classes;
    u16 size_of_class_config = sizeof(dpa_qos_class_config_t);
};
static_assert(sizeof(dpa_qos_police_queue_key_t) == 5 && sizeof(dpa_qos_police_queue_result_t) == 5);

// Followed by num_nodes of log_tm_node_cfg_t: a vport, a subport, its priority and its weighted queue.
struct dpa_qos_default_queue_result_t {
    u32 num_nodes;
};

}  // namespace fwd
