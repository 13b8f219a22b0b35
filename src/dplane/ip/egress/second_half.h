// The second half of IP egress: from the transmit adjacency in `tx_adj` to a frame on the line. It checks
// the adjacency, the interface and the MTU, runs the features, counts, and writes the Layer 2 header.
//
// With `skip_xmit` nothing is sent: the header stays at the start of `packet_rewrite`, `l2_hdr_len` bytes
// of it, and the further pass that the caller or a tunnel adjacency has described is armed.
#pragma once

#include "dplane/egress_pass.h"

namespace fwd {

// `ip` is the outermost header, which for a tunnel's pass is the tunnel's; `length` counts from there. An
// IPv6 header has been parsed. The packet is finished on return, but for its tail processing.
template <class Header>
void ip_egr_part2(env_t env, egr_pass pass, Header& ip, u32 length, bool add_timestamp = false);

// An adjacency that serves both families counts IPv4 on its second pair.
template <class Family>
FWD_INLINE u32 adjacency_stats_ptr(const txadj_fields_st& adjacency) {
    return adjacency[txadj_f::adj_stats_index] + (Family::is_v6 ? 0 : adjacency[txadj_f::v4ov6]);
}

}  // namespace fwd
