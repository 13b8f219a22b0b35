// The records of a physical port, at its port number, and the two small tables beside them.
#pragma once

#include "tables/table.h"

namespace fwd {

// What the input node ORs into the ingress header of every frame from the port.
struct port_bits_st : record<port_bits_st, 2> {
    // The whole half-word, over the same bits as the fields below. A port without features,
    // hashing or holds has rt_l3 and rt_l2 set, which reads as 0x0060.
    FIELD(value, 0, 0, 16);
    FIELD(spare0, 0, 0, 3);
    // When the port is held by EFM, the port record sets no other bit beside this one except
    // l3_lb_hash.
    FIELD(force_l2_ctrl_vector, 0, 3, 1);
    FIELD(gbl_feature, 0, 4, 1);
    // Cleared as soon as a feature needs the full pipeline. In the port record hashing counts as
    // such a feature; in the table of port bits it does not.
    FIELD(rt_l3, 0, 5, 1);
    FIELD(rt_l2, 0, 6, 1);
    FIELD(sat, 0, 7, 1);
    FIELD(sat_encap, 0, 8, 2);
    // Set for a port with features and also for a standby member, which in the port record has
    // this bit without gbl_feature.
    FIELD(ext, 0, 10, 1);
    FIELD(l3_lb_hash, 0, 11, 1);
    FIELD(pad, 0, 12, 4);
};

struct ingress_port_st : record<ingress_port_st, 16> {
    // Three bits hold rates up to 7, while the logical field has eight.
    FIELD(port_sample_span_rate, 0, 0, 3);
    FIELD(port_sample_span, 0, 3, 1);
    FIELD(port_member_iclbundle, 0, 4, 1);
    FIELD(qos_before_pbr, 0, 5, 1);
    FIELD(port_lldp_enable, 0, 6, 1);
    FIELD(port_efm_loopback, 0, 7, 1);
    FIELD(port_efm_block_ingress, 0, 8, 1);
    FIELD(port_efm_enable, 0, 9, 1);
    FIELD(port_elmi_enable, 0, 10, 1);
    FIELD(port_cfm_enable, 0, 11, 1);
    FIELD(ingress_mac_accounting, 0, 12, 1);
    FIELD(port_udld_enable, 0, 13, 1);
    FIELD(v6_li_enable, 0, 14, 1);
    FIELD(v4_li_enable, 0, 15, 1);
    // Same layout as an entry of PORT_ING_BIT_STR, but filled by a rule of its own, so the two can
    // differ for one port. With sampling as the sole feature this one is 0x0450 and the table's is
    // 0x0410.
    NESTED(port_bits_st, port_bf, 2);
    FIELD(sat_port_unicast_state, 5, 4, 1);
    FIELD(satHS_1pass, 5, 5, 1);
    FIELD(standby_bundle_member, 5, 6, 1);
    FIELD(tcp_mss_adjust, 5, 7, 1);
    FIELD(tcp_mss_l3, 6, 0, 8);
    FIELD(tcp_mss_l2, 7, 0, 8);
    FIELD(port_if_handle, 12, 0, 32);
};

struct egress_port_st : record<egress_port_st, 32> {
    // The address is stored in two pieces, two bytes at 0 and four at 4, because the flags of
    // bytes 2 and 3 lie between them. The next two fields read the same pieces as numbers.
    SPLIT_MAC(if_mac, 0, 2, 4);
    FIELD(if_mac_ms, 0, 0, 16);
    FIELD(if_mac_ls, 4, 0, 32);
    FIELD(egr_mac_acc, 2, 12, 1);
    FIELD(egr_efm_blk, 2, 13, 1);
    FIELD(satellite_port_flag, 2, 14, 1);
    FIELD(coherency_always_1, 2, 15, 1);
    FIELD(dflt_q_stats_ptr, 8, 0, 24);
    FIELD(hw_np_port, 11, 0, 8);
    FIELD(egr_def_qid, 12, 0, 32);
    FIELD(sat_port_vlan_or_sat_id, 17, 0, 8);
    FIELD(sat_port_unicast_state, 18, 12, 1);
    FIELD(sat_dot1q, 18, 13, 1);
    FIELD(sat_mac_in_mac, 18, 14, 1);
    FIELD(satellite_nplocal, 18, 15, 1);
    FIELD(key_format, 20, 0, 3);
    FIELD(tcam_profile_id, 20, 3, 5);
    FIELD(sat_mnm_isid, 21, 0, 24);
    FIELD(tcp_mss_l3, 26, 0, 8);
    FIELD(tcp_mss_l2, 27, 0, 8);
};

// Which interface's packets are traced.
struct global_uidb_dbg_reg_st : record<global_uidb_dbg_reg_st, 4> {
    FIELD(ptrace_enable, 0, 14, 1);
    FIELD(ptrace_drop, 0, 15, 1);
    // The upper half of the register word: tracing interface 5 with ptrace_enable set and
    // ptrace_drop clear gives 0x00054000.
    FIELD(ptrace_uidb_index, 0, 16, 16);
};

struct typ_icu_src_port_st : record<typ_icu_src_port_st, 8> {
    FIELD(mapped_src_port, 2, 0, 8);
    FIELD(valid, 3, 0, 1);
    FIELD(match, 3, 4, 1);
};

template <>
struct table<PORT_ING_BIT_STR> {
    using entry = port_bits_st;
};
template <>
struct table<ING_PORT_STR> {
    using entry = ingress_port_st;
};
template <>
struct table<EGR_PORT_STR> {
    using entry = egress_port_st;
};
template <>
struct table<GLOBAL_UIDB_DBG_REG_STR> {
    using entry = global_uidb_dbg_reg_st;
};
template <>
struct table<ICU_SRC_PORT_STR> {
    using entry = typ_icu_src_port_st;
};

}  // namespace fwd
