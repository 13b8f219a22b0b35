// The punts of IP multicast: of a packet that is also forwarded ("do all"), and of one that is punted in
// its place ("do all but forward"). At egress each is about the copy that `ipmc_rep_data` describes.
#pragma once

#include "dplane/punt/fill.h"

namespace fwd {

// Also for a packet from a source that is directly connected. The punt has `orig_ttl_or_hlim`.
template <class Header>
FWD_COLD packet_disposed punt_process_ipmc_do_all_ing(env_t env, Header& ip) {
    using Family = family_of<Header>;
    const as_received guard(env, ip);
    return punt_packet(env, multicast_ingress_fill<Family>(env, Family::multicast_punt));
}

template <class Family>
FWD_COLD packet_disposed punt_process_ipmc_do_all_but_fwd_ing(env_t env) {
    punt_fields_st fields = multicast_ingress_fill<Family>(env, Family::multicast_punt_unforwarded);
    if (!env->from_gre_tunnel)
        fields.vrf_or_xconnect_id = env->ing_uidb[ing_l3_f::table_id];  // even if injected
    return punt_packet(env, fields);
}

template <class Family>
FWD_COLD packet_disposed punt_process_ipmc_do_all_egr(env_t env) {
    return punt_packet(env, multicast_egress_fill(env, Family::multicast_punt, Family::punt_packet_type));
}

template <class Family>
FWD_COLD packet_disposed punt_process_ipmc_egr_fragment(env_t env) {
    return punt_packet(env, multicast_egress_fill(env, Family::too_big_punt, Family::punt_packet_type));
}

// What a decapsulated copy holds need not be of its tunnel's family.
template <class Family>
FWD_COLD packet_disposed punt_process_ipmc_do_all_but_fwd_egr(env_t env) {
    punt_fields_st fields = multicast_egress_fill(env, PUNT_IPV4MC_DO_ALL_BUT_FWD, HVX_PKT_IPV4);
    const bool decapsulated = env->ipmc_rep_data.ipmc_vrf_type == DECAP_VRF;
    if (decapsulated ? !starts_with_ipv4(env->bytes_from(fields.packet_payload)) : Family::is_v6) {
        fields.punt_reason = PUNT_IPV6MC_DO_ALL_BUT_FWD;
        fields.packet_type = HVX_PKT_IPV6;
    }
    return punt_packet(env, fields);
}

}  // namespace fwd
