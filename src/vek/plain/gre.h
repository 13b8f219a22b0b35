// The head end of a plain GRE or IP-in-IP tunnel in the egress half of the plain way (egress.h). A
// packet whose route leads plainly to the adjacency of a tunnel over IPv4 is encapsulated and sent on in
// "vek-ingress", where neither the tunnel's own egress nor the route to its far end asks anything of it:
//
// - the payload's pass, which meets the tunnel: an adjacency of a tunnel that leads nowhere else, to an
//   interface that is up and no bundle, within its MTU, whose port and features have nothing to do;
// - the tunnel's pass: a far end whose leaf leads plainly, by the members that the payload's hash chooses,
//   to an adjacency with no label to push and no tunnel of its own, and room for the outer headers.
//
// Each fact is a predicate of the two passes of the full way, and each effect one of their bodies. Any
// other packet goes across the fabric to "vek-egress", as before.
//
// A routed packet of the racetrack whose next hop's receive adjacency takes it into such a tunnel takes the
// ingress stage's part in "vek-ingress" too, where the stage would only route it there: the payload's pass
// walks its chain by the packet's hash, which it takes once for both passes, to a next hop that asks
// nothing and a receive adjacency that only enters the tunnel; the tunnel's pass walks the far end's chain
// by the same hash to a next hop that crosses the fabric by a unicast header and a plain receive adjacency.
// The egress stage then walks both routes by the members that the hash chose, which are those that the
// fabric header would carry (plain_packets::head_end).
#pragma once

#include "vek/plain/egress.h"
#include "wire/ipv6_chain.h"

namespace fwd {

// Whether the packet of `ip`, whose leaf leads plainly to the adjacency of a tunnel, `tunnel`, is sent
// through that tunnel plainly: what is found of the tunnel is then in `found`, whether the packet's memo
// held its far end in `held`, and the outer packet's way in `way`.
template <class Family>
bool finds_through_tunnel(env_view env, const vlib_buffer_t& buffer, const typename Family::header& ip,
                          const txadj_fields_st& tunnel, plain_tunnel_way& found, bool& held,
                          plain_egress& way);
// And sends it so, as the passes do.
template <class Family>
void send_through_tunnel(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                         const plain_tunnel_way& found, bool held, const plain_egress& way);

// Whether a leaf of the memo is one whose packets may take both stages of a plain GRE head end: a route that
// the ingress stage takes by its group of next hops, one of which enters a tunnel over IPv4.
template <class Family>
bool may_be_plain_gre_head_end(const ip_ufib_leaf_st& leaf);

// Whether the racetrack packet of `ip`, just started, whose header is whole and whose memo holds `leaf`, of
// the frame's way `leaf_way` (of may_be_plain_gre_head_end), for its destination in the global table, is
// forwarded by a plain GRE head end from its start: if so, both stages' effects are taken, the counts of the
// receiving interface added to `input`, and its way out is in `way`; until then there is none. An IPv6
// packet's headers behind its own are `chain`, as ipv6_ext_hdr_found found them, and noted once the packet
// is sent. Where every packet of the leaf takes one
// path, the first to be sent keeps its tunnel and far end in `tunnel`, and its outer way in `leaf_way`, for
// the frame's later ones, which then test only what each adds, and of whose way out `way` holds only the
// port's output and whether it is the traffic manager's.
template <class Family>
bool forward_plain_gre_head_end(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                                const ip_ufib_leaf_st& leaf, const ipv6_chain& chain,
                                plain_leaf_way& leaf_way, plain_tunnel_way& tunnel, plain_input& input,
                                plain_egress& way);

}  // namespace fwd
