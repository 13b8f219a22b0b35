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
#pragma once

#include "vek/plain/egress.h"

namespace fwd {

// Whether the packet of `ip`, whose leaf leads plainly to the adjacency of a tunnel, `tunnel`, is sent
// through that tunnel; the outer packet's way is then in `way`. Until then there is no effect but on the
// environment's working state, which the full way sets afresh.
template <class Family>
bool sent_through_tunnel(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                         const txadj_fields_st& tunnel, plain_egress& way);

}  // namespace fwd
