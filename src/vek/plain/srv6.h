// The egress half of the plain way for an SRv6 head end. A routed packet whose leaf has the egress stage
// encapsulate it (T.Encaps.Red, or a transit route of IPv4), by a next hop that leads straight to its
// adjacency, is encapsulated in "vek-ingress" once the ingress stage has sent it across the fabric, and sent
// to its port if the outer header's way is plain (plain_egress). The segments are gathered from the entries
// that the egress stage's walk reads, by its own steps (dplane/srv6/route.h, segments.h), and the outer
// header is written by the same writer. Whatever else the walk or the head end would meet (a protected or
// classed next hop, a bridge, no segment or too many, no source programmed, too little room in front) sends
// the packet on across the fabric as before.
//
// A routed packet of the racetrack whose leaf is such a head end takes the ingress stage's part in
// "vek-ingress" too, where the stage would only route it: the SRv6 chain, walked by the packet's hash as the
// ingress stage walks it, meets a next hop that crosses the fabric by a unicast header and a plain receive
// adjacency, on an interface that the chain takes as it is (plain_packets::head_end).
#pragma once

#include "dplane/srv6/segments.h"
#include "vek/plain/egress.h"
#include "wire/ipv6_chain.h"

namespace fwd {

// Whether the packet of `ip`, which is whole, behind the fabric header `fab`, leaves by a plain SRv6
// encapsulation, `leaf` being the leaf of its memo, which holds for its destination and has a segment
// routing function: the segments to impose are then in `segments`, and the outer header's way in `way`.
template <class Family>
bool finds_srv6_head_end(env_view env, const vlib_buffer_t& buffer, const typename Family::header& ip,
                         const ip_ufib_leaf_st& leaf, const fabric_hdr_st& fab, segment_list& segments,
                         plain_egress& way);
// And encapsulates it so and sends it, as the egress stage does.
template <class Family>
void send_by_srv6_head_end(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                           const segment_list& segments, const fabric_hdr_st& fab, const plain_egress& way);

// Whether a leaf of the memo is one whose packets may take both stages of a plain SRv6 head end: a route
// that the ingress stage takes by its SRv6 chain alone, to an encapsulation at egress.
template <class Family>
bool may_be_plain_srv6_head_end(const ip_ufib_leaf_st& leaf);

// Whether the racetrack packet of `ip`, just started, whose header is whole and whose memo holds `leaf` (of
// may_be_plain_srv6_head_end) for its destination in the global table, is forwarded by a plain SRv6 head
// end from its start: if so, both stages' effects are taken, the counts of the receiving interface added to
// `input`, and its way out is in `way`; until then there is none. An IPv6 packet's headers behind its own
// are `chain`, as ipv6_ext_hdr_found found them, and noted once the packet is sent.
template <class Family>
bool forward_plain_srv6_head_end(env_t env, vlib_buffer_t& buffer, typename Family::header& ip,
                                 const ip_ufib_leaf_st& leaf, const ipv6_chain& chain, plain_input& input,
                                 plain_egress& way);

}  // namespace fwd
