// GRE tunnels, and the VXLAN networks of bridge domains.
#include "tables/print/printers.h"
#include "tables/tunnel/physical.h"

namespace fwd {

namespace {

void snprintf__VNI_INFO_STR(const lines<vni_info_results_st>& vni) {
    using f = vni_info_results_st;
    item_list list(vni.text);
    list.block("Flags");
    list.flags(vni, as("DF_Block", f::egr_df_block), as("ING_DF_Block", f::ing_df_block),
               as("EGR STP Block", f::egr_stp_block));
    list.none_if_empty();
    list.block();
    list.value("stats-ptr: 0x{:06x}", vni[f::base_stats_ptr]);
    list.value("xid: 0x{:08x}", vni[f::sxid]);
    list.value("bd_id: {}", vni[f::bd_id]);
    list.value("tnnl_vrf: {}", vni[f::tnnl_vrf]);
    list.value("sip: {}", ipv4_text(vni[f::tnnl_sip]));
    list.value("tnnl_ifh: 0x{:08x}", vni[f::tnnl_ifh]);
    list.value("dip: {}", ipv4_text(vni[f::tnnl_mcast_dip]));
    list.value_unless_zero("ESI: {}", vni[f::evpn_esi]);
}

constexpr printer_row rows[] = {
    INDENTED_FIELDS(GRE_ENCAP_STR, no_heading, f::ipv6_src_addr, f::ipv6_dst_addr),
    INDENTED_FIELDS(GRE_IFH2INDEX_STR, result_heading, f::match, f::valid, f::gre_encap_index),
    INDENTED_FIELDS(GRE_QUAL_STR, spaced_result_heading, f::ipinip_adj, f::ka_rx_enabled, f::proto_state,
                    f::match_bit, f::valid_bit, f::gre_uidb_index),
    PRINTER(VNI_INFO_STR),
};

}  // namespace

constinit const printer_list tunnel_printers = rows;

}  // namespace fwd
