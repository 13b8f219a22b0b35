/*
 * Carries inserted table entries over to the host side: interface records, the Layer 2 mode of
 * ports, port bits, MAC addresses and the efd settings. For an interface, the logical ingress
 * record decides who is affected: the interface itself, the member ports of a bundle, or the
 * members of a bundle's VLAN. Each UIDB index with a precreated master record has that updated
 * first, and copies of it are then installed on the host interfaces concerned. An index with no
 * interface behind it changes only its master.
 */
#include "dpa/ports/side_effects.h"

#include "dpa/ports/interfaces.h"
#include "host/device.h"
#include "tables/memory.h"
#include "tables/uidb/logical.h"

namespace fwd {
namespace {

// What an interface's logical ingress record says of its place in a bundle.
struct bundle_role {
    bool l2;
    bool bundle;  // a bundle, or a VLAN or member of one
    u32 parent;   // of a member port; only the Layer 3 form has one

    // The bit that tells the two forms apart is itself read through the Layer 3 form, so it must
    // sit in the same place in both. Only then can the bundle bit be read through the right one.
    explicit bundle_role(bytes_view logical) {
        const auto l3_form = uidb_ing_l3_st::from_bytes(logical);
        l2 = l3_form[uidb_ing_l3_st::l2_uidb];
        bundle = l2 ? uidb_ing_l2_st::from_bytes(logical)[uidb_ing_l2_st::bundle_int]
                    : l3_form[uidb_ing_l3_st::bundle_int];
        parent = l2 ? 0 : l3_form[uidb_ing_l3_st::bundle_parent_uidb];
    }
};

// Calls action(port, sw_if_index) for the main interface of each member port.
void for_each_member_port(u32 bundle_uidb, auto action) {
    if (bundle_uidb == 0) return;  // the parent of every port that is no member
    for (u32 port = 0; port < dpa_port_count(); ++port) {
        const u32 sw_if_index = port_maps.port_index_to_sw_if_index[port];
        // A port whose software index is 0 has no host interface and is skipped.
        if (sw_if_index && vekinput_main.uidb_config[sw_if_index].parent_uidb == bundle_uidb)
            action(port, sw_if_index);
    }
}

// A member port receives as its bundle does, and remembers whose member it is.
void install_bundle_record(u32 bundle_uidb, u32 port, u32 sw_if_index) {
    // Works on a copy of the bundle's master, so setting the parent leaves the master itself
    // unchanged.
    uidb_config_t record = port_maps.precreate_uidb_config[bundle_uidb];
    record.parent_uidb = bundle_uidb;
    dpa_install_uidb_config(sw_if_index, record, port);
}

// The header is updated in place and keeps whatever is not set here.
void copy_marks(baf_hdr_ing_st& header, mark_bits_st marks) {
    using l2 = mark_bits_st::l2;
    using l3 = mark_bits_st::l3;
    using to = baf_f::mark_l3;

    // The Layer 2 marks in the places of these have the same positions, in the entry as in the header.
    header.copy(marks, baf_f::l2_uidb, baf_f::line_status_up, baf_f::ext_req)
        .set(to::rt_v4, marks[l3::rt_v4])
        .set(to::rt_v6, marks[l3::rt_v6])
        .set(to::rt_mpls, marks[l3::rt_mpls])
        .set(to::ipv4_en, marks[l3::ipv4_en])
        .set(to::ipv6_en, marks[l3::ipv6_en])
        .set(to::mpls_en, marks[l3::mpls_en]);
    // Layer 2 and Layer 3 interfaces need different marks. The Layer 2 mark is split over two
    // fields: the low one takes its bottom bits, and the shift by that field's width brings down
    // the rest. fast_ext_req is cleared so that no value stays from an earlier Layer 3 use.
    if (marks[mark_bits_st::l2_uidb])
        header.set(baf_f::mark_bits_low, marks[l2::mark_13_4])
            .set(baf_f::mark_l2::mark_13_12, marks[l2::mark_13_4] >> baf_f::mark_bits_low.width)
            .set(to::fast_ext_req, 0);
    else
        header.set(to::read_bng_uidb_ext, marks[l3::read_bng_uidb_ext])
            .set(to::global_vrf, marks[l3::global_vrf])
            .set(to::fast_ext_req, marks[l3::fast_ext_req]);
}

void update_master_record(uidb_config_t& master, u32 uidb_index, mark_bits_st marks, bytes_view logical) {
    copy_marks(master.baf_hdr, marks);
    master.baf_hdr.set(baf_f::uidb_index, uidb_index).set(baf_f::l3_offset, 1);  // configured
    // The fields below exist only in the Layer 3 form. For a Layer 2 interface the VRF and RPF
    // settings keep their former values.
    if (marks[mark_bits_st::l2_uidb]) return;

    const auto l3_form = uidb_ing_l3_st::from_bytes(logical);
    // One table id serves both IPv4 and IPv6.
    master.v4_vrf = master.v6_vrf = l3_form[uidb_ing_l3_st::table_id];
    master.v4_rpf_enable = l3_form[uidb_ing_l3_st::ipv4_rpf_check_bit];
    master.v6_rpf_enable = l3_form[uidb_ing_l3_st::ipv6_rpf_check_bit];
}

// Goes through the hardware interface, so a sub-interface gives the port that carries it. The
// index must belong to an existing interface, as the pointer is used unchecked.
u32 port_of(u32 sw_if_index) {
    return port_maps.hw_if_index_to_port_index[vnet_get_sw_interface(sw_if_index)->hw_if_index];
}

}  // namespace

void dpa_int_side_effect_ing_log_uidb_insert(u32 uidb_index, bytes_view logical) {
    const bundle_role role(logical);
    if (role.bundle) {
        // A bundle's VLAN does not decide the mode of the ports beneath it; the bundle's own
        // record does.
        if (dpa_bundle_vlan_members(uidb_index)) return;
        return for_each_member_port(uidb_index,
                                    [&](u32, u32 member) { check_for_port_l2_mode_change(member, role.l2); });
    }
    const u32 sw_if_index = port_maps.uidb_index_to_sw_if_index[uidb_index];
    // A sub-interface likewise has no say in the mode of its port, and an unbound index has no
    // port to change.
    if (!sw_if_index || vnet_get_sw_interface(sw_if_index)->is_sub()) return;
    // With a parent, the mode comes from the parent's ingress record in table memory: a member
    // with a Layer 3 record still goes to Layer 2 if its bundle is Layer 2.
    const bool l2 = role.parent ? (*table_entry<ING_UIDB_STR>(role.parent))[uidb_ing_st::l2_uidb] : role.l2;
    check_for_port_l2_mode_change(sw_if_index, l2);
}

void dpa_int_side_effect_ing_uidb_insert(u32 uidb_index, mark_bits_st marks, bytes_view logical) {
    uidb_config_t* master = port_maps.precreate_uidb_config.find(uidb_index);
    if (!master) return;
    const bundle_role role(logical);
    // Comes before any install below, because those copy the master.
    update_master_record(*master, uidb_index, marks, logical);
    master->parent_uidb = role.parent;

    const u32 bound = port_maps.uidb_index_to_sw_if_index[uidb_index];
    // Tested first, since a bundle's VLAN also has the bundle bit set and would otherwise be taken
    // for the bundle itself. The position in the member table is the port number.
    if (const bdl_vlan_subintf_t* members = dpa_bundle_vlan_members(uidb_index)) {
        for (u32 port = 0; port < max_ports; ++port)
            if (const u32 member = members->sw_if_index[port]) dpa_install_uidb_config(member, *master, port);
    } else if (role.bundle && !role.parent) {
        // A change to the bundle is repeated on each member port, which keeps them receiving
        // alike.
        for_each_member_port(uidb_index,
                             [&](u32 port, u32 member) { install_bundle_record(uidb_index, port, member); });
    } else if (bound && role.parent) {
        // The member gets the bundle's master, not the one just updated from its own entry.
        install_bundle_record(role.parent, port_of(bound), bound);
    } else if (bound) {
        dpa_install_uidb_config(bound, *master, port_of(bound));
    }
}

void dpa_int_side_effect_ing_port_insert(u32 port_index, const ingress_port_st& entry,
                                         const mac_addr_t& mac) {
    const vnet_hw_interface_t* hw = dpa_port_interface(port_index);
    if (!hw)
        return log_debug(debug_area::intf, "Ignoring side effect for port {}, num_ports is {}\n", port_index,
                         dpa_input_main.num_ports_found);

    port_config_t& config = *vekinput_main.port_config.find(port_index);
    const port_bits_st bits = entry[ingress_port_st::port_bf];
    // The bits are placed through a blank header and its word1 taken, which puts them at the
    // positions that a real header has them in. This happens before the MAC checks, so an entry
    // with a zero or unchanged address still updates them.
    config.portbits =
        baf_hdr_ing_st{}
            .set(baf_f::port_bits_l3_lb_hash, bits[port_bits_st::l3_lb_hash])
            .set(baf_f::port_bits_ext, bits[port_bits_st::ext])
            .set(baf_f::port_bits_sat_encap, bits[port_bits_st::sat_encap])
            .set(baf_f::port_bits_sat, bits[port_bits_st::sat])
            .set(baf_f::port_bits_rt_l2, bits[port_bits_st::rt_l2])
            .set(baf_f::port_bits_rt_l3, bits[port_bits_st::rt_l3])
            .set(baf_f::port_bits_gbl_feature, bits[port_bits_st::gbl_feature])
            .set(baf_f::port_bits_force_l2_ctrl_vector, bits[port_bits_st::force_l2_ctrl_vector])
            .set(baf_f::port_bits_2_0, bits[port_bits_st::spare0])[baf_f::word1];

    if (mac == mac_addr_t{})
        return log_debug(debug_area::intf, "Ignoring 0 MAC address on interface {}\n", hw->name);
    // Spares the device a call when an entry is inserted again with the same address.
    if (mac == config.mac_address) return;
    log_debug(debug_area::intf, "Changing i/f {} MAC address to {:02x}{:02x}.{:02x}{:02x}.{:02x}{:02x}\n",
              hw->name, mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    if (const auto error = dpdk_set_mac_address(hw->hw_if_index, mac))
        return log_error("Setting mac address for {} failed ({:.255})\n", hw->name, *error);
    // Recorded only once the device has accepted it. After a failure the old address stays here,
    // so inserting the same entry again retries the change.
    config.mac_address = mac;
}

// Keeps no state: each insert passes on the complete set, with every value followed by its op, for
// IP, then MPLS, then VLAN.
void dpa_int_side_effect_efd_config_insert(const hvx_efd_config_st& entry) {
    using f = hvx_efd_config_st;
    efd_config(entry[f::enabled], entry[f::ip_prec], entry[f::ip_op], entry[f::mpls_exp], entry[f::mpls_op],
               entry[f::vlan_cos], entry[f::vlan_op]);
}

}  // namespace fwd
