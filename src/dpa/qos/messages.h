// The raw-configuration entries that program QoS (protocol/qos.h). Each handler takes the entry's result,
// runs under the barrier, and returns whether it has put an error into the reply: success is not
// acknowledged.
#pragma once

#include "dpa/agent.h"

namespace fwd {

// HVY_TID_QOS_POLICE_QUEUE_CONFIG: the policers and the scheduling nodes of a policy's classes.
bool dpa_handle_insert_qos_config_entry(bytes_view result, dpa_msg_t& tx);
bool dpa_handle_remove_qos_config_entry(bytes_view result, dpa_msg_t& tx);

// HVY_TID_QOS_DEFAULT_QUEUE_CONFIG: the two queues of a port without a policy.
bool dpa_handle_insert_default_queue(bytes_view result, dpa_msg_t& tx);

}  // namespace fwd
