// Applying one node of the hierarchy to every traffic manager, since any port may belong to any of them.
// Each of these runs under the barrier, logs what fails, and returns whether all went well.
#pragma once

#include "base/log.h"
#include "protocol/qos.h"

namespace fwd {

inline constexpr u32 max_subport_weight = 65535;
inline constexpr u32 max_queue_weight = 255;

// Logs the error, for `return refuse(...)`.
template <class... Args>
bool refuse(fmt::format_string<Args...> format, Args... args) {
    dpa_vlog("DPA_ERROR: ", format, fmt::make_format_args(args...));
    return false;
}

bool dpa_vport_cfg(const log_tm_node_cfg_t& node);
// A subport with packets is not made anew: if it is already configured in this shape, it keeps its
// queues and takes only the weight and the rate, and otherwise it fails.
bool dpa_subport_cfg(const log_tm_node_cfg_t& node, u32 num_strict_queues);
bool dpa_queue_cfg(const log_tm_node_cfg_t& node);

bool dpa_vport_decfg(u32 vport);
bool dpa_free_subport(u32 subport);

// In any instance.
bool dpa_is_subport_configured(u32 subport);
bool dpa_is_subport_inuse(u32 subport);

}  // namespace fwd
