// Ports, mark bits, the map of interface handles, and bundles.
#include "tables/lag/physical.h"
#include "tables/port/physical.h"
#include "tables/print/printers.h"
#include "tables/uidb/ingress.h"

namespace fwd {

namespace {

void snprintf__ING_PORT_STR(const lines<ingress_port_st>& port) {
    using f = ingress_port_st;
    using b = port_bits_st;
    const auto out = port.indented();
    out.of(out[f::port_bf])(b::pad, b::l3_lb_hash, b::ext, b::sat_encap, b::sat, b::rt_l2, b::rt_l3,
                            b::gbl_feature, b::force_l2_ctrl_vector, b::spare0);
    out(f::v4_li_enable, f::v6_li_enable, f::port_udld_enable, f::ingress_mac_accounting, f::port_cfm_enable,
        f::port_elmi_enable, f::port_efm_enable, f::port_efm_block_ingress, f::port_efm_loopback,
        f::port_lldp_enable, f::qos_before_pbr, f::port_member_iclbundle, f::port_sample_span,
        f::port_sample_span_rate, f::satHS_1pass, f::sat_port_unicast_state, f::port_if_handle);
}

void snprintf__PORT_MARK_BIT_STR(const lines<mark_bits_st>& out) {
    using f = mark_bits_st;
    out(f::l2_uidb);
    if (out[f::l2_uidb])
        out.under("l2: ")(f::l2::rt, f::l2::vpls, f::l2::mark_21, f::l2_uidb, f::line_status_up, f::ext_req,
                          f::l2::mark_13_4);
    else
        out.under("l3: ")(f::l3::rt_v4, f::l3::rt_v6, f::l3::rt_mpls, f::l2_uidb, f::line_status_up,
                          f::l3::ipv4_en, f::l3::ipv6_en, f::l3::mpls_en, f::l3::fast_ext_req, f::ext_req,
                          f::l3::read_bng_uidb_ext, f::l3::global_vrf);
}

// A row of the bundle's members. The last column is the number of queues over which the member spreads.
void snprintf__LAG_STR(const lines<lag_mem_info_fields_st>& out) {
    using f = lag_mem_info_fields_st;
    constexpr u32 lbe = 1 << 11, lbsz = 1 << 10;
    const u32 encoded = out[f::vqi_voq];
    const u32 vqi = encoded & lbe ? encoded & ~(lbe | lbsz) : encoded;
    const int queues = !(encoded & lbe) ? 0 : encoded & lbsz ? 8 : 4;
    out.text.print("{:4} {:6} {:6} {:6} {:8}\n", out[f::lag_selector], out[f::np_local], vqi,
                   out[f::np_port_id], queues);
}

void snprintf__LAG_INFO_STR(const lines<lag_tbl_info_fields_st>& out) {
    using f = lag_tbl_info_fields_st;
    out.text.print("  0x{:08x}             {:4}        {:1}\n", out[f::global_mem_base_ptr],
                   out[f::num_members_global], out[f::truncate_hash]);
}

constexpr printer_row rows[] = {
    PRINTER(ING_PORT_STR),
    INDENTED_FIELDS(EGR_PORT_STR, no_heading, f::coherency_always_1, f::satellite_port_flag, f::egr_efm_blk,
                    f::egr_mac_acc, f::if_mac_ms, f::if_mac_ls, f::hw_np_port, f::dflt_q_stats_ptr,
                    f::egr_def_qid, f::satellite_nplocal, f::sat_mac_in_mac, f::sat_dot1q,
                    f::sat_port_vlan_or_sat_id, f::sat_mnm_isid, f::tcam_profile_id, f::key_format),
    FIELDS(PORT_ING_BIT_STR, f::force_l2_ctrl_vector, f::gbl_feature, f::rt_l3, f::rt_l2, f::sat,
           f::sat_encap, f::ext, f::l3_lb_hash, f::pad),
    PRINTER(PORT_MARK_BIT_STR),
    PRINTED_BY(ING_UIDB_MARK_BITS_STR, snprintf__PORT_MARK_BIT_STR),
    INDENTED_FIELDS(IFH2UIDB_STR, spaced_result_heading, f::uidb_index, f::valid, f::match, f::bvi),
    PRINTER(LAG_STR),
    PRINTER(LAG_INFO_STR),
    INDENTED_FIELDS(PROT_LAG_STR, spaced_result_heading, f::c3_header_ver, f::multicast_flag, f::fgid_or_sfp,
                    f::multicast_group, f::app_id),
};

}  // namespace

constinit const printer_list port_printers = rows;

}  // namespace fwd
