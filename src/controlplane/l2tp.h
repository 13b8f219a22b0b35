// The L2TP sessions of PPPoE subscribers, whose frames the router (the LAC) carries to an LNS and back.
//
//     add_l2tp_subscriber(cp, port1, {.subscriber_mac = mac, .pppoe_session = 7, .session = 0x10002, ...});
#pragma once

#include "controlplane/control_plane.h"
#include "tables/subscriber/logical.h"

namespace fwd {

// A PPPoE subscriber of `parent`, whose frames an L2TP session of the router (the LAC) carries to the LNS
// and back.
struct cp_l2tp_session {
    mac_addr_t subscriber_mac;
    u16 pppoe_session;
    u32 session;  // the LAC's tunnel and session, by which the LNS's packets find the subscriber
    u32 lac, lns;
    u16 lns_tunnel, lns_session;
    u16 source_port = 1702;
};
cp_interface& add_l2tp_subscriber(control_plane& cp, cp_interface& parent, const cp_l2tp_session& session);
// Writes the session's entry anew, with further marks.
void write_l2tp_session(control_plane& cp, const cp_interface& subscriber, const cp_l2tp_session& session,
                        const l2tp_sid_leaf_st& marks);

}  // namespace fwd
