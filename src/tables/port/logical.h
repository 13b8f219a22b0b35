// A physical port as the control plane describes it, one record for each direction.
#pragma once

#include "tables/common.h"

namespace fwd {

// Describes a physical port as the control plane sends it, with one record for the receiving side
// and one for the sending side. The ingress record serves two logical tables: the port's own,
// which feeds both the port record and the table of port bits, and the debug register, for which
// just the ptrace fields are read. A change to an ingress field can therefore reach three physical
// tables.
struct uidb_global_ingress_log_st : record<uidb_global_ingress_log_st, 39> {
    FIELD(port_cfm_enable, 0, 0, 1);
    FIELD(port_elmi_enable, 0, 1, 1);
    FIELD(port_efm_enable, 0, 2, 1);
    // This flag or port_efm_loopback is enough to force the port's frames to the control pipeline.
    FIELD(port_efm_block_ingress, 0, 3, 1);
    FIELD(port_efm_loopback, 0, 4, 1);
    FIELD(ingress_mac_accounting, 0, 5, 1);
    // Becomes l3_lb_hash in both sets of port bits, and takes the Layer 2 racetrack away.
    FIELD(bundle_l2_serv_load_bal, 1, 1, 1);
    FIELD(port_lldp_enable, 1, 7, 1);
    FIELD(port_udld_enable, 2, 0, 1);
    FIELD(port_sample_span, 2, 5, 1);
    FIELD(qos_before_pbr, 2, 7, 1);
    FIELD(v4_li_enable, 3, 4, 1);
    FIELD(port_member_iclbundle, 3, 6, 1);
    FIELD(v6_li_enable, 3, 7, 1);
    FIELD(ptrace_enable, 4, 4, 1);
    FIELD(ptrace_drop, 4, 5, 1);
    FIELD(sat_port_unicast_state, 4, 6, 1);
    FIELD(tcp_mss_adjust, 4, 7, 1);
    FIELD(standby_bundle_member, 5, 0, 1);
    FIELD(satHS_1pass, 5, 2, 1);
    BYTES(my_mac, 7, 6);
    FIELD(port_sample_span_rate, 21, 0, 8);
    FIELD(tcp_mss_l3, 24, 0, 8);
    FIELD(tcp_mss_l2, 25, 0, 8);
    FIELD(ptrace_uidb_index, 27, 0, 16);
    FIELD(port_if_handle, 35, 0, 32);

    // Read when the record is written to the global register.
    FIELD(global_mpls_propagate_ttl, 0, 6, 1);
    FIELD(global_frr, 4, 1, 1);
    FIELD(global_ip_7tuple_lb_hash, 4, 2, 1);
    // Bits are counted on from byte 4, so bit 9 is bit 1 of byte 5, between standby_bundle_member
    // and satHS_1pass.
    FIELD(v6_flow_label_hash_en, 4, 9, 1);
    FIELD(global_mpls_entropy_label, 4, 11, 1);
    FIELD(global_router_id, 13, 0, 32);
    FIELD(router_id_epoch_count, 17, 0, 16);
};

struct uidb_global_egress_log_st : record<uidb_global_egress_log_st, 54> {
    FIELD(egress_mac_acc, 0, 0, 1);
    FIELD(port_efm_block_egress_flag, 0, 2, 1);
    FIELD(satellite_port_flag, 0, 3, 1);
    FIELD(sat_port_unicast_state, 0, 5, 1);
    FIELD(satellite_nplocal, 1, 6, 1);
    FIELD(port_default_qid_32b, 7, 0, 32);
    FIELD(np_port_num, 11, 0, 8);
    FIELD(sat_port_vlan_or_sat_id, 12, 0, 8);
    BYTES(my_mac, 13, 6);
    // A handle, not a number: the translator resolves it as an entry of DYN_STATS_STR.
    NESTED(hvx_lptr_t, dflt_q_stats_ptr_or_sat_isid, 26);
    FIELD(tcp_mss_l2, 44, 0, 8);
    FIELD(tcp_mss_l3, 45, 0, 8);
    FIELD(key_format, 53, 0, 8);
};

struct icu_src_port_st : record<icu_src_port_st, 1> {
    FIELD(mapped_src_port, 0, 0, 8);
};

template <>
struct logical_table<HVY_TID_GLOBAL_INGRESS_UIDB> {
    using key = u16;
    using result = uidb_global_ingress_log_st;
};
template <>
struct logical_table<HVY_TID_GLOBAL_UIDB_DEBUG_REGISTER> {
    using key = u32;
    using result = uidb_global_ingress_log_st;
};
template <>
struct logical_table<HVY_TID_EGR_PORT> {
    using key = u16;
    using result = uidb_global_egress_log_st;
};
template <>
struct logical_table<HVY_TID_ICU_SRC_PORT> {
    using key = u32;
    using result = icu_src_port_st;
};

}  // namespace fwd
