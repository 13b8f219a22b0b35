/*
 * Keeps the control plane's interface mappings in two trees, one keyed by name and one by software
 * interface index, each owning its own copies. Adding offers a mapping to both; removal can take
 * the index and leave the name. The commands and the telemetry endpoint start from the name tree,
 * ask the host for the present state behind an entry, and print or export the resulting rows. The
 * index tree serves lookups that start from a host interface, among them the step from a
 * sub-interface to its parent port.
 */
#include "dpa/ports/names.h"

#include "dpa/ports/interfaces.h"
#include "dpa/stats/state.h"
#include "host/cli.h"
#include "host/device.h"
#include "host/telemetry.h"
#include "lookup/avl/avl.h"
#include "npu/statistics.h"
#include "tables/memory.h"
#include "tables/uidb/egress.h"
#include "tables/uidb/ingress.h"

namespace fwd {
namespace {

// The uidb_index of an entry may stand for several host interfaces, as with a bundle's VLAN, while
// sw_if_index is the single one it was added with. A sub-interface has no_port as its port_index,
// so check that before indexing a port map with it.
struct ifname_map_t : avl2_node_type {
    u32 sw_if_index, uidb_index, port_index;
    std::string ifname;
};

// A tree that owns its nodes.
template <auto Key>
struct ifname_tree : avl_tree_type<ifname_map_t, Key> {
    using tree = avl_tree_type<ifname_map_t, Key>;
    // The nodes come from `new` in add(), so the tree has to delete them itself.
    ~ifname_tree() { avl2_destroy<tree>(*this, std::default_delete<ifname_map_t>{}); }

