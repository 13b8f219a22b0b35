// VLAN sub-interfaces, of one port or of a bundle.
#include <deque>
#include <utility>

#include "dpa/ports/interfaces.h"
#include "dpa/ports/names.h"
#include "host/ethernet.h"

namespace fwd {
namespace {

using insert_request = dpa_insert_sub_interface_t;

// A request's own port count is held to this before a span over `bundle_ports` is made with it.
constexpr u32 max_bundle_port_count = 63;

// Member tables by `bdl_vlan_subif_cb_index`. Index 0 means none, and is never handed out.
std::deque<bdl_vlan_subintf_t> bundle_subif_pool(1);
// Indexes that free_member_table has given back. They are used again, the latest first, before the
// pool grows.
std::vector<u32> free_member_tables;

// This refers into the stored configuration of the UIDB, so assigning through it attaches or
// detaches the table that dpa_bundle_vlan_members will find.
u32& member_table_index(u32 uidb) {
    return port_maps.precreate_uidb_config.find(uidb)->bdl_vlan_subif_cb_index;
}

// The pool starts with one unused entry, so the first table made has index 1: the size is then 2,
// less 1.
u32 allocate_member_table() {
    if (free_member_tables.empty()) {
        bundle_subif_pool.emplace_back();
        return bundle_subif_pool.size() - 1;
    }
    const u32 index = free_member_tables.back();
    free_member_tables.pop_back();
    return index;
}

// The members must be gone from the host already, as the emptied entry forgets their interface
// numbers. `index` refers to the stored configuration, so it has to be pushed on the free list
// before it is zeroed; the other way round would hand out index 0, which means none.
void free_member_table(u32 uidb) {
    u32& index = member_table_index(uidb);
    for (const std::string& name : bundle_subif_pool[index].names) dpa_remove_tavo_intf_name(name, uidb);
    bundle_subif_pool[index] = {};
    free_member_tables.push_back(index);
    index = 0;
}

// Such a sub-interface takes the priority-tagged frames away from its port's main interface.
bool is_vlan0_sub(const sub_interface_match& match) {
    // An outer ID of 0 does not by itself mean VLAN 0: match_of also leaves 0 there when a single
    // tag is matched by ranges. Hence the tests for ranges and for the wildcard.
    return match.num_tags == 1 && match.outer_vlan_id == 0 && match.tag_ranges.empty() &&
           !match.outer_vlan_id_any;
}

std::optional<sub_interface_match> match_of(const insert_request& request) {
    // Both counts come from the message. The second one sizes the span over `tag_ranges` below, so
    // it is checked before that array is read.
    if (request.num_tags > 2 || request.num_tag_ranges > std::size(request.tag_ranges)) return std::nullopt;
    sub_interface_match match{.num_tags = request.num_tags,
                              .outer_vlan_id = request.outer_vlan_id,
                              .inner_vlan_id = request.inner_vlan_id,
                              .dot1ad = bool(request.dot1ad & 1),
                              .exact_match = bool(request.exact_match & 1),
                              .default_sub = bool(request.default_sub & 1),
                              .outer_vlan_id_any = bool(request.outer_vlan_id_any & 1),
                              .inner_vlan_id_any = bool(request.inner_vlan_id_any & 1)};
    for (const auto& range : std::span(request.tag_ranges, request.num_tag_ranges))
        match.tag_ranges.push_back({range.min, range.max});
    // Ranges take the place of the single ID of the innermost tag. With two tags, outer ID 100 and
    // a range 10-20, the inner ID becomes 0 and the outer stays 100; with one tag it is the outer
    // ID that becomes 0.
    if (!match.tag_ranges.empty()) (match.num_tags == 1 ? match.outer_vlan_id : match.inner_vlan_id) = 0;
    return match;
}

void log_request(const insert_request& request, u32 port, u32 sw_if_index) {
    log_debug(
        debug_area::intf,
        "Ins sub-i/f: {} sw_if_index: {} parent_port: {} uidb: {} bundle_uidb: {} ovlan_id={} ivlan_id={} "
        "num_tags={} dot1ad={} exact_match={} default_sub={} ovlan_id_any={} ivlan_id_any={} "
        "num_tag_ranges={}\n",
        field_text(request.ifname), sw_if_index, port, request.uidb_index, request.bundle_uidb_index,
        request.outer_vlan_id, request.inner_vlan_id, request.num_tags, request.dot1ad, request.exact_match,
        request.default_sub, request.outer_vlan_id_any, request.inner_vlan_id_any, request.num_tag_ranges);
    for (u32 i = 0; i < request.num_tag_ranges; ++i)
        log_debug(debug_area::intf, "vlan tag range {}: {}-{}\n", i, request.tag_ranges[i].min,
                  request.tag_ranges[i].max);
}

// After a failure the host is as it was.
maybe_error create_in_host(u32 parent, u32 sub_id, const sub_interface_match& match, u32& sw_if_index) {
    if (auto error = vnet_create_sw_interface(parent, sub_id, match, sw_if_index)) return error;
    // The number is only known once the host has made the interface, so one beyond the input
    // records is taken back here.
    if (sw_if_index >= max_sw_interfaces) {
        vnet_delete_sw_interface(sw_if_index);
        return failure("no input record for sw_if_index {}", sw_if_index);
    }
    // This comes last because neither failure above would undo it. delete_sub_interface turns it
    // on again for the parent.
    if (is_vlan0_sub(match)) ethernet_configure_vlan0(parent, false);
    return {};
}

// Makes one host sub-interface, as a member if the UIDB index is a bundle's VLAN. True if it has put an
// error into `tx`.
bool dpa_create_sub_interface(u32 port, const insert_request& request, dpa_msg_t& tx) {
    // A limit of 0 means no limit. Each member of a bundle's VLAN counts on its own, so one VLAN
    // over four ports uses four of the allowance.
    const u32 uidb = request.uidb_index, limit = dpa_input_main.subint_max;
    if (limit && dpa_input_main.subint_active >= limit) {
        log_error("Sub i/f create failed: maximum {} sub-i/fs\n", limit);
        return dpa_error(tx, DPA_ERR_SUBINT_LIMIT, {limit});
    }
    const auto match = match_of(request);
    if (!match) return dpa_error(tx, DPA_ERR_SUBINT_INVALID);
    const vnet_hw_interface_t* parent = dpa_port_interface(port);
    if (!parent) {
        log_debug(debug_area::intf, "No hw_if_index for port {}\n", port);
        return dpa_error(tx, DPA_ERR_SUBINT_INVALID);
    }

    bdl_vlan_subintf_t* members = dpa_bundle_vlan_members(uidb);
    u32 sw_if_index = 0;
    // A slot of 0 means that the port is not a member yet. A repeated port is refused before the
    // host is touched, so the existing member stays. All members share one UIDB index, so the port
    // goes into the upper half of the sub-interface ID to tell them apart: port 3 with UIDB 0x120
    // gives 0x30120.
    const auto error = members && members->sw_if_index[port]
                           ? failure("port {} is a member already", port)
                           : create_in_host(parent->sw_if_index, port << 16 | uidb, *match, sw_if_index);
    // Logged before the error is looked at, so that a refused request leaves its details in the
    // log too.
    log_request(request, port, sw_if_index);
    if (error) {
        log_error("sub-i/f create failed: {:.199}\n", *error);
        return dpa_error(tx, DPA_ERR_SUBINT_CREATE);
    }

    const std::string_view name = field_text(request.ifname);
    port_maps.sw_if_index_to_uidb_index.set(sw_if_index, uidb);
    // A bundle's VLAN has several host interfaces behind one UIDB index, so this direction holds 0
    // for it. The insert handler then lets further members in, and the remove handler goes on to
    // look for a member table.
    port_maps.uidb_index_to_sw_if_index.set(uidb, members ? 0 : sw_if_index);
    if (members) {
        members->sw_if_index[port] = sw_if_index;
        // Members usually bring the same name, which is kept once. It outlives the single members
        // and is removed with the table, in free_member_table.
        if (!std::count(members->names.begin(), members->names.end(), name))
            members->names.emplace_back(name);
    }
    dpa_add_tavo_intf_mapping(name, sw_if_index, uidb, no_port);
    dpa_install_uidb_config(sw_if_index, port_maps.precreate_uidb_config[uidb], port);
    ++dpa_input_main.subint_active;
    return no_reply;
}

// Members that can be made stay, whatever happens to the others; the reply is the last failure.
bool insert_bundle_vlan(const insert_request& request, dpa_msg_t& tx) {
    // The table must be attached before any port is handled, since dpa_create_sub_interface makes
    // a member only if it finds one. A later request for the same UIDB adds to the table it
    // already has.
    u32& table = member_table_index(request.uidb_index);
    if (table == 0) table = allocate_member_table();
    log_debug(
        debug_area::intf,
        "Alloc bdl_vlan_subif_cb_index {} for uidb {} on bundle uidb {}  explicit bundle_port_count {}\n",
        table, request.uidb_index, request.bundle_uidb_index, request.bundle_port_count);
    if (request.bundle_port_count > max_bundle_port_count)
        return dpa_error(tx, DPA_ERR_SUBINT_CREATE, {request.bundle_port_count});

    bool failed = false;
    // With a count of 0 nothing is made here, but the table stays attached, and ports can then
    // join one at a time through requests without a bundle UIDB.
    for (const u32 port : std::span(request.bundle_ports, request.bundle_port_count)) {
        if (!dpa_create_sub_interface(port, request, tx)) continue;
        log_error("Failed to create bundle vlan sub interface uidb {} on explicit port {}\n",
                  request.uidb_index, port);
        failed = true;
    }
    return failed;
}

void delete_sub_interface(u32 uidb, u32 sw_if_index, bool with_its_name) {
    dpa_remove_tavo_intf_mapping(sw_if_index, with_its_name);
    port_maps.sw_if_index_to_uidb_index.set(sw_if_index, 0);
    port_maps.uidb_index_to_sw_if_index.set(uidb, 0);

    // A copy, not a reference: the match and the parent are still needed after the host has
    // deleted the interface.
    const vnet_sw_interface_t deleted = *vnet_get_sw_interface(sw_if_index);
    vnet_delete_sw_interface(sw_if_index);
    if (is_vlan0_sub(deleted.sub)) ethernet_configure_vlan0(deleted.sup_sw_if_index, true);
    --dpa_input_main.subint_active;
}

void remove_from_bundle_vlan(const dpa_remove_sub_interface_t& request, bdl_vlan_subintf_t& members) {
    const u32 uidb = request.uidb_index;
    const bool whole = !request.bundle_member();
    if (whole)
        log_debug(debug_area::intf, "Rem entire bundle vlan sub-intf on uidb {} sub_if_index {}\n", uidb,
                  member_table_index(uidb));
    else
        log_debug(debug_area::intf, "Rem bundle vlan sub-intf on uidb {} sub_if_index {} port {} \n", uidb,
                  member_table_index(uidb), request.port_index);

    // Empty slots are passed over, so naming a port that is not a member changes nothing and is
    // not an error. Each slot is zeroed as its interface goes, which lets the port be added again.
    for (u32 port = 0; port < max_ports; ++port)
        if (members.sw_if_index[port] && (whole || port == request.port_index))
            delete_sub_interface(uidb, std::exchange(members.sw_if_index[port], 0), false);
    // Removing single members, even the last one, keeps the table and its names, so the UIDB
    // remains a bundle's VLAN until the whole of it is removed.
    if (whole) free_member_table(uidb);
}

}  // namespace

// Null for a UIDB without a member table. The pointer stays good while other tables are added,
// because a deque does not move its elements when it grows at the end.
bdl_vlan_subintf_t* dpa_bundle_vlan_members(u32 uidb_index) {
    const u32 index = port_maps.precreate_uidb_config[uidb_index].bdl_vlan_subif_cb_index;
    return index ? &bundle_subif_pool[index] : nullptr;
}

bool dpa_handle_insert_sub_interface(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<insert_request>();
    const u32 port = request.parent_port_index, uidb = request.uidb_index;
    if (port >= max_ports) return dpa_error(tx, DPA_ERR_INVALID_PORT, {port});
    if (uidb >= max_uidbs) return dpa_error(tx, DPA_ERR_INVALID_UIDB, {uidb});
    if (request.bundle_uidb_index) return insert_bundle_vlan(request, tx);

    // This stops a second plain sub-interface only. A bundle's VLAN has 0 in this map, and a
    // repeated port is caught in dpa_create_sub_interface.
    if (port_maps.uidb_index_to_sw_if_index[uidb]) {
        log_debug(debug_area::intf, "{}: uidb {:#x} already associated\n", __func__, uidb);
        return dpa_error(tx, DPA_ERR_SUBINT_EXISTS, {uidb});
    }
    if (const u32 table = member_table_index(uidb))
        log_debug(debug_area::intf, "Add bdl mbr port {} into vlan (uidb {}) at bdl_vlan_subif_cb_index {}\n",
                  port, uidb, table);
    return dpa_create_sub_interface(port, request, tx);
}

bool dpa_handle_remove_sub_interface(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_remove_sub_interface_t>();
    // Removing one member depends on `port_index`, so that form is served only if the message
    // holds the complete structure.
    if (request.bundle_member() && rx.data.size() < sizeof request) return dpa_error(tx, DPA_ERR_NOT_SERVED);
    const u32 uidb = request.uidb_index;
    if (uidb >= max_uidbs) return dpa_error(tx, DPA_ERR_INVALID_UIDB, {uidb});

    if (const u32 sw_if_index = port_maps.uidb_index_to_sw_if_index[uidb]) {
        // The map can also lead to an interface that is not a sub-interface, and that one must not
        // be deleted by this message.
        if (!vnet_get_sw_interface(sw_if_index)->is_sub())
            return dpa_error(tx, DPA_ERR_SUBINT_REMOVE, {uidb});
        log_debug(debug_area::intf, "Rem sub-i/f {} sw_if_index: {} uidb: {}\n",
                  dpa_get_tavo_intf_name(sw_if_index), sw_if_index, uidb);
        delete_sub_interface(uidb, sw_if_index, true);
    } else if (bdl_vlan_subintf_t* members = dpa_bundle_vlan_members(uidb)) {
        remove_from_bundle_vlan(request, *members);
    } else {
        log_error("Failed to remove bundle vlan sub interface, uidb {}\n", uidb);
        return dpa_error(tx, DPA_ERR_SUBINT_REMOVE, {uidb});
    }
    return no_reply;
}

}  // namespace fwd
