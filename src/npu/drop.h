// Dropping. A drop counts, and marks the packet for the node to free; pending tail work still runs. A
// packet that is being kept is only counted. The caller touches the packet no more.
#pragma once

#include "npu/env.h"

namespace fwd {

enum nfpkt_drop_reason_e : u8 {
    NF_DROP_REASON_UNKNOWN,
    NF_DROP_REASON_ACL_DENY,
    NF_DROP_REASON_ACL_DROP,
    NF_DROP_REASON_UNROUTABLE,
    NF_DROP_REASON_DROP_ADJACENCY,
    NF_DROP_REASON_FRAG_N_DF,
    NF_DROP_REASON_BAD_HDR_CKSUM,
    NF_DROP_REASON_BAD_TOTAL_LENGTH,
    NF_DROP_REASON_BAD_HDR_LENGTH,
    NF_DROP_REASON_BAD_TTL,
    NF_DROP_REASON_POLICER_DROP,
    NF_DROP_REASON_WRED_DROP,
    NF_DROP_REASON_RPF_DROP,
    NF_DROP_REASON_DROP_FOR_US,
    NF_DROP_REASON_BAD_OUTPUT_IF,
    NF_DROP_REASON_HW,
    NF_DROP_REASON_UNSUPPORTED,
};

enum nfpkt_consume_reason_e : u8 {
    NF_CONSUME_REASON_UNKNOWN = 0,
    NF_CONSUME_REASON_PUNT_ADJACENCY = 1,
    NF_CONSUME_REASON_FOR_US = 3,
};

// How a sampled packet ended, for its flow record. The first reason stands.
inline void record_netflow_reason(env_t env, nfpkt_fwdg_status_e status, u8 reason) {
    if (!env->flags.nf_sampled || env->nf.drop_reason_set) return;
    env->nf.drop_reason_set = true;
    env->nf.status.fwdg_status = status;
    env->nf.status.reason = reason;
}

inline void record_netflow_drop_reason(env_t env, nfpkt_drop_reason_e reason) {
    record_netflow_reason(env, NF_FWD_STATUS_DROP, reason);
}

inline void record_netflow_consume_reason(env_t env, nfpkt_consume_reason_e reason) {
    record_netflow_reason(env, NF_FWD_STATUS_CONSUME, reason);
}

// Counts the packet in hand under why it was dropped or punted, in the node whose frame it is: for "show
// errors", and for the end of its trace. Only drop and punt paths call it.
FWD_COLD void count_in_node(env_t env, counter why);

// Adds a line to the trace of the packet in hand, if it is traced.
void trace_note(env_t env, const std::string& text);

// A drop that a step counts, where the packet goes on or ends by another call.
inline void count_drop(env_t env, counter why) {
    count(env, why);
    count_in_node(env, why);
}

// What a step that has ended the packet returns, whichever kind of answer it owes:
// `return drop_packet(env, counter::...);`
struct packet_disposed {
    constexpr operator func_rc_e() const { return RC_PKT_DISPOSED; }
    constexpr operator feature_rc_e() const { return FEATURE_RC_PKT_DISPOSED; }
};

FWD_COLD packet_disposed drop_packet(env_t env, counter why,
                                     nfpkt_drop_reason_e reason = NF_DROP_REASON_UNKNOWN);
packet_disposed drop_packet_no_counter(env_t env);

// Ends the packet for good, kept or not, and with it all its tail work.
FWD_COLD packet_disposed drop_packet_return_to_main(env_t env, counter why);

// Ends a packet that was kept while its copies were made.
packet_disposed drop_packet_no_counter_mcast(env_t env);

// Marks the buffer, and nothing else.
inline void npu_drop_packet_guts(env_t env) { env->metadata().disposition = DISP_DROP; }

}  // namespace fwd