    // A key that is taken keeps its node.
    void add(const ifname_map_t& mapping) {
        // Each tree judges by its own key: a mapping that one refuses as a duplicate may still
        // enter the other.
        if (!avl2_search(*this, mapping.*Key)) avl2_insert(*this, *new ifname_map_t(mapping));
    }
    void remove(const auto& key) { delete avl2_delete(*this, key); }
};

ifname_tree<&ifname_map_t::ifname> tavo_intf_tree;
ifname_tree<&ifname_map_t::sw_if_index> sw_if_index_tree;

// The result points into the caller's characters and must not outlive them. A name of 50
// characters loses its last 3; a shorter one is returned whole, and cutting twice changes nothing.
std::string_view significant(std::string_view name) { return name.substr(0, 47); }

const ifname_map_t* find_name(std::string_view name) {
    return avl2_search(tavo_intf_tree, significant(name));
}

// Shows every name, or the one that the command gives. False if there is no such name. A `show` that
// answers a bool stops the walk with false.
bool for_each_chosen(std::string_view name, auto show) {
    if (name.empty())
        return avl2_walk(tavo_intf_tree, [&](const ifname_map_t& entry) {
            // A `show` that returns nothing cannot stop the walk, so the true after the comma
            // stands in for its answer.
            if constexpr (std::is_same_v<decltype(show(entry)), bool>)
                return show(entry);
            else
                return show(entry), true;
        });
    const ifname_map_t* entry = find_name(name);
    if (entry) show(*entry);
    return entry;
}

// Lives only for one call of `visit`: `entry` refers to a tree node, and `port` is a view of a
// name held elsewhere. The row has its own sw_if_index because a bundle member's differs from the
// one in the entry.
struct interface_row {
    std::string name;
    const ifname_map_t& entry;
    u32 sw_if_index;
    bool up;
    std::string_view port;
};

// An index for which the host has no interface adds no row. The port shown is the hardware
// interface underneath, so a sub-interface shows the port that carries it.
void add_row(std::vector<interface_row>& rows, const ifname_map_t& entry, u32 sw_if_index, std::string name) {
    if (const vnet_sw_interface_t* sw = vnet_get_sw_interface(sw_if_index))
        rows.push_back({std::move(name), entry, sw_if_index, sw->admin_up(),
                        vnet_get_hw_interface(sw->hw_if_index)->name});
}

// Every name, or the one given, with the host's interface behind it; a bundle's VLAN by member. The rows
// of each name go to `visit` together, until it answers false.
void visit_interface_rows(std::string_view name, auto visit) {
    for_each_chosen(name, [&](const ifname_map_t& entry) {
        std::vector<interface_row> rows;
        // Index 0 means no host interface, here and in the member table below. An entry with
        // neither an interface nor members still reaches `visit`, with an empty list.
        if (port_maps.uidb_index_to_sw_if_index[entry.uidb_index]) {
            add_row(rows, entry, entry.sw_if_index, entry.ifname);
        } else if (const bdl_vlan_subintf_t* members = dpa_bundle_vlan_members(entry.uidb_index)) {
            // Members on ports 2 and 5 give two rows, the entry's name followed by 2 and by 5.
            for (u32 port = 0; port < max_ports; ++port)
                if (const u32 member = members->sw_if_index[port])
                    add_row(rows, entry, member, fmt::format("{} {}", entry.ifname, port));
        }
        return visit(rows);
    });
}

// The header and the rows share this format, which keeps the columns aligned. A full name of 47
// characters still leaves one blank before the index.
void print_row(const auto& name, const auto& index, const auto& state, const auto& port, cli_output& out) {
    out.line("{:<48}{:>6}  {:<6}{}", name, index, state, port);
}

maybe_error show_dpa_interface(unformat_input_t& in, cli_output& out) {
    const std::string_view name = significant(in.word());
    if (const auto error = in.expect_end()) return error;
    // Checked before the header is printed, so an unknown name yields just the error and no empty
    // table.
    if (!name.empty() && !find_name(name)) return failure("Interface {} not found", name);
    print_row("Name", "Idx", "State", "Port", out);
    visit_interface_rows(name, [&](const std::vector<interface_row>& rows) {
        for (const interface_row& row : rows)
            print_row(row.name, row.sw_if_index, row.up ? "up" : "down", row.port, out);
        return true;
    });
    return {};
}

// The pairs that the forwarding plane counts for an interface, from the statistics pointers of its records.
constexpr struct {
    std::string_view name;
    // Chooses the record whose statistics pointer the offset is added to.
    bool egress;
    u32 offset;
} interface_pairs[] = {
    {"l2_unicast_in", false, STATS_IF_LAYER2_UCAST_INPUT_CNT},
    {"l2_broadcast_in", false, STATS_IF_LAYER2_BCAST_INPUT_CNT},
    {"l2_multicast_in", false, STATS_IF_LAYER2_MCAST_INPUT_CNT},
    {"mpls_in", false, STATS_IF_PROTO_MPLS_INPUT_CNT},
    {"ipv4_unicast_in", false, STATS_IF_PROTO_IPV4_UCST_INPUT_CNT},
    {"ipv6_unicast_in", false, STATS_IF_PROTO_IPV6_UCST_INPUT_CNT},
    {"ipv4_multicast_in", false, STATS_IF_PROTO_IPV4_MCST_INPUT_CNT},
    {"ipv6_multicast_in", false, STATS_IF_PROTO_IPV6_MCST_INPUT_CNT},
    {"dropped_in", false, STATS_IF_DROP_INPUT_CNT},
    {"l2_unicast_out", true, STATS_IF_LAYER2_UCAST_OUTPUT_CNT},
    {"l2_multicast_out", true, STATS_IF_LAYER2_MCAST_OUTPUT_CNT},
    {"dropped_out", true, STATS_IF_DROP_OUTPUT_CNT},
};

// Adds nothing unless both the ingress and the egress record can be read.
void add_interface_counters(telemetry_dict& out, u32 uidb_index) {
    uidb_ing_st ingress;
    uidb_egr_st egress;
    if (!read_entry<ING_UIDB_STR>(uidb_index, ingress) || !read_entry<EGR_UIDB_STR>(uidb_index, egress))
        return;
    for (const auto& [name, is_egress, offset] : interface_pairs) {
        // Added in 64 bits: in 32 bits a large pointer plus the offset could wrap to a small
        // number and pass the range check below as another interface's counter.
        const u64 pair =
            u64{is_egress ? egress[uidb_egr_st::stats_p] : ingress[uidb_ing_st::stats_p]} + offset;
        if (pair >= num_dual_stats()) continue;
        dpa_dual_stat sum;
        dpa_sum_dual_stats(u32(pair), {&sum, 1});
        out.add(fmt::format("{}_packets", name), sum.pkt_count);
        out.add(fmt::format("{}_bytes", name), sum.byte_count);
    }
}

maybe_error interfaces_telemetry(telemetry_dict& out, std::string_view params) {
    const std::string_view name = significant(params);
    if (!name.empty() && !find_name(name)) return failure("Interface {} not found", name);
    // A full answer ends the walk, so that many interfaces cost no more than those that fit.
    visit_interface_rows(name, [&](const std::vector<interface_row>& rows) {
        for (const interface_row& row : rows) {
            telemetry_dict shown = out.dict(row.name);
            shown.add("sw_if_index", u64{row.sw_if_index});
            shown.add("uidb_index", u64{row.entry.uidb_index});
            shown.add("admin_up", row.up);
            shown.add("port", row.port);
            // Counters belong to the UIDB index, so the member rows of a bundle's VLAN all read
            // the same ones.
            if (!name.empty()) add_interface_counters(shown, row.entry.uidb_index);
        }
        return !out.full();
    });
    return {};
}

const telemetry_endpoint interfaces_endpoint{
    "/fwdplane/interfaces",
    "Each interface as show dpa interface has it. Takes an interface's name, for its counters too",
    interfaces_telemetry, [] {
        std::vector<std::string> names;
        for_each_chosen("", [&](const ifname_map_t& entry) { names.push_back(entry.ifname); });
        return names;
    }};

// `entry` must have a real port index, because it indexes the port map; show_dpa_port filters out
// no_port first. If the nested command fails, its error is printed in place and the device state
// still follows.
void print_port(const ifname_map_t& entry, cli_output& out) {
    const u32 hw_if_index = port_maps.port_index_to_hw_if_index[entry.port_index];
    out.line("\n{}", format_vnet_hw_interface(hw_if_index));
    out.line("Port config:");
    if (const auto error = cli_run(fmt::format("show dpa port-config {}", entry.port_index), out))
        out.line("{}", *error);
    out.line("DPDK device state:\n{}", show_efd(hw_if_index));
    out.line("");
}

// A port by its name, or else by its port index, as the other commands of the agent take one.
const ifname_map_t* find_port(std::string_view word) {
    // Names win: an interface whose name is a number hides the port with that index.
    if (const ifname_map_t* const entry = find_name(word)) return entry;
    const ifname_map_t* found = nullptr;
    // Without the test for no_port, typing 4294967295 would match a sub-interface.
    if (u32 index = 0; parse_integer(word, index) && index != no_port)
        avl2_walk(tavo_intf_tree, [&](const ifname_map_t& entry) {
            if (entry.port_index == index) found = &entry;
            return !found;
        });
    return found;
}

maybe_error show_dpa_port(unformat_input_t& in, cli_output& out) {
    const std::string_view name = significant(in.word());
    if (const auto error = in.expect_end()) return error;
    // Sub-interfaces are passed over silently when all ports are listed, and explained only when
    // one was asked for by name.
    const auto show = [&](const ifname_map_t& entry) {
        if (entry.port_index != no_port)
            print_port(entry, out);
        else if (!name.empty())
            out.line("{} is a subinterface, not a port", name);
    };
    if (name.empty()) return for_each_chosen(name, show), maybe_error{};
    const ifname_map_t* const entry = find_port(name);
    if (!entry) return failure("Port {} not found", name);
    show(*entry);
    return {};
}

const cli_command commands[] = {
    {"show dpa interface", "show dpa interface [<name>]", show_dpa_interface},
    {"show dpa port", "show dpa port [<name>]", show_dpa_port},
};

}  // namespace

void dpa_add_tavo_intf_mapping(std::string_view name, u32 sw_if_index, u32 uidb_index, u32 port_index) {
    // The name is cut before it is stored because lookups cut theirs too; a longer key could never
    // be found. The leading braces are for the tree node's base.
    const ifname_map_t mapping{{}, sw_if_index, uidb_index, port_index, std::string(significant(name))};
    sw_if_index_tree.add(mapping);
    tavo_intf_tree.add(mapping);
}

// The index check protects the first owner: if UIDB 5 holds a name that UIDB 6 also tried to take,
// removing it for 6 leaves it with 5.
void dpa_remove_tavo_intf_name(std::string_view name, u32 uidb_index) {
    const ifname_map_t* entry = find_name(name);
    if (entry && entry->uidb_index == uidb_index) tavo_intf_tree.remove(significant(name));
}

void dpa_remove_tavo_intf_mapping(u32 sw_if_index, bool remove_all) {
    const ifname_map_t* entry = avl2_search(sw_if_index_tree, sw_if_index);
    // Must come before the index entry goes, since the name is read from that entry. The name tree
    // deletes its own copy, so the string passed here stays valid throughout.
    if (entry && remove_all) dpa_remove_tavo_intf_name(entry->ifname, entry->uidb_index);
    sw_if_index_tree.remove(sw_if_index);
}

// The view points into the index tree's entry and is good only until that mapping is removed.
std::string_view dpa_get_tavo_intf_name(u32 sw_if_index) {
    const ifname_map_t* entry = avl2_search(sw_if_index_tree, sw_if_index);
    return entry ? std::string_view(entry->ifname) : "";
}

std::optional<ifname_fields> get_ifname_map_fields(std::string_view name) {
    const ifname_map_t* entry = find_name(name);
    if (!entry || !port_maps.uidb_index_to_sw_if_index[entry->uidb_index]) return std::nullopt;

    const vnet_sw_interface_t* sw = vnet_get_sw_interface(entry->sw_if_index);
    // A sub-interface has no port index of its own, so its parent's entry supplies it. If the
    // parent has no mapping, the result is nothing.
    const ifname_map_t* port =
        sw && sw->is_sub() ? avl2_search(sw_if_index_tree, sw->sup_sw_if_index) : entry;
    if (!sw || !port) return std::nullopt;
    return ifname_fields{port_maps.sw_if_index_to_uidb_index[entry->sw_if_index], port->port_index};
}

}  // namespace fwd
