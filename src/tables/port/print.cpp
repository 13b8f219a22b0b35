// Ports and their bits.
#include "tables/port/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

// Prints the physical port entries. The ingress port needs a function because its port bits are a
// record nested inside it, while the egress port and the table of port bits are plain lists of
// fields in the row table.
void snprintf__ING_PORT_STR(const lines<ingress_port_st>& port) {
    using f = ingress_port_st;
    using b = port_bits_st;
    const auto out = port.indented();
    // The nested bits come first and from the highest field down to the lowest, with the same
    // indentation as the port's own fields.
    out.of(out[f::port_bf])(b::pad, b::l3_lb_hash, b::ext, b::sat_encap, b::sat, b::rt_l2, b::rt_l3,
                            b::gbl_feature, b::force_l2_ctrl_vector, b::spare0);
    out(f::v4_li_enable, f::v6_li_enable, f::port_udld_enable, f::ingress_mac_accounting, f::port_cfm_enable,
        f::port_elmi_enable, f::port_efm_enable, f::port_efm_block_ingress, f::port_efm_loopback,
        f::port_lldp_enable, f::qos_before_pbr, f::port_member_iclbundle, f::port_sample_span,
        f::port_sample_span_rate, f::satHS_1pass, f::sat_port_unicast_state, f::port_if_handle);
}

constexpr printer_row rows[] = {
    PRINTER(ING_PORT_STR),
    INDENTED_FIELDS(EGR_PORT_STR, no_heading, f::coherency_always_1, f::satellite_port_flag, f::egr_efm_blk,
                    f::egr_mac_acc, f::if_mac_ms, f::if_mac_ls, f::hw_np_port, f::dflt_q_stats_ptr,
                    f::egr_def_qid, f::satellite_nplocal, f::sat_mac_in_mac, f::sat_dot1q,
                    f::sat_port_vlan_or_sat_id, f::sat_mnm_isid, f::tcam_profile_id, f::key_format),
    FIELDS(PORT_ING_BIT_STR, f::force_l2_ctrl_vector, f::gbl_feature, f::rt_l3, f::rt_l2, f::sat,
           f::sat_encap, f::ext, f::l3_lb_hash, f::pad),
};

}  // namespace

// constinit makes the build fail if the list would need code at start-up, so it is ready before
// dynamic initialisation begins.
constinit const printer_list port_printers = rows;

}  // namespace fwd
