#include <fmt/core.h>

#include "controlplane/control_plane.h"
#include "controlplane/qos.h"
#include "tables/policing/logical.h"
#include "wire/ethernet.h"

namespace fwd {
namespace {

// Room for every offset that the packet path adds to an interface's counter.
constexpr u32 counters_per_interface = 64;
constexpr u32 counters_per_port = 4;

// Unlike any index, so that a mix-up of the two shows.
constexpr u32 handle_of(u32 uidb_index) { return 0x0400'0000 | uidb_index << 6; }

// What all four records of an interface have.
template <class Record>
void describe(Record& record, const cp_interface& interface, u32 counters) {
    record.set(Record::status_bit, 1)
        .set(Record::uidb_ifhandle, interface.handle)
        .set(Record::stats_ptr, hvx_lptr_t::of(counters));
}

}  // namespace

cp_interface::cp_interface(control_tables& tables, cp_port* on_port, const interface_options& options)
    : name(options.name),
      port(on_port),
      uidb_index(tables.allocate(HVY_TID_ING_UIDB)),
      handle(handle_of(uidb_index)),
      ingress_counters(tables.allocate_counters(counters_per_interface)),
      egress_counters(tables.allocate_counters(counters_per_interface)),
      tables_(&tables) {
    describe(ingress, *this, ingress_counters);
    describe(l2_ingress, *this, ingress_counters);
    describe(egress, *this, egress_counters);
    describe(l2_egress, *this, egress_counters);

    ingress.set(uidb_ing_l3_st::table_id, options.vrf)
        .set(uidb_ing_l3_st::ipv4_en_bit, options.ipv4)
        .set(uidb_ing_l3_st::ipv6_en_bit, options.ipv6)
        .set(uidb_ing_l3_st::mpls_en_bit, options.mpls)
        .set(uidb_ing_l3_st::ipv4_icmp_punt_bit, options.icmp_punts)
        .set(uidb_ing_l3_st::ipv6_icmp_punt_bit, options.icmp_punts);
    egress.set(uidb_egr_l3_st::portid_or_lagid, port ? port->index : 0)
        .set(uidb_egr_l3_st::qos_uidb_index, uidb_index)
        .set(uidb_egr_l3_st::ipv4_icmp_punt_bit, options.icmp_punts)
        .set(uidb_egr_l3_st::ipv6_icmp_punt_bit, options.icmp_punts);
    l2_ingress.set(uidb_ing_l2_st::l2_uidb, 1).set(uidb_ing_l2_st::uidb_ifhandle_main, handle);
    l2_egress.set(uidb_egr_l2_st::l2_uidb, 1)
        .copy(egress, uidb_egr_l2_st::portid_or_lagid, uidb_egr_l2_st::qos_uidb_index);
}

cp_interface& cp_interface::set_up(bool up) {
    ingress.set(uidb_ing_l3_st::status_bit, up);
    egress.set(uidb_egr_l3_st::status_bit, up);
    l2_ingress.set(uidb_ing_l2_st::status_bit, up);
    l2_egress.set(uidb_egr_l2_st::status_bit, up);
    write();
    return *this;
}

void cp_interface::write() const {
    tables_->write(HVY_TID_ING_UIDB, uidb_index, layer2 ? bytes_of(l2_ingress) : bytes_of(ingress));
    tables_->write(HVY_TID_EGR_UIDB, uidb_index, layer2 ? bytes_of(l2_egress) : bytes_of(egress));
}

void control_plane::set_queue_limit(u32 queue, u32 bytes) {
    write<HVY_TID_WRED>(queue, {.queue_id = u16(queue), .cfg_qlimit = bytes});
}

void control_plane::set_admin_state(const cp_port& port, bool up) {
    send(DPA_REQ_INTF_ADMIN_CHANGE, dpa_req_intf_admin_change_msg_t{port.index, up});
}

void control_plane::write_port_entries(cp_port& port, u32 handle) {
    using in_f = uidb_global_ingress_log_st;
    using out_f = uidb_global_egress_log_st;
    port.queue_counters = allocate_counters(counters_per_port);
    port.ingress = write<HVY_TID_GLOBAL_INGRESS_UIDB>(
        port.index, in_f{}.set(in_f::my_mac, port.mac).set(in_f::port_if_handle, handle));
    port.egress = write<HVY_TID_EGR_PORT>(
        port.index, out_f{}
                        .set(out_f::my_mac, port.mac)
                        .set(out_f::np_port_num, port.index)
                        .set(out_f::port_default_qid_32b, port.default_queue())
                        .set(out_f::dflt_q_stats_ptr_or_sat_isid, hvx_lptr_t::of(port.queue_counters)));
    insert_default_queue(*this, default_queue_nodes(port.index, port.index, port.index));
}

cp_interface& control_plane::add_unbound_interface(const interface_options& options, cp_port* port) {
    cp_interface& added = interfaces_.emplace_back(*this, port, options);
    added.write();
    insert<HVY_TID_IFH2UIDB>(
        added.handle, uidb_ifh_2_uidb_log_st{}.set(uidb_ifh_2_uidb_log_st::uidb_index, added.uidb_index));
    return added;
}

cp_interface& control_plane::add_interface(cp_port& port, const interface_options& options) {
    cp_interface& added = add_unbound_interface(options, &port);
    if (added.name.empty()) added.name = fmt::format("port{}", port.index);
    write_port_entries(port, added.handle);

    dpa_insert_interface_t binding{.port_index = port.index, .uidb_index = added.uidb_index};
    set_field_text(binding.ifname, added.name);
    send(DPA_INSERT_INTERFACE, binding);
    set_admin_state(port, true);
    return added;
}

cp_interface& control_plane::add_vlan(const cp_interface& parent, vlan_tags tags,
                                      const interface_options& options) {
    cp_interface& added = add_unbound_interface(options, parent.port);
    if (added.name.empty())
        added.name = fmt::format("{}.{}", parent.name, tags.outer) +
                     (tags.inner ? fmt::format(".{}", *tags.inner) : "");

    using out_f = uidb_egr_l3_st;
    added.egress.copy(parent.egress, out_f::portid_or_lagid, out_f::bundle_int)
        .set(out_f::vlan_tag1_bit, 1)
        .set(out_f::vlan1_tpid, tags.dot1ad ? ETHERTYPE_DOT1AD : ETHERTYPE_VLAN)
        .set(out_f::vlan1_tag, tags.outer);
    if (tags.inner)
        added.egress.set(out_f::vlan_tag2_bit, 1)
            .set(out_f::vlan2_tpid, ETHERTYPE_VLAN)
            .set(out_f::vlan2_tag, *tags.inner);
    added.ingress.copy(parent.ingress, uidb_ing_l3_st::bundle_int);
    added.l2_ingress.copy(parent.ingress, uidb_ing_l2_st::bundle_int)
        .set(uidb_ing_l2_st::uidb_ifhandle_main, parent.handle);
    added.l2_egress.copy(parent.egress, uidb_egr_l2_st::portid_or_lagid, uidb_egr_l2_st::bundle_int);
    added.write();

    if (parent.port) send(DPA_INSERT_SUB_INTERFACE, sub_interface_request(added, tags));
    return added;
}

dpa_insert_sub_interface_t sub_interface_request(const cp_interface& vlan, vlan_tags tags) {
    dpa_insert_sub_interface_t request{.parent_port_index = vlan.port ? vlan.port->index : 0,
                                       .uidb_index = vlan.uidb_index,
                                       .outer_vlan_id = tags.outer,
                                       .inner_vlan_id = tags.inner.value_or(0),
                                       .num_tags = u8(tags.inner ? 2 : 1),
                                       .dot1ad = tags.dot1ad,
                                       .exact_match = 1};
    set_field_text(request.ifname, vlan.name);
    return request;
}

void control_plane::remove_vlan(const cp_interface& vlan) {
    send(DPA_REMOVE_SUB_INTERFACE, dpa_remove_sub_interface_t{.uidb_index = vlan.uidb_index});
    remove<HVY_TID_IFH2UIDB>(vlan.handle);
    erase(HVY_TID_ING_UIDB, vlan.uidb_index);
    erase(HVY_TID_EGR_UIDB, vlan.uidb_index);
}

const cp_interface* control_plane::find_interface(u32 handle) const {
    const auto found =
        std::find_if(interfaces_.begin(), interfaces_.end(),
                     [&](const cp_interface& interface) { return interface.handle == handle; });
    return found == interfaces_.end() ? nullptr : &*found;
}

}  // namespace fwd
