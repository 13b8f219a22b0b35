#include "dplane/callouts/for_us.h"

#include "dplane/ingress_drop.h"
#include "npu/flow_hash.h"

namespace fwd {

namespace {

// The only routing header that is followed here is that of segment routing.
feature_rc_e process_ipv6_ing_rte_eh(env_t env, ipv6_hdr_st& ip) {
    if (!env->flags.ipv6_ext_hdr_parsed && ipv6_ext_hdr_parse(env, ip))
        return l3_ing_drop(env, counter::ipv6_ingress_length_error, NF_DROP_REASON_BAD_TOTAL_LENGTH);
    if (env->ipv6_eh_flags.routing) return drop_packet_no_counter(env);
    return FEATURE_RC_SUCCESS;
}

}  // namespace

feature_rc_e feature_callout_ip_ing_forus(env_t env, ipv4_hdr_st&, u32, u16, bool) {
    return drop_packet_no_counter(env);
}

feature_rc_e feature_callout_ip_ing_forus(env_t env, ipv6_hdr_st& ip, u32, u16, bool) {
    if (const feature_rc_e rc = process_ipv6_ing_rte_eh(env, ip)) return rc;
    return drop_packet_no_counter(env);
}

}  // namespace fwd
