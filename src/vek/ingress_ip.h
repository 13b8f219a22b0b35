// What "vek-ingress" does with a frame of each of the IP pipelines.
#pragma once

#include "dplane/entries.h"
#include "dplane/ingress_drop.h"
#include "dplane/ip/ingress/unicast.h"

namespace fwd {

template <class Family>
FWD_INLINE const typename Family::header& received_ip_header(env_t env) {
    return header_at<typename Family::header>(env->pkt_start + env->baf[baf_f::l3_offset]);
}

// A group that never leaves its link is the router's own business, and takes the unicast path to it.
template <class Family>
FWD_INLINE bool is_routed_multicast(env_t env) {
    return env->baf[Family::is_mcast] && !is_link_local_group(received_ip_header<Family>(env).dst);
}

template <class Family>
FWD_INLINE void dispatch_ip_normal(env_t env, bool global_feature_enabled) {
    if (!env->baf[Family::is_mcast]) [[likely]]
        ip_ing_perf<Family>(env, global_feature_enabled);
    else if (is_routed_multicast<Family>(env) || (!Family::is_v6 && global_feature_enabled))
        ipmc_ing_perf<Family>(env);
    else if (Family::is_v6)
        ip_ing_nonperf<Family>(env, ip_ing_path::main);
    else
        ip_ing_perf<Family>(env, false);
}

// The racetrack parses no extension header, so it takes only what is known to have none.
// Of the headers that may follow an IPv6 racetrack packet's own, those that are no extension; the
// extensions are for the normal pipeline to read.
FWD_INLINE bool is_racetrack_next_header(u8 next) {
    return has_ports(next) || next == IP_PROTO_IPV4 || next == IP_PROTO_IPV6 || next == IP_PROTO_GRE ||
           next == IP_PROTO_NO_NEXT;
}

FWD_INLINE void dispatch_ipv6_racetrack(env_t env) {
    if (is_racetrack_next_header(received_ip_header<ipv6_family>(env).protocol))
        ip_ing_racetrack<ipv6_family>(env);
    else
        dispatch_ip_normal<ipv6_family>(env, false);
}

template <class Family>
void dispatch_ip_exception(env_t env) {
    if (!env->baf[Family::enabled]) {
        l3_ing_drop(env, Family::disabled_in_uidb, NF_DROP_REASON_UNKNOWN, false);
    } else if (is_routed_multicast<Family>(env)) {
        ipmc_ing_nonperf<Family>(env, ipmc_ing_type_e::reg);
    } else {
        env->flags.mac_mismatch_drop = !env->baf[Family::is_mcast] && !env->baf[baf_f::to_us];
        ip_ing_nonperf<Family>(env, ip_ing_path::main);
    }
}

}  // namespace fwd
