// Main interfaces, and the input records of interfaces of every kind.
#include "dpa/ports/interfaces.h"

#include "dpa/ports/names.h"
#include "host/ethernet.h"

namespace fwd {

void dpa_install_uidb_config(u32 sw_if_index, uidb_config_t record, u32 port_index) {
    // The record was passed by value, so the port goes into a copy. The master record stays free
    // of it and can serve several host interfaces.
    record.baf_hdr.set(baf_f::baf_port, port_index).set(baf_f::logical_port, port_index);
    vekinput_main.uidb_config.set(sw_if_index, record);
}

void check_for_port_l2_mode_change(u32 sw_if_index, bool new_l2_uidb) {
    // Compares with the record that is still installed, so this has to run before
    // dpa_install_uidb_config replaces it. Afterwards the two would agree and the host's mode
    // would not change.
    if (vekinput_main.uidb_config[sw_if_index].baf_hdr[baf_f::l2_uidb] == new_l2_uidb) return;
    log_debug(debug_area::intf, "Changing port {} (sw_if_index {}) to match {} vlan tags\n",
              dpa_get_tavo_intf_name(sw_if_index), sw_if_index, new_l2_uidb ? "any" : "no");
    ethernet_sw_interface_set_l2_mode(sw_if_index, new_l2_uidb);
}

bool dpa_handle_insert_interface(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_insert_interface_t>();
    const u32 port = request.port_index, uidb = request.uidb_index;
    const std::string_view name = field_text(request.ifname);
    log_debug(debug_area::intf, "Ins i/f: port={} uidb={}\n", port, uidb);

    // Both indexes are checked before they are used on the maps. A port within the limit can still
    // have no interface, which the null check below answers with the same error.
    if (port >= max_ports) return dpa_error(tx, DPA_ERR_INVALID_PORT, {port});
    if (uidb >= max_uidbs) return dpa_error(tx, DPA_ERR_INVALID_UIDB, {uidb});
    const vnet_hw_interface_t* hw = dpa_port_interface(port);
    if (!hw) return dpa_error(tx, DPA_ERR_INVALID_PORT, {port});

    log_debug(debug_area::intf, "Ins i/f: {} hw_if_index: {} port: {} uidb: {}\n", name, hw->hw_if_index,
              port, uidb);
    // 0 stands for unbound. An existing binding is logged and then overwritten, and the request
    // goes on.
    if (const u32 bound = port_maps.uidb_index_to_sw_if_index[uidb])
        log_debug(debug_area::intf, "Warning: uidb {:#x} already associated to {}\n", uidb, bound);
    log_debug(debug_area::intf, "Renaming {} to {} (hw_if_index: {})\n", hw->name, name, hw->hw_if_index);
    vnet_rename_interface(hw->hw_if_index, name);

    port_maps.uidb_index_to_sw_if_index.set(uidb, hw->sw_if_index);
    port_maps.sw_if_index_to_uidb_index.set(hw->sw_if_index, uidb);
    dpa_add_tavo_intf_mapping(name, hw->sw_if_index, uidb, port);
    ethernet_configure_vlan0(hw->sw_if_index, true);

    const uidb_config_t& master = port_maps.precreate_uidb_config[uidb];
    // The mode change comes first because it needs the old record for its comparison.
    check_for_port_l2_mode_change(hw->sw_if_index, master.baf_hdr[baf_f::l2_uidb]);
    dpa_install_uidb_config(hw->sw_if_index, master, port);
    return no_reply;
}

// The port keeps its name and its input record, and so goes on forwarding.
bool dpa_handle_remove_interface(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const u32 uidb = rx.body<dpa_remove_interface_t>().uidb_index;
    if (uidb >= max_uidbs) return dpa_error(tx, DPA_ERR_INVALID_UIDB, {uidb});

    // Read before the maps are cleared, since the rest of the removal works from this index. It is
    // 0 if nothing was bound.
    const u32 sw_if_index = port_maps.uidb_index_to_sw_if_index[uidb];
    // Logged ahead of the removal, while the name can still be looked up.
    log_debug(debug_area::intf, "Rem i/f {} sw_if_index: {} uidb: {}\n", dpa_get_tavo_intf_name(sw_if_index),
              sw_if_index, uidb);
    dpa_remove_tavo_intf_mapping(sw_if_index, true);
    // Both directions are set to 0, the value that dpa_handle_insert_interface takes as unbound,
    // so the same UIDB index can be bound again without a warning.
    port_maps.sw_if_index_to_uidb_index.set(sw_if_index, 0);
    port_maps.uidb_index_to_sw_if_index.set(uidb, 0);
    return no_reply;
}

}  // namespace fwd
