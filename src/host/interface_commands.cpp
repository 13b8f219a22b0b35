// Interfaces as text, "show interfaces" and "clear interfaces", and as telemetry.
#include "base/text.h"
#include "host/cli.h"
#include "host/detail/port.h"
#include "host/telemetry.h"

namespace fwd {

namespace {

// Each as the commands name it, and as DPDK does.
constexpr struct {
    // The member pointers let the subtraction, the text and the telemetry walk the same rows. A
    // counter without a row would be missing from the output and would keep its full total after a
    // clear.
    std::string_view name, dpdk_name;
    u64 interface_stats::*value;
} COUNTERS[] = {
    {"rx packets", "ipackets", &interface_stats::ipackets},
    {"rx bytes", "ibytes", &interface_stats::ibytes},
    {"rx missed", "imissed", &interface_stats::imissed},
    {"rx errors", "ierrors", &interface_stats::ierrors},
    {"rx no buffer", "rx_nombuf", &interface_stats::rx_nombuf},
    {"tx packets", "opackets", &interface_stats::opackets},
    {"tx bytes", "obytes", &interface_stats::obytes},
    {"tx errors", "oerrors", &interface_stats::oerrors},
};

// Since "clear interfaces".
interface_stats shown_counters(const port& shown) {
    interface_stats stats = dpdk_get_hw_interface_stats(shown.hw.hw_if_index);
    // A total of 1500 that stood at 1000 when cleared shows as 500. The unsigned subtraction
    // cannot wrap as long as the totals never go down.
    for (const auto& [name, dpdk_name, value] : COUNTERS) stats.*value -= shown.stats_when_cleared.*value;
    return stats;
}

const char* up_or_down(bool up) { return up ? "up" : "down"; }

// Two tags with an 802.1ad outer id of 100, any inner id and an exact match give "dot1ad 100 inner
// any exact".
std::string format_match(const sub_interface_match& match) {
    if (match.default_sub) return "default";
    if (match.num_tags == 0) return "untagged";
    std::string ranges;
    for (const auto [min, max] : match.tag_ranges)
        ranges += fmt::format("{}{}-{}", ranges.empty() ? "" : ",", min, max);
    // Ranges replace the id of the last tag only. With one tag, 10-20 and 30-30 give "dot1q
    // 10-20,30-30"; with two, they follow "inner" and the outer id stays a number. "any" goes
    // before both.
    const auto ids = [&](bool any, u16 id, u8 tag) {
        return any ? "any" : tag == match.num_tags && !ranges.empty() ? ranges : std::to_string(id);
    };
    return fmt::format(
        "{} {}{}{}", match.dot1ad ? "dot1ad" : "dot1q", ids(match.outer_vlan_id_any, match.outer_vlan_id, 1),
        match.num_tags == 2 ? " inner " + ids(match.inner_vlan_id_any, match.inner_vlan_id, 2) : "",
        match.exact_match ? " exact" : "");
}

maybe_error show_interfaces(unformat_input_t& in, cli_output& out) {
    // 0 stands for all ports, as local0 can be chosen neither by name nor by number.
    u32 only = 0;
    // A number that is no port may be left in `only`, but the command then ends with the refusal
    // below and does not use it.
    const auto is_port = [&](std::string_view word) {
        return parse_integer(word, only) && ethernet_get_interface(only);
    };
    // The name is tried first, so a port whose name is itself a number is found by that name.
    if (!in.at_end() && !in.match(unformat_ethernet_interface{only}) && !in.match(is_port))
        return no_such_port(in, "hw_if_index", [](u32 hw_if_index) { return hw_if_index; });
    if (const auto error = in.expect_end()) return error;
    for (u32 hw_if_index = 1; hw_if_index < vnet_hw_interface_count(); hw_if_index++) {
        if (only && hw_if_index != only) continue;
        out.text += format_vnet_hw_interface(hw_if_index);
        // The lookup is not tested for null: vnet_delete_sw_interface() takes an index out of this
        // set before it destroys the record.
        for (const u32 sw_if_index : ports()[hw_if_index].sub_interfaces)
            out.line("  sub-interface {}: {}", sw_if_index,
                     format_match(vnet_get_sw_interface(sw_if_index)->sub));
    }
    return {};
}

maybe_error clear_interfaces(unformat_input_t& in, cli_output&) {
    if (!in.at_end()) return in.unknown();
    // Nothing is reset in the device or the queues. Each port remembers its present totals, and
    // shown_counters() subtracts them; the totals themselves run on.
    for (port& port : ports()) port.stats_when_cleared = dpdk_get_hw_interface_stats(port.hw.hw_if_index);
    return {};
}

// The ports by name, or one. Beside the counts since "clear interfaces", those since the start under DPDK's
// names, as /ethdev/stats gives them for the port's DPDK port id.
maybe_error ports_telemetry(telemetry_dict& out, std::string_view params) {
    u32 only = 0;
    // Empty parameters mean every port. Unlike "show interfaces", this takes no number, and text
    // after the name is refused too.
    if (unformat_input_t in(params);
        !params.empty() && !(in.match(unformat_ethernet_interface{only}) && in.at_end()))
        return failure("there is no port {}", params);
    // Stops once the reply is full, so the ports with the highest indexes are the ones left out.
    for (u32 hw_if_index = 1; hw_if_index < vnet_hw_interface_count() && !out.full(); hw_if_index++) {
        if ((only && hw_if_index != only) || !ethernet_get_interface(hw_if_index)) continue;
        const port& shown = ports()[hw_if_index];
        telemetry_dict row = out.dict(shown.hw.name);
        row.add("hw_if_index", u64{hw_if_index});
        // A loopback has no DPDK port number, so its row goes without this key.
        if (shown.has_device()) row.add("port_id", u64{shown.device()});
        row.add("admin_up", shown.admin_up);
        row.add("link_up", shown.hw.link_up());
        row.add("mbps", u64{dpdk_get_port_bandwidth(hw_if_index)});
        const interface_stats stats = shown_counters(shown);
        for (const auto& [name, dpdk_name, value] : COUNTERS) row.add(name, stats.*value);
        // A second reading, taken after the one for the counts above, so packets that arrive in
        // between may appear only here.
        const interface_stats total = dpdk_get_hw_interface_stats(hw_if_index);
        for (const auto& [name, dpdk_name, value] : COUNTERS) row.add(dpdk_name, total.*value);
    }
    return {};
}

std::vector<std::string> port_names() {
    std::vector<std::string> names;
    for (u32 hw_if_index = 1; hw_if_index < vnet_hw_interface_count(); hw_if_index++)
        if (ethernet_get_interface(hw_if_index)) names.push_back(ports()[hw_if_index].hw.name);
    return names;
}

const telemetry_endpoint ports_endpoint{
    "/fwdhost/ports",
    "Each port's state and counters, as show interfaces has them, and its DPDK port id with DPDK's counters "
    "since the start. Takes a port's name or none",
    ports_telemetry, port_names};

const cli_command commands[] = {
    {"show interfaces", "show interfaces [<port>]", show_interfaces},
    {"clear interfaces", "clear interfaces", clear_interfaces},
};

}  // namespace

std::string format_vnet_hw_interface(u32 hw_if_index) {
    // Empty text for local0 as well as for an index that no port has.
    if (!ethernet_get_interface(hw_if_index)) return {};
    const port& shown = ports()[hw_if_index];
    cli_output out;
    out.line("{} is {}, link {}", shown.hw.name, up_or_down(shown.admin_up), up_or_down(shown.hw.link_up()));
    const u64 reported = vnet_hw_interface_reported_speed(hw_if_index);
    // The reported speed is added only when it is known and differs from the device's:
    // 10,000,000,000 bits a second reads "reported as 10000 Mb/s". The division drops any
    // remainder.
    out.line("  hw_if_index {}, sw_if_index {}, driver {}, {} Mb/s{}", hw_if_index, shown.hw.sw_if_index,
             shown.driver, dpdk_get_port_bandwidth(hw_if_index),
             reported && reported != shown.hw.max_rate_bits_per_sec
                 ? fmt::format(", reported as {} Mb/s", reported / 1'000'000)
                 : "");
    out.line("  address {}", mac_text(shown.hw.hw_address));
    for (const mac_addr_t& address : shown.further_addresses) out.line("  also {}", mac_text(address));
    const interface_stats stats = shown_counters(shown);
    // Twenty places hold the largest 64-bit value, so the column stays aligned whatever the count.
    for (const auto& [name, dpdk_name, value] : COUNTERS) out.line("  {:<14}{:>20}", name, stats.*value);
    return out.text;
}

}  // namespace fwd
