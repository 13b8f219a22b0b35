// Spanning-tree instances, and the peers of a multihomed EVPN segment.
#include "tables/l2_services/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

// Turns physical entries back into text for spanning-tree instances and EVPN peers. `rows` ties
// the two printers to their tables, and `l2_services_printers` makes those rows available outside
// this unit.
void snprintf__MSTI_STR(const lines<msti_res_st>& state) {
    using f = msti_res_st;
    item_list list(state.text);
    list.flags(state, as("ING_BLK", f::ing_stp_blocked), as("EGR_BLK", f::egr_stp_blocked),
               as("LEARN", f::learn_only));
    list.value("learnkey: {}", state[f::learn_key]);
}

void snprintf__EVPN_MH_PEER_STR(const lines<evpn_mh_peer_res_st>& peer) {
    item_list list(peer.text);
    list.block();
    // The cast makes the 32-bit field print as signed: 0xffffffff shows as -1.
    list.value("SHG label:: {}", static_cast<i32>(peer[evpn_mh_peer_res_st::evpn_peer_esi]));
}

constexpr printer_row rows[] = {
    PRINTER(MSTI_STR),
    PRINTER(EVPN_MH_PEER_STR),
};

}  // namespace

constinit const printer_list l2_services_printers = rows;

}  // namespace fwd
