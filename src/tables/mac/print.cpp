// Stations that bridge domains learn, and the mailboxes that carry them between host and NP.
#include "tables/mac/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

void snprintf__L2_SMAC_STR(const lines<l2_ufib_st>& out) {
    using f = l2_ufib_st;
    using v = f::service;
    out(f::local, f::static_mac, f::hybrid_mac, f::lag, f::global_xid, f::pw, f::bvi, f::vni, f::evpn_rmt_mac,
        f::filter, f::vxlan_mac_mh, f::l3_pexa_vni, f::hi_cap_vqi, f::evpn_multi_home, f::mac_secure_enable,
        f::mac_secure_actions, f::evpn_local_lrn, f::evpn_lrn_from_inj, f::move_count, f::thresh_mac_secure,
        f::etree_leaf, f::timestamp, f::xid_learn_key, f::bd_learn_key);
    if (out[f::bvi])
        out.heading("bvi:\n")(f::uidb_index);
    else
        out.heading("xid:\n")(as("xid.raw", f::xid), f::xid_learn_ptr);
    if (out[f::vni]) {
        const auto tunnel = out.heading("vni:\n");
        out[f::vxlan_mac_mh] ? tunnel(as("int_label_key.label_key", v::label_key)) : tunnel(v::tnnl_dip);
        tunnel(v::tnnl_vrf);
    }
    out(f::bdid_ms, f::bdid_ls, f::mac_ms, f::mac_ls);
}

constexpr printer_row rows[] = {
    PRINTER(L2_SMAC_STR), PRINTED_BY(L2_MBX_HOST_TO_NP_STR, snprintf__L2_SMAC_STR),
    PRINTED_BY(L2_MBX_NP_TO_HOST_STR, snprintf__L2_SMAC_STR),  // although its layout is another
};

}  // namespace

constinit const printer_list mac_printers = rows;

}  // namespace fwd
