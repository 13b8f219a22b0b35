// What the control plane learns from the agent: its ports, their links, and statistics.
#include "controlplane/control_plane.h"

#include <fmt/core.h>

namespace fwd {
namespace {

template <class Body, class Item>
void for_each_item(const dpa_msg_view& message, auto action) {
    for (size_t i = 0; const auto item = message.item<Body, Item>(i); ++i) action(*item);
}

}  // namespace

void control_plane::connect() {
    wait_until("the agent to connect", [this] { return connected(); });
    request(DPA_REQ_PORT_ATTRIBUTES);
}

void control_plane::poll() {
    control_connection::poll();
    receive_punts();
}

void control_plane::observe(const dpa_msg_view& message) {
    // Statistics may come before the port report, and a reference to a port must outlast a second one.
    const auto port_at = [this](u8 index) -> cp_port& {
        ports_.reserve(256);
        if (index >= ports_.size()) ports_.resize(index + 1);
        return ports_[index];
    };

    if (message.type == DPA_RES_PORT_ATTRIBUTES) {
        for_each_item<dpa_res_port_attributes_t, dpa_port_t>(message, [&](const dpa_port_t& report) {
            cp_port& port = port_at(report.port_index);
            port.index = report.port_index;
            port.description = field_text(report.description);
            port.mac = report.mac_addr;
            port.speed = report.speed;
            port.link_up = report.link_state;
        });
    } else if (message.type == DPA_LINK_STATE) {
        const auto link = message.body<dpa_link_state_t>();
        port_at(link.port_index).link_up = link.link_state;
    } else if (message.type == DPA_NIC_STATS) {
        for_each_item<dpa_nic_stats_t, dpa_per_port_stats_t>(
            message, [&](const dpa_per_port_stats_t& increase) {
                dpa_port_stat_t& total = port_at(increase.port).stats;
                total = combine_port_stats(total, increase.stats, std::plus{});
            });
    } else if (message.type == DPA_DUAL_STATS) {
        for_each_item<dpa_dual_stats_t, dpa_dual_sub_stat_t>(
            message, [&](const dpa_dual_sub_stat_t& increase) {
                cp_count& total = counters_[u32{increase.index}];
                total.packets += increase.packets;
                total.bytes += increase.bytes;
            });
    }
}

cp_port& control_plane::port(u32 index) {
    if (index >= ports_.size()) throw control_error(fmt::format("the agent has no port {}", index));
    return ports_[index];
}

cp_port& control_plane::port(std::string_view description) {
    for (cp_port& port : ports_)
        if (port.description == description) return port;
    throw control_error(fmt::format("the agent has no port \"{}\"", description));
}

cp_count control_plane::counter(u32 index) const {
    const auto found = counters_.find(index);
    return found == counters_.end() ? cp_count{} : found->second;
}

}  // namespace fwd
