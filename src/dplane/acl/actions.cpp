// What the matching line of an access list does to a packet.
#include "dplane/acl/acl.h"
#include "dplane/entries.h"
#include "dplane/punt/acl.h"
#include "npu/tail.h"

namespace fwd {

namespace {

template <class Family>
packet_disposed punt_for_line(env_t env, stage direction, bool is_l3, hvx_punt_reason reason) {
    const bool multicast = is_l3 && env->flags2.is_l3mcast;
    if (direction == stage::egr)
        return multicast ? punt_process_acl_egr_ipmc<Family>(env, reason)
                         : punt_process_acl_egr<Family>(env, reason);
    const acl_log_point point = multicast ? acl_log_point::multicast
                                : is_l3   ? acl_log_point::l3
                                          : acl_log_point::l2;
    return punt_process_acl_ing(env, ip_header<Family>(env), point, reason);
}

void count_deny_on_interface(env_t env, acl_subject subject) {
    const bool v4 = subject.is_ipv4();
    const u32 pair = subject.direction == stage::ing
                         ? env->ing_uidb[uidb_ing_st::stats_p] +
                               (v4 ? STATS_IF_IPV4_ACL_DENY_INPUT_CNT : STATS_IF_IPV6_ACL_DENY_INPUT_CNT)
                         : env->egr_uidb[uidb_egr_st::stats_p] +
                               (v4 ? STATS_IF_IPV4_ACL_DENY_OUTPUT_CNT : STATS_IF_IPV6_ACL_DENY_OUTPUT_CNT);
    count_pair(env, pair, subject.length);
}

// Whatever is not IPv4 is reported as IPv6.
template <class Family>
packet_disposed deny(env_t env, const acl_str& line, acl_subject subject) {
    constexpr counter why = Family::acl_deny;
    count_deny_on_interface(env, subject);
    if (!any_set(line, acl_str::log_punt, acl_str::icmp_punt))
        return drop_packet(env, subject.is_ES() ? counter::es_acl_deny : why, NF_DROP_REASON_ACL_DROP);

    const bool may_answer =
        subject.is_l3 && (subject.direction == stage::ing ? env->ing_uidb[Family::ing::icmp_punt_en]
                                                          : env->egr_uidb[Family::egr::icmp_punt_en]);
    if (!line[acl_str::log_punt] && !may_answer) return drop_packet(env, why, NF_DROP_REASON_ACL_DENY);

    if (subject.is_ES()) {  // the punt puts these two back, and there is nothing to put back
        env->orig_ttl_or_hlim = ip_header<Family>(env).ttl;
        env->orig_dscp = ip_header<Family>(env).traffic_class();
    }
    record_netflow_drop_reason(env, NF_DROP_REASON_ACL_DENY);
    count_drop(env, why);
    return punt_for_line<Family>(env, subject.direction, subject.is_l3,
                                 line[acl_str::log_punt] ? PUNT_ACL_LOG : PUNT_ACL_DENY);
}

[[gnu::noinline]] feature_rc_e acl_part_5_slow(env_t env, const acl_str& line, acl_subject subject) {
    // A denied packet was received, but is never sent.
    if (line[acl_str::span_capture] && subject.direction == stage::ing) span_acl_ing(env);
    if (line[acl_str::deny])
        return subject.is_ipv4() ? deny<ipv4_family>(env, line, subject)
                                 : deny<ipv6_family>(env, line, subject);

    if (line[acl_str::span_capture] && subject.direction == stage::egr) span_acl_egr(env, subject.is_l3);

    // Bridging and cross-connects have no tail step for a log.
    if (line[acl_str::log_punt] && subject.is_l3) enable_tail_processing(env, tail_proc_acl_log_punt);
    return FEATURE_RC_SUCCESS;
}

}  // namespace

feature_rc_e acl_parts_4_5(env_t env, acl_subject subject) {
    if (env->flags.acl_lookup_miss) return FEATURE_RC_SUCCESS;
    const acl_str& line = acl_result(env);
    const std::optional<u32> pair = acl_line_pair(env, line);
    if (!pair) return FEATURE_RC_SUCCESS;

    count_pair(env, *pair, subject.length);
    if (acl_line_acts(line)) [[unlikely]]
        return acl_part_5_slow(env, line, subject);
    return FEATURE_RC_SUCCESS;
}

template <class Family>
void acl_log_ing(env_t env) {
    punt_for_line<Family>(env, stage::ing, true, PUNT_ACL_LOG);
}

template <class Family>
void acl_log_egr(env_t env) {
    punt_for_line<Family>(env, stage::egr, true, PUNT_ACL_LOG);
}

#define INSTANCES(F)                     \
    template void acl_log_ing<F>(env_t); \
    template void acl_log_egr<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

}  // namespace fwd
