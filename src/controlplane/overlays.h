// Overlays that end at the router: the steps of a service chain, and the L2TP sessions of PPPoE
// subscribers.
//
//     const hvx_lptr_t group = add_service_function(cp, {here, peer, 9});
//     add_service_step(cp, 0x102, 1, nsh_step_f{}.set(nsh_step_f::num_entry, 1).set(nsh_step_f::next_ptr,
//     group)); add_l2tp_subscriber(cp, port1, {.subscriber_mac = mac, .pppoe_session = 7, .session = 0x10002,
//     ...});
#pragma once

#include "controlplane/control_plane.h"
#include "tables/logical/nsh.h"
#include "tables/logical/subscriber.h"

namespace fwd {

using nsh_step_f = nsh_spisi_hash_res_st;

// A service function behind VXLAN-GPE, and the group of it alone, whose handle a step names.
struct cp_service_function {
    u32 source, destination;  // of the outer IPv4 header
    u32 vni;
};
hvx_lptr_t add_service_function(control_plane& cp, const cp_service_function& function);

// What the chain `spi` does at service index `si`.
void add_service_step(control_plane& cp, u32 spi, u8 si, const nsh_step_f& step);

// How a chain ends whose step looks up its metadata: the context word at `location`, once masked, and
// the step's disposition choose the action.
void add_service_end(control_plane& cp, u8 location, u32 value, u32 disposition,
                     const nsh_term_default_action_entry_st& action);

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
