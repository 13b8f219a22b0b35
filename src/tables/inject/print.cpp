// The pre-route interface table, which says what the interface of an injected packet is.
#include "tables/inject/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

void snprintf__PRRT_PIT_STR(const lines<hvx_pit_entry_st>& out) {
    using f = hvx_pit_entry_st;
    using gre = f::gre;
    using pwhe = f::pwhe;
    out.heading(spaced_result_heading)(f::l3_mtu);
    out.under("  flags: ")(f::ipoe_valid, f::pppoe_valid, f::pwhe_subscriber, f::pwhe_adjacency,
                           f::gre_adjacency);
    out.under("  l3:  ")(f::l3::dst_mac_ms);
    out.under("  l3: ")(f::l3::pppoe_id, f::l3::dst_mac_ls);
    out.under("  gre: ")(gre::dont_fragment, gre::tos_reflect, gre::gre_key_present, gre::gre_ipv6_transport,
                         gre::df_copy, gre::unicast_stats_index, gre::stats_index, gre::tos, gre::ttl,
                         gre::checksum, dotted_as_stored{gre::src_ip}, dotted_as_stored{gre::dst_ip},
                         gre::gre_key, gre::vrf_id, gre::gre_lookup_proto);
    out.under("  pwhe: ")(pwhe::uidb_index, pwhe::pwhe_vc11, pwhe::pwhe_cw, pwhe::vc_hash,
                          pwhe::internal_label, pwhe::vc_label);
}

constexpr printer_row rows[] = {
    PRINTER(PRRT_PIT_STR),
};

}  // namespace

constinit const printer_list inject_printers = rows;

}  // namespace fwd
