// What the egress node finds ahead of a unicast packet's turn: the way from the leaf that the ingress
// stage has left in the packet's memo to its transmit adjacency, which it asks for. The packet's step
// takes that way where it holds for the leaf it looks up (unicast.h).
#pragma once

#include "dplane/ip/egress/way.h"
#include "npu/route.h"

namespace fwd {

// The fabric header of a routed unicast packet, whose leaf the pre-lookup left in the memo.
FWD_INLINE bool is_ip_unicast_header(const fabric_hdr_st& fab) {
    return fab[fab_f::nph_type] == NPH_IPV4_UNICAST || fab[fab_f::nph_type] == NPH_IPV6_UNICAST;
}

// The way of a buffer of a unicast header, from the leaf in its memo, with its adjacency asked for; an empty
// way, with no leaf, for any other buffer. It is an object rather than a function so that the node's loop
// takes it in line.
inline constexpr struct {
    FWD_INLINE egr_way operator()(const vlib_buffer_t& buffer) const {
        if (vek_buffer(buffer).dst_format != DST_FORMAT_FABRIC) return {};
        const fabric_hdr_st& fab = fabric_hdr_st::at(buffer.current());
        if (!is_ip_unicast_header(fab)) return {};
        const vek_vnet_buffer_st& memo = vek_buffer(buffer);
        const ip_ufib_leaf_st* const leaf = memo_leaf(memo);
        if (!leaf) return {};
        const egr_way way = find_egr_way(*leaf, memo.fwd_leaf_index, carried_members(fab));
        if (way.path.hop.tx_adj) __builtin_prefetch(way.path.hop.tx_adj);
        return way;
    }
} find_egress_way;

}  // namespace fwd
