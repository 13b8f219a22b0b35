// Bridge domains, and the members to which they flood.
#pragma once

#include "tables/label.h"

namespace fwd {

struct bridge_domain_results_st : record<bridge_domain_results_st, 32> {
    FIELD(coherency, 0, 0, 1);
    FIELD(bvi_pw_optimized, 0, 11, 1);
    FIELD(mld_snoop_en, 0, 12, 1);
    FIELD(igmp_snoop_en, 0, 13, 1);
    FIELD(learn_limit_drop, 0, 14, 1);
    FIELD(learn_limit_nolearn, 0, 15, 1);
    FIELD(vni_stitching, 0, 16, 1);
    FIELD(thresh_mac_secure, 0, 17, 1);
    FIELD(ivxlan, 0, 18, 1);
    FIELD(evpn_flow_label, 0, 19, 1);
    FIELD(mmrp_en, 0, 20, 1);
    FIELD(pw_over_bvi, 0, 22, 1);
    FIELD(vpls_lsm, 0, 23, 1);
    FIELD(vni_ing_replication, 0, 24, 1);
    FIELD(vni, 0, 25, 1);
    FIELD(bvi, 0, 26, 1);
    FIELD(evpn_bd, 0, 29, 1);
    FIELD(learn_en, 0, 30, 1);
    FIELD(valid, 0, 31, 1);
    FIELD(bd_learn_key, 4, 0, 8);
    FIELD(bd_learn_limit, 5, 0, 24);
    FIELD(bvi_shg, 8, 0, 8);
    FIELD(full_age, 9, 0, 8);
    FIELD(bvi_uidb_index, 10, 0, 16);
    FIELD(rep_root_vniole, 12, 0, 32);  // with `vni_ing_replication`
    FIELD(vxlan_vnni, 13, 0, 24);       // else with `vni`
    FIELD(bvi_pw_xid, 12, 0, 32);       // else
    FIELD(lsm_local_label, 17, 0, 24);
    SPLIT_BYTES(bvi_mac_addr, 24, 2, 28, 4);
    FIELD(mac_ms, 24, 0, 16);
    FIELD(mac_ls, 28, 0, 32);
};

// What flooding needs, by split-horizon group.
struct bridge_domain_ext_results_st : record<bridge_domain_ext_results_st, 32> {
    FIELD(coherency, 0, 0, 1);
    FIELD(valid_shg2, 0, 1, 1);
    FIELD(valid_shg1, 0, 2, 1);
    FIELD(valid_shg0, 0, 3, 1);
    FIELD(mgid_index, 0, 5, 19);
    FIELD(core_pw_present, 0, 27, 1);
    FIELD(single_shg0_np, 0, 28, 1);
    FIELD(shg2_only, 0, 29, 1);
    FIELD(no_members_lc, 0, 30, 1);
    FIELD(valid, 0, 31, 1);
    FIELD(single_shg0_XID, 4, 0, 32);  // with `single_shg0_np`
    FIELD(rep_root_shg0, 4, 0, 32);    // without
    FIELD(rep_root_pwoirb, 8, 0, 32);
    FIELD(fgid_shg0, 12, 0, 32);
    FIELD(fgid_shg1, 16, 0, 32);
    FIELD(fgid_shg2, 20, 0, 32);
    FIELD(fgid_shg2_hi, 24, 0, 8);
    FIELD(fgid_shg1_hi, 25, 0, 8);
    FIELD(fgid_shg0_hi, 26, 0, 8);
    FIELD(bd_learn_key, 27, 0, 8);
    FIELD(full_age, 31, 0, 8);
};

// The addresses learnt in a bridge domain, or on one of its ports.
struct learn_count_st : record<learn_count_st, 4> {
    FIELD(count, 0, 0, 32);
};

// A bridge domain has three lists of members.
enum bridge_member_list_e : u8 { BRIDGE_LIST_FLOOD, BRIDGE_LIST_PW_OVER_BVI, BRIDGE_LIST_VNI };

struct bridge_domain_member_key_st : record<bridge_domain_member_key_st, 6> {
    FIELD(bd_id, 0, 0, 24);
    FIELD_AS(bridge_member_list_e, type, 3, 0, 8);
    FIELD_BE(olist_idx, 4, 0, 16);
};

struct bridge_domain_member_st : record<bridge_domain_member_st, 32> {
    FIELD(vni_ole, 0, 23, 1);
    FIELD(evpn_class_id, 0, 24, 3);
    FIELD(evpn_kwd_enabled, 0, 27, 1);
    FIELD(evpn_label_hash, 0, 28, 1);
    FIELD(evpn_xid_lookup, 0, 29, 1);
    FIELD(evpn_ole, 0, 30, 1);
    FIELD(active_member, 0, 31, 1);
    FIELD(xid, 8, 0, 32);
    struct olist_evpn {
        FIELD(lag_hash, 12, 0, 8);
        NESTED(mpls_label_st, evpn_label, 13);
        FIELD(nr_ldi_hash, 16, 0, 8);
        NESTED(mpls_label_st, etree_leaf_label, 17);
        FIELD(r_ldi_hash, 20, 0, 8);
        FIELD(l2vpn_ldi_ptr, 21, 0, 24);
        FIELD(router_id, 24, 0, 32);
        FIELD(hash_ext, 31, 0, 8);
    };
    struct olist_vni {
        FIELD(vni_dip, 12, 0, 32);
        FIELD(vni_vrf, 18, 0, 16);
    };
};

template <>
struct table<BD_STR> {
    using entry = bridge_domain_results_st;
};
template <>
struct table<BD_EXT_STR> {
    using entry = bridge_domain_ext_results_st;
};
template <>
struct table<BD_LEARN_COUNT_STR> {
    using entry = learn_count_st;
};
template <>
struct table<XID_LEARN_COUNT_STR> : table<BD_LEARN_COUNT_STR> {};
template <>
struct table<L2_BRGMEM_STR> {
    using key = bridge_domain_member_key_st;
    using entry = bridge_domain_member_st;
};

}  // namespace fwd
