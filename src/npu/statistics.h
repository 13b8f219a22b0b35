// A thread's own copy of the counters. Only that thread writes it; the agent sums the copies.
#pragma once

#include "host/counter.h"
#include "tables/counters.h"

namespace fwd {

struct dual_64b_stats_st {
    thread_counter byte_count;
    thread_counter pkt_count;
};

struct stats_static_region_st {
    held_ptr<thread_counter> single;    // num_static_counters of them
    held_span<dual_64b_stats_st> dual;  // by the statistics pointers that table entries hold
};

// The pairs of an interface, counted from the `stats_p` of its ingress record ...
enum stats_uidb_static_ing_index_e : u32 {
    STATS_IF_LAYER2_UCAST_INPUT_CNT = 0,
    STATS_IF_LAYER2_BCAST_INPUT_CNT = 1,
    STATS_IF_LAYER2_MCAST_INPUT_CNT = 2,
    STATS_IF_LAYER2_UNK_UCAST_INPUT_CNT = 3,
    STATS_IF_LAYER2_MAC_MOVE_INPUT_CNT = 4,
    STATS_IF_PROTO_MPLS_INPUT_CNT = 5,
    STATS_IF_PROTO_IPV4_UCST_INPUT_CNT = 6,
    STATS_IF_PROTO_IPV6_UCST_INPUT_CNT = 7,
    STATS_IF_DROP_INPUT_CNT = 8,
    STATS_IF_PROTO_IPV4_MCST_INPUT_CNT = 9,
    STATS_IF_PROTO_IPV6_MCST_INPUT_CNT = 10,
    STATS_IF_STORM_DROP_INPUT_CNT = 11,  // the first of three
    STATS_IF_RPF_DROP_INPUT_CNT = 15,    // IPv4 and MPLS
    STATS_IF_IPV6_RPF_DROP_INPUT_CNT = 16,
    STATS_IF_MPLS_EOS_DROP_INPUT_CNT = 16,
    STATS_IF_IPV4_ACL_DENY_INPUT_CNT = 17,
    STATS_IF_IPV6_ACL_DENY_INPUT_CNT = 18,  // and Layer 2 lists
    STATS_IF_BGP_PA_INPUT_CNT = 19,         // the first of 256
};

// ... and of its egress record.
enum stats_uidb_static_egr_index_e : u32 {
    STATS_IF_LAYER2_UCAST_OUTPUT_CNT = 0,
    STATS_IF_LAYER2_MCAST_OUTPUT_CNT = 2,
    STATS_IF_DROP_OUTPUT_CNT = 3,
    STATS_IF_PROTO_IPV4_MCST_OUTPUT_CNT = 4,
    STATS_IF_PROTO_IPV6_MCST_OUTPUT_CNT = 5,
    STATS_IF_IPV4_ACL_DENY_OUTPUT_CNT = 6,
    STATS_IF_IPV6_ACL_DENY_OUTPUT_CNT = 7,  // and Layer 2 lists
    STATS_IF_BGP_PA_OUTPUT_CNT = 8,         // the first of 256
};

}  // namespace fwd
