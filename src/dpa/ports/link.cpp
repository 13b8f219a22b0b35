// A port's administrative state goes from the control plane to the host; its link state comes back.
#include <set>

#include "dpa/ports/ports.h"
#include "host/cli.h"

namespace fwd {
namespace {

// Ports whose link has changed since it was last reported. The state is read when the report is made,
// so a link that flaps costs one message.
std::set<u32> port_updown;

const char* up_or_down(bool up) { return up ? "up" : "down"; }

void dpa_hw_link_up_down(u32 hw_if_index, u32 flags) {
    if (!dpa_input_main.ports_requested)
        return log_error(
            "Link up/down (flags: {:#x}) notification received before ports requested for index: {}\n", flags,
            hw_if_index);
    const vnet_hw_interface_t* hw = ethernet_get_interface(hw_if_index);
    if (!hw)
        return log_error(
            "ERROR: unable to retrieve eth interface index: {} while processing link up/down (flags {:#x})\n",
            hw_if_index, flags);

    const u32 port = port_maps.hw_if_index_to_port_index[hw_if_index];
    const bool reported = dpa_port_interface(port) == hw;
    if (reported) {
        port_updown.insert(port);
        dpa_post_async_event(DPA_EVENT_LINK);
    }
    log_debug(debug_area::intf, "Link up/down {} hw_if_index: {} (port: {}) flags: {:#x}{}\n", hw->name,
              hw_if_index, port, flags, reported ? ", sending event." : ", not sending (port_index too big)");
}
const hw_link_callback on_link_change{dpa_hw_link_up_down};

std::string admin_change_text(bool is_up, u32 admin_state) {
    if (!is_up && admin_state == 1) return " down -> up.";
    if (is_up && admin_state == 0) return " up -> down.\n";
    return fmt::format(" no change, admin {} and req {}\n", up_or_down(is_up), up_or_down(admin_state == 1));
}

// Any of the host's ports by its name, as beyond the ports that the control plane can name, or a port by its
// index.
maybe_error set_dpa_link(unformat_input_t& in, cli_output&) {
    u32 hw_if_index = 0, port = 0;
    const bool up = in.match("up");
    if (!up && !in.match("down")) return in.unknown();
    if (in.match(unformat_dpa_port{port}))
        hw_if_index = dpa_port_interface(port)->hw_if_index;
    else if (!in.match(unformat_ethernet_interface{hw_if_index}))
        return dpa_no_such_port(in);
    if (const auto error = in.expect_end()) return error;
    vnet_hw_interface_set_flags(hw_if_index, up ? HW_INTERFACE_LINK_UP : 0);
    return {};
}

const cli_command set_dpa_link_command{
    "test dpa link", "Set simulated link state for dpa. test dpa link [up|down] <hw-interface-name>",
    set_dpa_link};

}  // namespace

bool dpa_handle_intf_admin_change(const dpa_msg_view& rx, dpa_msg_t&) {
    const auto request = rx.body<dpa_req_intf_admin_change_msg_t>();
    const vnet_hw_interface_t* hw = dpa_port_interface(request.port_index);
    if (!hw) return no_reply;

    const vnet_sw_interface_t& sw = *vnet_get_sw_interface(hw->sw_if_index);
    log_debug(debug_area::intf, "{} admin change,{}\n", hw->name,
              admin_change_text(sw.admin_up(), request.admin_state));
    post_sw_interface_set_flags(hw->sw_if_index, request.admin_state == 1
                                                     ? SW_INTERFACE_ADMIN_UP
                                                     : sw.flags & ~SW_INTERFACE_ADMIN_UP);
    return no_reply;
}

bool write_link_state_msg(dpa_msg_t& tx) {
    if (port_updown.size() <= 1) dpa_clear_async_event(DPA_EVENT_LINK);
    if (port_updown.empty()) return false;

    const u32 port = port_updown.extract(port_updown.begin()).value();
    const vnet_hw_interface_t& hw = *dpa_port_interface(port);
    log_debug(debug_area::intf, "{} (hw_if_index {} port {}) cleared event: {:d} link_state {}\n", hw.name,
              hw.hw_if_index, port, port_updown.empty(), up_or_down(hw.link_up()));
    return tx.put(DPA_LINK_STATE, dpa_link_state_t{port, hw.link_up()});
}

}  // namespace fwd
