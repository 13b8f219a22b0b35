// Local packet transport: a packet for the router itself is matched against the flows that the control
// plane has programmed. Its flow says whether it is punted, how it is policed and counted, and who listens.
// A packet of no flow is punted as PUNT_UNKNOWN_IFIB.
#pragma once

#include "dplane/punt/punt.h"

namespace fwd {

// The kind of interface that the packet came in on.
struct lpts_lookup_flags {
    bool bundle_int_flag;
    bool virtual_int_flag;
};

inline lpts_lookup_flags lookup_flags_of(env_t env) {
    return {.bundle_int_flag = !env->inject_flags.injected_pkt && env->ing_uidb[ing_l3_f::bundle_int],
            .virtual_int_flag = env->flags.virtual_interface};
}

// The record describes the punt as usual, and has `lpts_l3proto` for the header at `network_start_offset`.
packet_disposed lpts_lookup(env_t env, punt_fields_st& fields, lpts_lookup_flags flags);

}  // namespace fwd
