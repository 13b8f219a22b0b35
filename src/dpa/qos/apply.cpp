#include "dpa/qos/apply.h"

#include "dpa/qos/vports.h"
#include "tm/config.h"
#include "vek/threads/idle.h"
#include "vek/tm/instances.h"

namespace fwd {
namespace {

template <class... Args>
void trace(fmt::format_string<Args...> format, Args... args) {
    log_debug<Args...>(debug_area::qos, format, args...);
}

// Goes on after a failure, so that the instances stay as alike as they can.
bool in_every_instance(auto apply) {
    bool all = true;
    for (u32 t = 0; t < vek_tm_main.num_tm; t++) all &= apply(*vek_tm_main.tm[t], t);
    return all;
}

u64 bits_per_second(u64 kbps) { return std::min(kbps, ~u64{0} / 1000) * 1000; }

// Its packets are in one instance only, but the others must stay like that one, and share its WRED records.
bool is_busy(u32 subport) {
    return !in_every_instance([&](const tm_t& tm, u32) {
        const tm_subport_t* sp = tm_get_subport_info(tm, subport);
        return !sp || sp->idle();
    });
}

bool keeps_its_shape(const tm_t& tm, u32 subport, u32 vport, u32 num_strict_queues) {
    const tm_subport_t* sp = tm_get_subport_info(tm, subport);
    return sp && sp->configured && sp->vport_index == vport && tm_strict_queues(*sp) == num_strict_queues;
}

}  // namespace

bool dpa_vport_cfg(const log_tm_node_cfg_t& node) {
    const u32 vport = node.tm_node_id, port = node.parent_tm_node_id;
    const u64 kbps = node.max_bw.bw_kbps;
    return in_every_instance([&](tm_t& tm, u32 t) {
        trace("Set TM{} vport {} rate {} kpbs\n", t, vport, kbps);
        if (!tm_set_vport_rate(tm, vport, bits_per_second(kbps), node.max_bw.bw_burst_bytes))
            return refuse("Failed to set vport {} to rate {}\n", vport, kbps);
        trace("Set TM{} vport map {} to {}\n", t, vport, port);
        if (!tm_map_vport(tm, vport, port))
            return refuse("Failed to map vport {} to parent {}\n", vport, port);
        dpa_map_vport(vport, port);
        return true;
    });
}

bool dpa_subport_cfg(const log_tm_node_cfg_t& node, u32 num_strict_queues) {
    const u32 subport = node.tm_node_id, vport = node.parent_tm_node_id, burst = node.max_bw.bw_burst_bytes;
    const u64 kbps = node.max_bw.bw_kbps;
    const u32 weight = std::min(node.excess_ratio, max_subport_weight);
    if (weight < node.excess_ratio)
        log_error("Warning: Subport {} weight {} too high, limiting to max {}\n", subport, node.excess_ratio,
                  weight);

    const bool busy = is_busy(subport);
    return in_every_instance([&](tm_t& tm, u32 t) {
        trace("Init TM{} vport {} subport {}, num_strict {}\n", t, vport, subport, num_strict_queues);
        if (busy ? !keeps_its_shape(tm, subport, vport, num_strict_queues)
                 : !tm_init_subport(tm, subport, vport, num_strict_queues))
            return refuse("Failed to init subport {} to parent {} with {} strict\n", subport, vport,
                          num_strict_queues);
        trace("Init TM{} subport {}, ratio {} rate {} kpbs\n", t, subport, weight, kbps);
        if (!tm_set_subport_weight(tm, subport, weight))
            return refuse("Failed to set subport {} to weight {}\n", subport, weight);
        return tm_set_subport_rate(tm, subport, bits_per_second(kbps), burst, burst) ||
               refuse("Failed to set subport {} to rate {}\n", subport, kbps);
    });
}

bool dpa_queue_cfg(const log_tm_node_cfg_t& node) {
    const u32 queue = node.tm_node_id;
    const bool weighted = node.priority_level == TM_PRIORITY_WEIGHTED;
    const auto mode = node.priority_level == TM_PRIORITY_UNSHAPED ? TM_Q_RATE_EXCLUDE : TM_Q_RATE_NORMAL;
    const u32 weight = std::clamp(node.excess_ratio, 1u, max_queue_weight);
    const u32 limit = weighted && !node.excess_ratio ? 0 : node.queue_limit;
    if (weighted && weight < node.excess_ratio)
        log_error("Warning: Queue {} weight {} too high, limiting to max {}\n", queue, node.excess_ratio,
                  weight);
    if (limit != node.queue_limit)
        log_error(
            "Warning: Non-priority queue {} has weight of 0 but has a non-zero queue limit of {}.\n"
            "         Overwriting queue limit to zero\n",
            queue, node.queue_limit);

    return in_every_instance([&](tm_t& tm, u32 t) {
        if (weighted) {
            trace("Config TM{} queue {}, pri {}, ratio {}\n", t, queue, node.priority_level, weight);
            if (!tm_set_queue_weight(tm, queue, weight))
                return refuse("Failed to set queue {} to weight {}\n", queue, weight);
        }
        trace("Config TM{} queue {}, limit {}, rate_mode {}\n", t, queue, limit, int{mode});
        if (!tm_set_queue_limit(tm, queue, limit))
            return refuse("Failed to set queue {} to limit {}\n", queue, limit);
        return tm_set_queue_rate_mode(tm, queue, mode) ||
               refuse("Failed to set queue {} to rate {}\n", queue, int{mode});
    });
}

bool dpa_vport_decfg(u32 vport) {
    dpa_unmap_vport(vport);
    return in_every_instance([&](tm_t& tm, u32) {
        return tm_set_vport_rate(tm, vport, 0, 0) ||
               refuse("Failed to set vport {} rate to zero on tm {}\n", vport, static_cast<void*>(&tm));
    });
}

bool dpa_free_subport(u32 subport) {
    return in_every_instance([&](tm_t& tm, u32 t) {
        mark_thread_not_idle(tm_thread(t));  // it has a sweep to make
        return tm_free_subport(tm, subport);
    });
}

bool dpa_is_subport_configured(u32 subport) {
    return !in_every_instance([&](tm_t& tm, u32) { return !tm_is_subport_configured(tm, subport); });
}

bool dpa_is_subport_inuse(u32 subport) {
    return !in_every_instance([&](tm_t& tm, u32) { return !tm_is_subport_inuse(tm, subport); });
}

}  // namespace fwd
