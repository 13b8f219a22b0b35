// Translates the records of a physical port.
#include "tables/port/logical.h"
#include "tables/port/physical.h"
#include "tables/port/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

using ing_log = uidb_global_ingress_log_st;
using egr_log = uidb_global_egress_log_st;

// Link OAM has taken the port out of service, so every frame goes to the control pipeline.
bool held_by_efm(const ing_log& in) {
    return any_set(in, ing_log::port_efm_block_ingress, ing_log::port_efm_loopback);
}

bool has_port_feature(const ing_log& in) {
    return any_set(in, ing_log::v4_li_enable, ing_log::v6_li_enable, ing_log::tcp_mss_adjust,
                   ing_log::ingress_mac_accounting);
}

// The bits of the port record: those that the input node uses. A member on standby takes no racetrack,
// and its mark sends Layer 2 frames to the port check that drops them.
port_bits_st port_record_bits(const ing_log& in) {
    using f = port_bits_st;
    const bool l3_hash = in[ing_log::bundle_l2_serv_load_bal];
    port_bits_st bits{};
    bits.set(f::l3_lb_hash, l3_hash);
    if (held_by_efm(in)) return bits.set(f::force_l2_ctrl_vector, 1);
    if (in[ing_log::standby_bundle_member]) return bits.set(f::ext, 1);

    // A sampled port needs the feature pipelines too, or its frames would never reach the capture.
    const bool feature = l3_hash || has_port_feature(in) || in[ing_log::port_sample_span];
    return bits.set(f::rt_l2, !l3_hash)
        .set(f::rt_l3, !feature)
        .set(f::gbl_feature, feature)
        .set(f::ext, feature);
}

// The table of port bits has a rule of its own: hashing is not a feature here.
trans_layer_rc hvx_xlate_global_ingress_uidb_2_port_bits_st_rslt(const ing_log& in, port_bits_st& out) {
    using f = port_bits_st;
    const bool feature = has_port_feature(in) || in[ing_log::port_sample_span];
    const bool standby = in[ing_log::standby_bundle_member];
    const bool racetrack = !held_by_efm(in) && !feature && !standby;
    out.set(f::l3_lb_hash, in[ing_log::bundle_l2_serv_load_bal]);
    out.set(f::rt_l3, racetrack).set(f::rt_l2, racetrack && !out[f::l3_lb_hash]);
    out.set(f::force_l2_ctrl_vector, held_by_efm(in));
    out.set(f::gbl_feature, feature).set(f::ext, feature || standby);
    out.set(f::sat, in[ing_log::satHS_1pass]);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_global_ingress_uidb_rslt(const ing_log& in, ingress_port_st& out) {
    using f = ingress_port_st;
    out.set(f::port_bf, port_record_bits(in));
    out.copy(in, f::port_if_handle, f::port_member_iclbundle, f::standby_bundle_member, f::satHS_1pass,
             f::sat_port_unicast_state);
    out.copy(in, f::port_lldp_enable, f::port_efm_enable, f::port_efm_loopback, f::port_efm_block_ingress,
             f::port_elmi_enable, f::port_cfm_enable, f::port_udld_enable);
    out.copy(in, f::port_sample_span, f::port_sample_span_rate, f::qos_before_pbr, f::ingress_mac_accounting,
             f::v4_li_enable, f::v6_li_enable, f::tcp_mss_adjust, f::tcp_mss_l3, f::tcp_mss_l2);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_global_uidb_debug_register_rslt(const ing_log& in, global_uidb_dbg_reg_st& out) {
    using f = global_uidb_dbg_reg_st;
    out.copy(in, f::ptrace_enable, f::ptrace_drop, f::ptrace_uidb_index);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_egr_port_rslt(const egr_log& in, egress_port_st& out, handle_resolver resolve) {
    using f = egress_port_st;
    out.set(f::coherency_always_1, 1);
    out.set(f::if_mac, in[egr_log::my_mac]);
    out.set(f::hw_np_port, in[egr_log::np_port_num]);
    out.set(f::egr_mac_acc, in[egr_log::egress_mac_acc]);
    out.set(f::egr_efm_blk, in[egr_log::port_efm_block_egress_flag]);
    out.set(f::egr_def_qid, in[egr_log::port_default_qid_32b]);
    out.set(f::dflt_q_stats_ptr, resolve(DYN_STATS_STR, in[egr_log::dflt_q_stats_ptr_or_sat_isid]));
    out.copy(in, f::satellite_port_flag, f::satellite_nplocal, f::sat_port_unicast_state,
             f::sat_port_vlan_or_sat_id, f::key_format, f::tcp_mss_l3, f::tcp_mss_l2);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_icu_src_port_rslt(const icu_src_port_st& in, typ_icu_src_port_st& out) {
    using f = typ_icu_src_port_st;
    out.set(f::valid, 1).set(f::match, 1).copy(in, f::mapped_src_port);
    return OK_pushHW;
}

constexpr auto hvx_xlate_global_ingress_uidb_key = hvx_copy_xlate<u16>;

constexpr dispatch_row rows[] = {
    dispatch<port_tables, ING_PORT_STR, hvx_xlate_global_ingress_uidb_key,
             hvx_xlate_global_ingress_uidb_rslt>,
    dispatch<port_tables, PORT_ING_BIT_STR, hvx_xlate_global_ingress_uidb_key,
             hvx_xlate_global_ingress_uidb_2_port_bits_st_rslt>,
    dispatch<port_tables, EGR_PORT_STR, hvx_xlate_global_ingress_uidb_key, hvx_xlate_egr_port_rslt>,
    dispatch<port_tables, GLOBAL_UIDB_DBG_REG_STR, hvx_int_key_xlate,
             hvx_xlate_global_uidb_debug_register_rslt>,
    dispatch<port_tables, ICU_SRC_PORT_STR, hvx_int_key_xlate, hvx_xlate_icu_src_port_rslt>,
};

}  // namespace

dispatch_rows port_rows() { return rows; }

}  // namespace fwd
