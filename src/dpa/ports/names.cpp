#include "dpa/ports/names.h"

#include "dpa/ports/interfaces.h"
#include "host/cli.h"
#include "host/device.h"
#include "lookup/avl/avl.h"

namespace fwd {
namespace {

struct ifname_map_t : avl2_node_type {
    u32 sw_if_index, uidb_index, port_index;
    std::string ifname;
};

// A tree that owns its nodes.
template <auto Key>
struct ifname_tree : avl_tree_type<ifname_map_t, Key> {
    using tree = avl_tree_type<ifname_map_t, Key>;
    ~ifname_tree() { avl2_destroy<tree>(*this, std::default_delete<ifname_map_t>{}); }

    // A key that is taken keeps its node.
    void add(const ifname_map_t& mapping) {
        if (!avl2_search(*this, mapping.*Key)) avl2_insert(*this, *new ifname_map_t(mapping));
    }
    void remove(const auto& key) { delete avl2_delete(*this, key); }
};

ifname_tree<&ifname_map_t::ifname> tavo_intf_tree;
ifname_tree<&ifname_map_t::sw_if_index> sw_if_index_tree;

std::string_view significant(std::string_view name) { return name.substr(0, 47); }

const ifname_map_t* find_name(std::string_view name) {
    return avl2_search(tavo_intf_tree, significant(name));
}

// Shows every name, or the one that the command gives. False if there is no such name.
bool for_each_chosen(std::string_view name, auto show) {
    if (name.empty())
        return avl2_walk(tavo_intf_tree, [&](const ifname_map_t& entry) { return show(entry), true; });
    const ifname_map_t* entry = find_name(name);
    if (entry) show(*entry);
    return entry;
}

void print_row(const auto& name, const auto& index, const auto& state, const auto& port, cli_output& out) {
    out.line("{:<48}{:>6}  {:<6}{}", name, index, state, port);
}

void print_sw_interface(u32 sw_if_index, std::string_view name, cli_output& out) {
    if (const vnet_sw_interface_t* sw = vnet_get_sw_interface(sw_if_index))
        print_row(name, sw_if_index, sw->admin_up() ? "up" : "down",
                  vnet_get_hw_interface(sw->hw_if_index)->name, out);
}

void print_interface(const ifname_map_t& entry, cli_output& out) {
    if (port_maps.uidb_index_to_sw_if_index[entry.uidb_index]) {
        print_sw_interface(entry.sw_if_index, entry.ifname, out);
    } else if (const bdl_vlan_subintf_t* members = dpa_bundle_vlan_members(entry.uidb_index)) {
        for (u32 port = 0; port < max_ports; ++port)
            if (const u32 member = members->sw_if_index[port])
                print_sw_interface(member, fmt::format("{} {}", entry.ifname, port), out);
    }
}

maybe_error show_dpa_interface(unformat_input_t& in, cli_output& out) {
    const std::string_view name = significant(in.word());
    if (const auto error = in.expect_end()) return error;
    if (!name.empty() && !find_name(name)) return failure("Interface {} not found", name);
    print_row("Name", "Idx", "State", "Port", out);
    for_each_chosen(name, [&](const ifname_map_t& entry) { print_interface(entry, out); });
    return {};
}

void print_port(const ifname_map_t& entry, cli_output& out) {
    const u32 hw_if_index = port_maps.port_index_to_hw_if_index[entry.port_index];
    out.line("\n{}", format_vnet_hw_interface(hw_if_index));
    out.line("Port config:");
    if (const auto error = cli_run(fmt::format("show dpa port-config {}", entry.port_index), out))
        out.line("{}", *error);
    out.line("DPDK device state:\n{}", show_efd(hw_if_index));
    out.line("");
}

maybe_error show_dpa_port(unformat_input_t& in, cli_output& out) {
    const std::string_view name = significant(in.word());
    if (const auto error = in.expect_end()) return error;
    const bool found = for_each_chosen(name, [&](const ifname_map_t& entry) {
        if (entry.port_index != no_port)
            print_port(entry, out);
        else if (!name.empty())
            out.line("{} is a subinterface, not a port", name);
    });
    if (!found) return failure("Port {} not found", name);
    return {};
}

const cli_command commands[] = {
    {"show dpa interface", "show dpa interface [<name>]", show_dpa_interface},
    {"show dpa port", "show dpa port [<name>]", show_dpa_port},
};

}  // namespace

void dpa_add_tavo_intf_mapping(std::string_view name, u32 sw_if_index, u32 uidb_index, u32 port_index) {
    const ifname_map_t mapping{{}, sw_if_index, uidb_index, port_index, std::string(significant(name))};
    sw_if_index_tree.add(mapping);
    tavo_intf_tree.add(mapping);
}

void dpa_remove_tavo_intf_name(std::string_view name, u32 uidb_index) {
    const ifname_map_t* entry = find_name(name);
    if (entry && entry->uidb_index == uidb_index) tavo_intf_tree.remove(significant(name));
}

void dpa_remove_tavo_intf_mapping(u32 sw_if_index, bool remove_all) {
    const ifname_map_t* entry = avl2_search(sw_if_index_tree, sw_if_index);
    if (entry && remove_all) dpa_remove_tavo_intf_name(entry->ifname, entry->uidb_index);
    sw_if_index_tree.remove(sw_if_index);
}

std::string_view dpa_get_tavo_intf_name(u32 sw_if_index) {
    const ifname_map_t* entry = avl2_search(sw_if_index_tree, sw_if_index);
    return entry ? std::string_view(entry->ifname) : "";
}

std::optional<ifname_fields> get_ifname_map_fields(std::string_view name) {
    const ifname_map_t* entry = find_name(name);
    if (!entry || !port_maps.uidb_index_to_sw_if_index[entry->uidb_index]) return std::nullopt;

    const vnet_sw_interface_t* sw = vnet_get_sw_interface(entry->sw_if_index);
    const ifname_map_t* port =
        sw && sw->is_sub() ? avl2_search(sw_if_index_tree, sw->sup_sw_if_index) : entry;
    if (!sw || !port) return std::nullopt;
    return ifname_fields{port_maps.sw_if_index_to_uidb_index[entry->sw_if_index], port->port_index};
}

}  // namespace fwd
