// Bridge domains, their members, and the counts of what they learn.
#include "tables/bridge/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

void snprintf__BD_STR(const lines<bridge_domain_results_st>& bd) {
    using f = bridge_domain_results_st;
    item_list list(bd.text);
    list.block("Flags");
    list.flags(bd, as("EVPN BD", f::evpn_bd), as("IGMP Snoop Enable", f::igmp_snoop_en),
               as("MLD Snoop Enable", f::mld_snoop_en), as("Learn Enable", f::learn_en), as("BVI", f::bvi),
               as("BVI PW Optimized", f::bvi_pw_optimized), as("VNI", f::vni),
               as("VNI Ingress Replication", f::vni_ing_replication), as("VNI stitching", f::vni_stitching),
               as("VNI iVXLAN", f::ivxlan), f::coherency, as("Learn limit drop", f::learn_limit_drop),
               as("Learn limit no learn", f::learn_limit_nolearn), as("MMRP Enabled", f::mmrp_en),
               as("P2MP Tree Enabled", f::vpls_lsm), as("PW over BVI", f::pw_over_bvi),
               as("EVPN Flow Label", f::evpn_flow_label));
    list.none_if_empty();
    list.value("Learn Key: 0x{:02x}", bd[f::bd_learn_key]);
    list.value("Full Age: {}", bd[f::full_age]);
    list.value("Learn limit: {}", bd[f::bd_learn_limit]);
    if (bd[f::bvi]) list.value("BVI TCAM index: 0x{:06x}", bd[f::bvi_uidb_index]);
    if (bd[f::vni_ing_replication]) {
        list.value("rep_root_vniole: 0x{:08x}", bd[f::rep_root_vniole]);
    } else if (bd[f::vni]) {
        list.value("vnid: {}", bd[f::vxlan_vnni]);
    } else if (bd[f::bvi_pw_optimized]) {
        list.value("BVI PW XID: 0x{:08x}", bd[f::bvi_pw_xid]);
        list.value("BVI MAC MS: 0x{:04x}", bd[f::mac_ms]);
        list.value("BVI MAC LS: 0x{:08x}", bd[f::mac_ls]);
    }
    if (bd[f::vpls_lsm]) list.value("Head-end P-Tree Int Label: {}", bd[f::lsm_local_label]);
}

void snprintf__BD_EXT_STR(const lines<bridge_domain_ext_results_st>& bd) {
    using f = bridge_domain_ext_results_st;
    item_list list(bd.text);
    list.block("Flags");
    list.flags(bd, as("CorePW Present", f::core_pw_present), as("No members this LC", f::no_members_lc),
               as("Single SHG0 NP", f::single_shg0_np), as("SHG2 Only", f::shg2_only));
    list.value("mgid index: {}", bd[f::mgid_index]);
    list.flags(bd, as("shg0 valid", f::valid_shg0), as("shg1 valid", f::valid_shg1),
               as("shg2 valid", f::valid_shg2), f::coherency);
    if (bd[f::single_shg0_np])
        list.value("single_shg0_xid: 0x{:08x}", bd[f::single_shg0_XID]);
    else
        list.value("rep root shg0: 0x{:08x}", bd[f::rep_root_shg0]);
    list.value_unless_zero("PWoIRB root: 0x{:08x}", bd[f::rep_root_pwoirb]);
    list.value("fgid shg0: 0x{:06x}", bd[f::fgid_shg0]);
    list.value("fgid shg1: 0x{:06x}", bd[f::fgid_shg1]);
    list.value("fgid shg2: 0x{:06x}", bd[f::fgid_shg2]);
    list.value("Learn Key: 0x{:02x}", bd[f::bd_learn_key]);
    list.value("fgid shg0 hi: 0x{:02x}", bd[f::fgid_shg0_hi]);
    list.value("fgid shg1 hi: 0x{:02x}", bd[f::fgid_shg1_hi]);
    list.value("fgid shg2 hi: 0x{:02x}", bd[f::fgid_shg2_hi]);
    list.value("Full Age: {}", bd[f::full_age]);
}

void snprintf__L2_BRGMEM_STR(const lines<bridge_domain_member_st>& member) {
    using f = bridge_domain_member_st;
    item_list list(member.text);
    list.block("Brg mem Flags");
    list.flags(member, as("active", f::active_member), as("evpn-ole", f::evpn_ole),
               as("evpn-xid-lookup", f::evpn_xid_lookup), as("evpn-label-hash", f::evpn_label_hash),
               as("evpn-kwd", f::evpn_kwd_enabled), as("vni-ole", f::vni_ole));
    list.none_if_empty();
    if (member[f::evpn_ole]) {
        using v = f::olist_evpn;
        list.value("evpn-class-id: {}", member[f::evpn_class_id]);
        list.value("Label: {}", member[v::evpn_label / mpls_label_st::label]);
        list.value("Lag hash: 0x{:x}", member[v::lag_hash]);
        list.value("etree label: {}", member[v::etree_leaf_label / mpls_label_st::word]);
        list.value("nr-ldi hash: 0x{:x}", member[v::nr_ldi_hash]);
        list.value("L2VPN LDI: {}", member[v::l2vpn_ldi_ptr]);
        list.value("r-ldi hash: 0x{:x}", member[v::r_ldi_hash]);
        list.value("router-id: {}", ipv4_text(byteswap(member[v::router_id])));
        list.value("hash-ext: 0x{:x}", member[v::hash_ext]);
    } else if (member[f::vni_ole]) {
        list.value("vni_dip: {}", ipv4_text(member[f::olist_vni::vni_dip]));
        list.value("vni_vrf: {}", member[f::olist_vni::vni_vrf]);
    }
    list.value("XID: 0x{:08x}", member[f::xid]);
}

constexpr printer_row rows[] = {
    PRINTER(BD_STR),
    PRINTER(BD_EXT_STR),
    FIELDS(BD_LEARN_COUNT_STR, f::count),
    FIELDS(XID_LEARN_COUNT_STR, f::count),
    PRINTER(L2_BRGMEM_STR),
};

}  // namespace

constinit const printer_list bridge_printers = rows;

}  // namespace fwd
