// Multicast VPN: the encapsulation and decapsulation of a tunnel, and the copies it sends.
#include "tables/mvpn/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

void snprintf__MVPN_ENCAP_OLE_STR(const lines<mvpn_encap_ole_st>& copy) {
    using f = mvpn_encap_ole_st;
    const auto out = copy.heading(spaced_result_heading);
    out(f::mvpn, f::mldp, f::mldp_v4_exp_null, f::v4_mdt_mtu);
    out[f::mvpn] ? out(f::ip_sa, f::ip_da) : out(f::local_label);
    out(f::checksum, f::v6_mdt_mtu);
}

constexpr printer_row rows[] = {
    INDENTED_FIELDS(MVPN_ENCAP_STR, spaced_result_heading, f::local_decap, f::mldp, f::p2mp,
                    f::p2mp_v4_exp_null, f::encap_fgid, f::encap_mgid, f::encap_stat_ptr_v4,
                    f::encap_stat_ptr_v6, f::backup_fgid, f::backup_mgid, f::encap_ole_cnt, f::encap_ole_base,
                    as("local_label.spare", f::local_label_spare), f::local_label),
    INDENTED_FIELDS(MVPN_DECAP_STR, spaced_result_heading, f::tunnel_stat_ptr, f::v4_vrf_tbl_id,
                    f::v6_vrf_tbl_id, f::tunnel_ifh, f::rpf_id, f::tunnel_uidb),
    PRINTER(MVPN_ENCAP_OLE_STR),
};

}  // namespace

constinit const printer_list mvpn_printers = rows;

}  // namespace fwd
