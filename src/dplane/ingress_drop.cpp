/*
 * Charges the interface where there is one, and in the early case runs the monitoring hook first,
 * before either function ends in drop_packet.
 */
#include "dplane/ingress_drop.h"

#include "dplane/entries.h"
#include "tables/memory.h"

namespace fwd {

packet_disposed l3_ing_drop(env_t env, counter why, nfpkt_drop_reason_e reason, bool uidb_results_ready) {
    if (!env->inject_flags.injected_pkt) {
        // early_drop_packet_ing leaves the flag at its default, so its callers must have filled
        // `ing_uidb` already.
        if (!uidb_results_ready) read_entry<ING_UIDB_STR>(env->baf[baf_f::uidb_index], env->ing_uidb);
        count_pair(env, env->ing_uidb[uidb_ing_st::stats_p] + STATS_IF_DROP_INPUT_CNT, env->curr_pkt_len);
    }
    return drop_packet(env, why, reason);
}

packet_disposed early_drop_packet_ing(env_t env, ing_protocol protocol, counter why,
                                      nfpkt_drop_reason_e reason) {
    // `ipm4` has no arm of its own and is reported as IPv4.
    monitor_early_end(env, protocol == ing_protocol::mpls   ? bufhdr_l3_type_mpls_e
                           : protocol == ing_protocol::ipv6 ? bufhdr_l3_type_ipv6_e
                                                            : bufhdr_l3_type_ipv4_e);
    return l3_ing_drop(env, why, reason);
}

}  // namespace fwd
