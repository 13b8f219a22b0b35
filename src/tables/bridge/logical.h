// Bridge domains and their members as the control plane sends them.
#pragma once

#include "tables/common.h"

namespace fwd {

struct hvx_l2_np_ttf_bd_res_st : record<hvx_l2_np_ttf_bd_res_st, 180> {
    FIELD(evpn_bd, 0, 4, 1);
    FIELD(igmp_snoop_enable, 0, 5, 1);
    FIELD(mld_snoop_enable, 0, 6, 1);
    FIELD(core_pw_present, 0, 8, 1);
    FIELD(learn_enable, 0, 9, 1);
    FIELD(no_members_lc, 0, 10, 1);
    FIELD(single_shg0_np, 0, 11, 1);
    FIELD(shg2_only, 0, 12, 1);
    FIELD(valid_shg0, 0, 13, 1);
    FIELD(valid_shg1, 0, 14, 1);
    FIELD(valid_shg2, 0, 15, 1);
    FIELD(learn_limit_nolearn, 0, 18, 1);
    FIELD(learn_limit_drop, 0, 19, 1);
    FIELD(mmrp_en, 0, 21, 1);
    FIELD(bvi, 0, 22, 1);
    FIELD(vni_vxlan, 0, 23, 1);
    FIELD(vni_ivxlan, 0, 24, 1);
    FIELD(vni_ing_replication, 0, 25, 1);
    FIELD(vni_stitching, 0, 26, 1);
    FIELD(p2mp_enabled, 4, 0, 1);
    FIELD(pw_over_bvi, 4, 2, 1);
    FIELD(evpn_flow_label, 4, 3, 1);
    FIELD(hvx_bd_invalid, 4, 4, 1);
    FIELD(thresh_mac_secure, 4, 6, 1);
    FIELD(init_learn_count, 4, 7, 1);
    FIELD(bvi_pw_optimized, 4, 8, 1);
    FIELD(bd_learn_key, 8, 0, 32);
    FIELD(num_members, 12, 0, 32);
    FIELD(fgid_shg0, 20, 0, 32);
    FIELD(fgid_shg1, 24, 0, 32);
    FIELD(fgid_shg2, 28, 0, 32);
    FIELD(mgid_index, 48, 0, 32);
    FIELD(single_shg0_XID, 56, 0, 32);
    FIELD(half_age, 60, 0, 32);
    FIELD(bvi_uidb_index, 76, 0, 32);
    FIELD(vxlan_vnni, 96, 0, 32);
    FIELD(num_vni_shg0, 100, 0, 16);
    FIELD(num_vni_shg1, 102, 0, 16);
    NESTED(mpls_label_type, p2mp_head_int_label, 107);
    FIELD(hdwr_learn_limit, 112, 0, 32);
    FIELD(bd_learn_count, 116, 0, 32);
    FIELD(bvi_pw_xid, 120, 0, 32);
    FIELD(bvi_shg, 124, 0, 8);
    BYTES(bvi_mac_addr, 125, 6);
    NESTED(hvx_lptr_t, rep_root_shg0, 131);
    NESTED(hvx_lptr_t, rep_root_pwoirb, 147);
    NESTED(hvx_lptr_t, rep_root_vniole, 163);
};

struct hvx_l2_np_ttf_bd_mem_key_st : record<hvx_l2_np_ttf_bd_mem_key_st, 16> {
    FIELD(pw_over_bvi, 0, 0, 8);
    FIELD(vni_ing_repl, 2, 0, 8);
    FIELD(bd_id, 4, 0, 32);
    FIELD(copy_num, 8, 0, 32);
};

struct hvx_l2_np_ttf_bd_mem_res_st : record<hvx_l2_np_ttf_bd_mem_res_st, 76> {
    FIELD(active_member, 0, 0, 1);
    FIELD(vni_ole, 0, 1, 1);
    FIELD(evpn_ole, 0, 3, 1);
    FIELD(evpn_label_hash, 0, 5, 1);
    FIELD(evpn_has_xid, 0, 6, 1);
    FIELD(evpn_kwd_enabled, 0, 12, 1);
    FIELD(evpn_class_id, 0, 13, 3);
    FIELD(xid, 4, 0, 32);
    NESTED(mpls_label_type, evpn_label, 32);
    NESTED(mpls_label_type, etree_leaf_label, 37);
    NESTED(hvx_lptr_t, l2vpn_ldi_ptr, 42);
    FIELD(lag_evpn_hash, 58, 0, 8);
    FIELD(nr_ldi_evpn_hash, 59, 0, 8);
    FIELD(r_ldi_evpn_hash, 60, 0, 8);
    FIELD(ext_evpn_hash, 61, 0, 8);
    FIELD(evpn_router_id, 64, 0, 32);
    FIELD(vni_dip, 68, 0, 32);
    FIELD(vni_vrf, 72, 0, 16);
};

template <>
struct logical_table<HVY_TID_BD> {
    using key = u32;
    using result = hvx_l2_np_ttf_bd_res_st;
};
template <>
struct logical_table<HVY_TID_L2_BRGMEM> {
    using key = hvx_l2_np_ttf_bd_mem_key_st;
    using result = hvx_l2_np_ttf_bd_mem_res_st;
};

}  // namespace fwd
