// The egress half of the plain way for an SRv6 head end. A routed packet whose leaf has the egress stage
// encapsulate it (T.Encaps.Red, or a transit route of IPv4), by a next hop that leads straight to its
// adjacency, is encapsulated in "vek-ingress" once the ingress stage has sent it across the fabric, and sent
// to its port if the outer header's way is plain (plain_egress). The segments are gathered from the entries
// that the egress stage's walk reads, by its own steps (dplane/srv6/route.h, segments.h), and the outer
// header is written by the same writer. Whatever else the walk or the head end would meet (a protected or
// classed next hop, a bridge, no segment or too many, no source programmed, too little room in front) sends
// the packet on across the fabric as before.
#pragma once

#include "vek/plain/egress.h"

namespace fwd {

// Whether the packet of `ip`, which is whole, behind the fabric header `fab`, leaves by a plain SRv6
// encapsulation, `leaf` being the leaf of its memo, which holds for its destination and has a segment
// routing function; it is then encapsulated and sent by `way`. Until then there is no effect but on the
// environment's working state, which the full way sets afresh.
template <class Family>
bool sent_by_srv6_head_end(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                           const ip_ufib_leaf_st& leaf, const fabric_hdr_st& fab, plain_egress& way);

}  // namespace fwd
