// The steps of SRv6 at ingress. A frame starts as the fabric header and the packet; while an IPv6 header
// is parted from its payload by a spent routing header, it is the frame's second block.
#pragma once

#include "dplane/srv6/segments.h"
#include "npu/transmit.h"

namespace fwd {

// ---- chain.cpp

enum class srv6_chain : u8 {
    none,
    end,    // an endpoint's way to its neighbour, which has no service segment
    encap,  // a head end's
};

// Walks from `dst_leaf`, by `l3_raw_hash`, and collects the segments. Only a packet that goes by a next-hop
// index keeps them: any other is routed as it is, and the egress stage finds them again.
template <class Header>
func_rc_e l3_ing_process_ip_fwd_chain_srv6(env_t env, Header& ip, srv6_chain which);

inline bool goes_by_nhindex(env_t env) { return env->fabric_rewrite()[fab_f::nph_type] == NPH_IP_NHINDEX; }

// ---- headend.cpp: these add the collected segments, if there are any, to the frame of `ip`

template <class Header>
func_rc_e sids_imposition_process(env_t env, const Header& ip, transmit_st& frame);
func_rc_e ipv6_sids_insertion_process(env_t env, const ipv6_hdr_st& ip, transmit_st& frame,
                                      srv6_fn_mode mode);

// ---- second_lookup.cpp: these route the packet again, in `vrf_id`, and finish it

// `frame` is that of the packet after the step to its next segment.
void srv6_ing_tail_processing__end(env_t env, ipv6_hdr_st& ip, transmit_st frame);
template <class Inner>
void srv6_ing_tail_processing__end_dt(env_t env, ipv6_hdr_st& outer);

}  // namespace fwd
