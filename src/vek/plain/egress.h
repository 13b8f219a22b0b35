// The egress half of the plain way. A routed unicast packet that the ingress stage took the full way, for an
// access list, QoS or uRPF of its interface, and sent across the fabric, is forwarded at once in
// "vek-ingress" where its egress is plain: a plain unicast fabric header, a leaf whose way to its transmit
// adjacency asks nothing of the packet, and an adjacency, interface, port and queue that ask nothing either.
// Each of these facts is a predicate of the full egress, and each effect one of its bodies. Any other packet
// goes across the fabric to "vek-egress" as before, and so does every later packet of the frame of a flow
// one of whose packets did (plain.h says why). Where the leaf leads plainly into a tunnel, the head end is
// taken too (gre.h).
//
// The plain routed packet shares the half from the transmit adjacency to the port (egress_way.h), and
// so does an SRv6 head end whose egress stage only encapsulates (srv6.h).
#pragma once

#include "dplane/family.h"
#include "dplane/ip/egress/chain.h"
#include "dplane/ip/egress/way.h"
#include "npu/fabric.h"
#include "vek/plain/egress_way.h"
#include "vek/plain/plain.h"

namespace fwd {

// The transmit adjacency to which the egress stage's walk takes the packet plainly from `leaf`, the leaf of
// its memo at `leaf_index`: a leaf with no exception or segment routing function, not recursive, that names
// its adjacency or leads to it by a plain next hop among those of `members`, which the fabric header carries.
// Null if there is none such.
template <class Family>
FWD_INLINE const txadj_fields_st* plain_egress_adjacency(const ip_ufib_leaf_st& leaf, u32 leaf_index,
                                                         egr_members members) {
    if (leaf[leaf_f::srv6_func_valid] || leaf.has_exception() || leaf[leaf_f::recursive]) return nullptr;
    const egr_way way = find_egr_way(leaf, leaf_index, members);
    if (!leaf[leaf_f::fast_switch] &&
        (!way.path.hop.nrldi || !is_plain_next_hop(dplane_family<Family>::unicast_pass, *way.path.hop.nrldi)))
        return nullptr;
    return way.path.hop.tx_adj;
}

// The packets of one frame of "vek-ingress" whose egress it takes.
class plain_egress_packets {
public:
    plain_egress_packets(vlib_main_t& vm, stage_sender& out) : sent_(vm, out) {}

    // After the ingress stage has done with the packet: if that sent it across the fabric, in one buffer and
    // with no copies, and its egress is plain, sends it to its port, and answers whether it did. If not, the
    // packet is as the ingress stage left it, for the fabric.
    FWD_INLINE bool forwards(env_t env, vlib_buffer_t& buffer, u32 index) {
        const vek_vnet_buffer_st& metadata = vek_buffer(buffer);
        if (!sent_.out.plain_open() || metadata.disposition != DISP_TO_FAB || env->new_buffer_count ||
            buffer.traced() || buffer.chained())
            return false;
        const u32 type = fabric_hdr_st::at(buffer.current())[fab_f::nph_type];
        if (type == NPH_IPV4_UNICAST) return forward<ipv4_family>(env, buffer, index);
        if (type == NPH_IPV6_UNICAST) return forward<ipv6_family>(env, buffer, index);
        return false;
    }

private:
    template <class Family>
    bool forward(env_t env, vlib_buffer_t& buffer, u32 index);

    passed_on sent_;
};

}  // namespace fwd
