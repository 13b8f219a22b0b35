// GRE and IP-in-IP tunnels, over IPv4 and IPv6. Each step is a further pass of the packet; the calls by
// which a pass meets a tunnel and asks for the next are in dplane/entries.h.
#pragma once

#include "dplane/gre/outer_header.h"

namespace fwd {

// ---- Into a tunnel. All passes run their own tail work.

// What the tunnel of `adjacency` takes from the pass `pass` that meets it with the payload of `length` bytes
// at `payload`: its parameters, the payload, and `hash`, by which its own route chooses. It only reads the
// adjacency, and writes `tunnel` alone. gre_encap_egr (dplane/entries.h) takes them so, with the hash of
// gre_encap_egr_hash, and then asks for the tunnel's pass.
void read_gre_encap_egr(env_view env, const txadj_fields_st& adjacency, egr_pass pass, const u8* payload,
                        u32 length, u32 hash, gre_encap_egr_param_st& tunnel);

// The hash by which the route of the tunnel of `adjacency` chooses, for a packet that the egress stage meets
// it with: the one that the fabric header carries, but for a flood copy's own. It only reads the adjacency,
// the fabric header and the packet's flags.
u32 gre_encap_egr_hash(env_view env, const txadj_fields_st& adjacency);

// Follows the route to the far end, and sends the payload across the fabric to where that leads.
template <class Transport>
void gre_encap_second_pass_ing(env_t env);

// Follows that route again, puts the outer headers on and sends the result. A labelled route gets its
// local label, and the third pass switches that.
template <class Transport>
void gre_encap_second_pass_egr(env_t env);
void gre_encap_third_pass_egr(env_t env);

// Asks for the egress pass for a packet that the control plane sends out of the tunnel `ifhandle`. A unicast
// fabric header stands in front of it.
void gre_encap_preroute(env_t env, const hvx_pit_entry_st& entry, u32 ifhandle, gre_payload_e type,
                        const u8* payload, u32 length);

// A replicated copy cannot wait for a further pass. If `entry_code` names an egress pass of a tunnel, this
// runs it and what follows it at once.
void gre_encap_copy_egr(env_t env);

// ---- Out of a tunnel: the inner packet, as received by the tunnel's interface

template <class Family>
void gre_decap_ip_inner_second_pass(env_t env);
void gre_decap_clns_inner_second_pass(env_t env);

}  // namespace fwd
