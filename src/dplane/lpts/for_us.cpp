/*
 * Disposes of IP packets that are addressed to the router itself. Each entry point fills the punt
 * fields, shows the header as it was received, and asks `check_bfd_pkt` where BFD needs its own
 * treatment. BFD then goes to a session in the data plane, straight to a punt, or to a lookup that
 * may find another card; other traffic mostly goes through `lpts_lookup` to find its flow. The
 * variants for GRE, MPLS in GRE and service chains differ in the interface, offset and hash that
 * they report. The fields must be complete before the punt or lookup, which ends the work on the
 * packet.
 */
#include "dplane/lpts/for_us.h"

#include "dplane/entries.h"
#include "dplane/family.h"
#include "dplane/lpts/bfd_check.h"
#include "dplane/lpts/lpts.h"
#include "dplane/punt/ip.h"
#include "tables/memory.h"

namespace fwd {

namespace {

// Multicast counts as a second pass, like `pass2`. IPv6 multicast has a fill of its own, but the
// context is replaced for both families.
template <class Family>
punt_fields_st for_us_fill(env_t env, for_us_path path = for_us_path::unicast) {
    const bool multicast = path == for_us_path::multicast;
    const ip_pass pass = multicast || path == for_us_path::pass2 ? ip_pass::second : ip_pass::first;
    punt_fields_st fields = multicast && Family::is_v6 ? multicast_ingress_fill<Family>(env, PUNT_IFIB)
                                                       : ip_ingress_fill<Family>(env, PUNT_IFIB, pass);
    if (multicast) fields.context = dplane_family<Family>::ip_context;
    fields.lpts_l3proto = Family::lpts_l3_proto;
    return fields;
}

// A flow that ends on this card is told the interface and VRF that carried the tunnel.
void offer_transport(env_t env, punt_fields_st& fields) {
    // These stand beside the fields' own interface and VRF and do not replace them, so a flow on
    // another card still gets the original ones.
    fields.override_if_local = true;
    fields.input_ifh_override = env->multipass_param.gre_decap.transport_ifhandle;
    fields.vrf_override = env->multipass_param.gre_decap.transport_vrf_id;
}

template <class Header>
hvx_punt_reason bfd_reason(const Header& ip, bfd_kind kind, lpts_lookup_flags flags) {
    using Family = family_of<Header>;
    // The bundle is asked about first, but TTL 1 is kept out of it. On a bundle, an IPv4 echo with
    // TTL 254 gets `PUNT_IPV4_BOB`, while a reflector's probe with TTL 1 goes on to the MPLS-TE
    // reason.
    if (!kind.is_mh && flags.bundle_int_flag && ip.ttl != 1)
        return kind.is_echo ? PUNT_IPV4_BOB : Family::bfd_bundle_punt;
    if (kind.is_mp && ip.ttl == 1) return PUNT_IPV4_MPLS_TE_BFD;
    return Family::bfd_punt;
}

// A session that is not tied to one port may run on another card, which its flow knows.
packet_disposed lookup_remote_bfd(env_t env, punt_fields_st& fields, lpts_lookup_flags flags) {
    // The caller must have set `punt_reason` by now, since the MPLS-TE reason replaces the flags
    // that were passed in.
    fields.remote_punt = true;
    if (fields.punt_reason == PUNT_IPV4_MPLS_TE_BFD) flags = {.virtual_int_flag = true};
    return lpts_lookup(env, fields, flags);
}

// The sessions that the data plane runs tell it what the control plane must see.
template <class Header>
packet_disposed punt_hw_bfd(env_t env, Header& ip, punt_fields_st& fields, hvx_punt_reason reason) {
    u8* const udp = start_of(ip) + ip.header_length();
    const auto* const ports = header_in<udp_hdr_st>(env->bytes_from(udp));
    // The handler gets the start of the BFD payload, just behind the UDP header, and port 0 if
    // that header cannot be read.
    const hwbfd_punt verdict = bfd_handle_rx_packet(env, start_of(ip), udp + sizeof(udp_hdr_st),
                                                    ports ? ports->dst_port.value() : 0);
    // Without a punt the session has dealt with the packet, and nothing is left to do.
    if (!verdict.punt) return {};
    // Every sub-reason other than 1 and 5 is counted under the last counter.
    count(env, verdict.subreason == 1   ? counter::hwbfd_session_payload_change
               : verdict.subreason == 5 ? counter::hwbfd_session_rx_punt_request
                                        : counter::hwbfd_enabled_without_lc_reload);
    fields.punt_reason = reason;
    fields.punt_subreason = verdict.subreason;
    return punt_packet(env, fields);
}

template <class Header>
packet_disposed punt_bfd(env_t env, Header& ip, bfd_kind kind, punt_fields_st& fields, as_received& guard) {
    using Family = family_of<Header>;
    const lpts_lookup_flags flags = lookup_flags_of(env);
    // The port alone made this a reflector's probe; it stays one only on a bundle or virtual
    // interface, or with TTL 1. One with TTL 255 on a plain port becomes ordinary single-hop BFD,
    // for the hardware test as well as for the reason, so this must come before both.
    kind.is_mp &= flags.bundle_int_flag || flags.virtual_int_flag || ip.ttl == 1;
    // For IPv4, echoes and reflector probes stay with the software path; for IPv6 only multihop
    // does.
    if (!kind.is_mh && (Family::is_v6 || (!kind.is_mp && !kind.is_echo)) && hwbfd_enabled())
        return punt_hw_bfd(env, ip, fields, Family::bfd_punt);
    if (!check_ip_bfd_sanity(env, ip, kind)) return {};

    fields.punt_reason = bfd_reason(ip, kind, flags);
    if (kind.is_mh) {
        // The undo has to wait for the check above, which needs the received TTL, and must come
        // before the lookup that passes the header on. A reflector's answer keeps its received
        // header.
        if (!kind.is_sbfd) guard.undo();  // this router counts as a hop
        return lookup_remote_bfd(env, fields, {});
    }
    return kind.is_mp ? lookup_remote_bfd(env, fields, flags) : punt_packet(env, fields);
}

}  // namespace

template <class Header>
packet_disposed punt_process_ip_ing_forus(env_t env, Header& ip, for_us_path path) {
    using Family = family_of<Header>;
    // That function records the NetFlow reason and sets up its own guards, so the packet must
    // leave before any of this is done here.
    if (Family::is_v6 && path != for_us_path::multicast && in_gre_mpls_decap(env))
        return punt_process_gre_mpls_decap_ing_forus(env, ip);

    record_netflow_consume_reason(env, NF_CONSUME_REASON_FOR_US);
    // Must live until the function returns, so that the checks and the punt see the received
    // header.
    as_received guard(env, ip);
    punt_fields_st fields = for_us_fill<Family>(env, path);
    set_subscriber_parent(env, fields);
    // The packet is itself GRE, and a transport has been recorded: here the transport's interface
    // and VRF replace the packet's own.
    if (!Family::is_v6 && ip.protocol == IP_PROTO_GRE && env->flags2.gre_transport_recorded) {
        fields.input_ifh = env->multipass_param.gre_decap.transport_ifhandle;
        fields.vrf_or_xconnect_id = env->multipass_param.gre_decap.transport_vrf_id;
    }

    // The caller has already settled that this is a bundle's echo, so neither the ports nor the
    // flows are consulted.
    if (path == for_us_path::bfd_over_bundle) {
        const hvx_punt_reason reason = Family::bfd_bundle_echo_punt;
        if (hwbfd_enabled()) return punt_hw_bfd(env, ip, fields, reason);
        fields.punt_reason = reason;
        return punt_packet(env, fields);
    }
    if (const auto kind = check_bfd_pkt(env, ip)) return punt_bfd(env, ip, *kind, fields, guard);
    return lpts_lookup(env, fields, lookup_flags_of(env));
}
// The template's body is only in this source file, so other files can link to it for just these
// two headers.
template packet_disposed punt_process_ip_ing_forus(env_t, ipv4_hdr_st&, for_us_path);
template packet_disposed punt_process_ip_ing_forus(env_t, ipv6_hdr_st&, for_us_path);

// RSVP asks with its router alert to be seen by every hop, and has flows like any local protocol.
template <class Header>
packet_disposed punt_process_ip_ing_options(env_t env, Header& ip, ip_pass pass) {
    // The pass is turned into a path from which `for_us_fill` gets the same pass back.
    if (!family_of<Header>::is_v6 && ip.protocol == IP_PROTO_RSVP)
        return punt_process_ip_ing_forus(env, ip,
                                         pass == ip_pass::first ? for_us_path::unicast : for_us_path::pass2);
    return punt_process_ip_ing(env, ip, {PUNT_IPv4_OPTIONS, PUNT_IPV6_HOP_BY_HOP, NF_CONSUME_REASON_FOR_US},
                               pass);
}
template packet_disposed punt_process_ip_ing_options(env_t, ipv4_hdr_st&, ip_pass);
template packet_disposed punt_process_ip_ing_options(env_t, ipv6_hdr_st&, ip_pass);

// Neither outcome asks for a flow: sound BFD is punted under its own reason, and anything else
// under that of the failed lookup.
packet_disposed punt_process_ipv6_ing_ll_lookup_fail(env_t env, ipv6_hdr_st& ip) {
    record_netflow_consume_reason(env, NF_CONSUME_REASON_FOR_US);
    as_received guard(env, ip);
    const auto kind = check_bfd_pkt(env, ip);
    if (kind && !check_ip_bfd_sanity(env, ip, *kind)) {
        guard.make_permanent();
        return {};
    }
    return punt_packet(
        env, ip_ingress_fill<ipv6_family>(env, kind ? PUNT_IPV6_BFD : PUNT_IPV6_ING_LL_LOOKUP_FAIL));
}

packet_disposed punt_process_ipv4_mpls_to_ip_ttl_one(env_t env, ipv4_hdr_st& ip) {
    const auto* const leaf = env->dst_leaf_addr ? table_entry<IP_LEAF_STR>(env->dst_leaf_addr) : nullptr;
    // The ports matter only if the destination's leaf sends its packets to the local flows. With
    // no leaf, or one without that flag, even a BFD packet is handled as an expired TTL.
    const auto kind = leaf && (*leaf)[leaf_f::ifib_lookup] ? check_bfd_pkt(env, ip) : std::nullopt;
    if (!kind) return punt_process_ip_ing(env, ip, ing_punt::ttl_one);

    // This guard is a temporary that ends with the statement; without `make_permanent` the check
    // and lookup below would not see the received header.
    as_received(env, ip).make_permanent();
    if (!check_ip_bfd_sanity(env, ip, *kind)) return {};
    punt_fields_st fields = for_us_fill<ipv4_family>(env);
    fields.punt_reason = PUNT_IPV4_MPLS_TE_BFD;
    // The empty flags do not reach the lookup: the MPLS-TE reason set above turns them into
    // `virtual_int_flag`.
    return lookup_remote_bfd(env, fields, {});
}

template <class Header>
packet_disposed punt_process_gre_decap_ing_forus(env_t env, Header& ip) {
    using Family = family_of<Header>;
    record_netflow_consume_reason(env, NF_CONSUME_REASON_FOR_US);
    // Both the transport's header and the inner one are shown as received, since the punted packet
    // begins at the transport's.
    as_received outer = transport_as_received(env), inner(env, ip);
    punt_fields_st fields = for_us_fill<Family>(env);
    set_receiving_interface(env, fields);
    fields.network_start_offset = env->l2_hdr_len;
    fields.raw_hash = env->multipass_param.gre_decap.transport_l3_raw_hash;
    fields.gre_pwhe = true;

    const auto kind = check_bfd_pkt(env, ip);
    // Only traffic other than BFD offers the transport's interface and VRF; BFD is looked up
    // without them.
    if (!kind) {
        offer_transport(env, fields);
        return lpts_lookup(env, fields, {.virtual_int_flag = env->flags.virtual_interface});
    }
    if (!check_ip_bfd_sanity(env, ip, *kind)) {
        // The packet is dropped, but both headers keep their received form after the guards end.
        outer.make_permanent();
        inner.make_permanent();
        return {};
    }
    fields.punt_reason = Family::bfd_punt;
    // Single-hop BFD is looked up as on a virtual interface, and multihop without any flag.
    return lookup_remote_bfd(env, fields, {.virtual_int_flag = !kind->is_mh});
}
template packet_disposed punt_process_gre_decap_ing_forus(env_t, ipv4_hdr_st&);
template packet_disposed punt_process_gre_decap_ing_forus(env_t, ipv6_hdr_st&);

template <class Header>
packet_disposed punt_process_gre_mpls_decap_ing_forus(env_t env, Header& ip) {
    record_netflow_consume_reason(env, NF_CONSUME_REASON_FOR_US);
    const as_received outer = transport_as_received(env), inner(env, ip);
    punt_fields_st fields = for_us_fill<family_of<Header>>(env);
    // The labels are skipped as well: 14 bytes of Layer 2 and two labels of 4 bytes give 22.
    fields.network_start_offset =
        env->l2_hdr_len + env->baf[baf_f::mpls::mpls_num_labels] * sizeof(mpls_hdr_st);
    fields.gre_pwhe = true;
    offer_transport(env, fields);
    // BFD is not singled out here, and finds its flow like any other protocol.
    return lpts_lookup(env, fields, {.virtual_int_flag = env->flags.virtual_interface});
}
template packet_disposed punt_process_gre_mpls_decap_ing_forus(env_t, ipv4_hdr_st&);
template packet_disposed punt_process_gre_mpls_decap_ing_forus(env_t, ipv6_hdr_st&);

// BFD out of a service chain is always for this card, and its echo is of no bundle's member.
packet_disposed punt_process_nsh_ipv4_ing_forus(env_t env, ipv4_hdr_st& ip) {
    record_netflow_consume_reason(env, NF_CONSUME_REASON_FOR_US);
    const as_received guard(env, ip);
    punt_fields_st fields = for_us_fill<ipv4_family>(env, for_us_path::pass2);
    const auto kind = check_bfd_pkt(env, ip);
    if (!kind) return lpts_lookup(env, fields, lookup_flags_of(env));
    if (!check_ip_bfd_sanity(env, ip, *kind)) return {};
    // The check above needed the full kind, to let an echo pass with TTL 254. Here the echo flag
    // is left out, so on a bundle an echo gets the family's bundle reason and not `PUNT_IPV4_BOB`.
    fields.punt_reason = bfd_reason(ip, {.is_mh = kind->is_mh, .is_mp = kind->is_mp}, lookup_flags_of(env));
    return punt_packet(env, fields);
}

}  // namespace fwd
