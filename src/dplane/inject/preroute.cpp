/*
 * Sends a pre-routed inject where its feature header says. process_preroute reads the flags in
 * order of precedence: punt, interface or link-local lookup, next-hop lookup. The interface way
 * first tries for a link-local leaf, which leads through the IPv6 egress stage; failing that, it
 * looks up an entry by output interface and packet type and sends the packet straight out or into
 * a GRE tunnel. Ways through an egress stage or a tunnel first replace the inject's headers with a
 * fabric header, so whatever is needed from them must be read before that.
 */
#include "dplane/inject/preroute.h"

#include "dplane/gre/gre.h"
#include "dplane/inject/convert.h"
#include "dplane/inject/to_line.h"
#include "dplane/ip/egress/unicast.h"
#include "dplane/punt/injected.h"
#include "lookup/hash/search.h"
#include "npu/tail.h"
#include "tables/inject/physical.h"

namespace fwd {

namespace {

using pit_f = hvx_pit_entry_st;

void punt_back(env_t env, const injected_packet& packet) {
    count(env, counter::pre_route_punt_request);
    punt_injected_packet(env, stage::egr, packet.header, PUNT_RENDIX_RP_TO_LC_CPU);
}

// ---- By way of the IP egress stage

// Finds the leaf of a link-local destination or next hop, for that stage to use in place of a route.
bool plat_preroute_do_ll_inject(env_t env, const injected_packet& packet, const preroute_hdr_st& header) {
    using key = hvx_ipv6_ll_key_st;
    // The next hop of the feature header serves only if `nexthop_lookup` is set and it is
    // link-local. With `ll_inject` the packet's own destination takes its place.
    ipv6_addr_t address = header[preroute_f::ipv6_nh_address];
    if (header[preroute_f::ll_inject]) {
        const auto* const ip = header_in<ipv6_hdr_st>(env->bytes_from(packet.start));
        if (!ip) return false;
        address = ip->dst;
    } else if (!header[preroute_f::nexthop_lookup] || !is_link_local(address)) {
        return false;
    }

    // A link-local address is unique only on its link, so the interface has to be part of the key.
    const u32 ifhandle = packet.header[punt_hdr_f::output_if_handle];
    const auto* const found =
        hash_find<IPV6_LL_STR>(key{}.set(key::ll_ifhandle, ifhandle).set(key::ll_dst_ip, address));
    // A hit is counted here, which is why the callers count nothing after one. A miss is no drop:
    // the caller goes on to its other ways.
    count(env, found ? counter::ipv6_link_local_from_fabric_pre_route
                     : counter::ipv6_ll_hash_lookup_miss_on_egress);
    if (!found) return false;
    // `env` is changed on a hit only, so after a false result the caller continues with it as it
    // was.
    env->output_ifh = ifhandle;
    env->flags.ipv6_ll_leaf_or_mpls_dm = true;
    env->dst_leaf_addr = (*found)[hvx_ipv6_ll_st::leaf_ptr];
    return true;
}

// The next hop travels as that of an access list would.
template <class Family>
void send_to_next_hop(env_t env, const injected_packet& packet, const preroute_hdr_st& header) {
    using f = typename Family::abf;
    fabric_hdr_st fab = unicast_header_of(packet.header, Family::nph_abf);
    // The VRF is read back from the unicast field that unicast_header_of has just set and stored
    // in the field that this layout has for it.
    fab.set(f::nh_addr, header[Family::preroute_next_hop]).set(f::abf_vrf, fab[fab_f::uni::vrf]);
    replace_inject_header(env, packet.network_start(), fab, f::layout);
    Family::is_v6 ? ipv6_egr(env) : ipv4_egr(env);
}

void route_to_next_hop(env_t env, const injected_packet& packet, const preroute_hdr_st& header) {
    // Tried before the packet type is looked at, as only a miss needs the ordinary next hop.
    if (plat_preroute_do_ll_inject(env, packet, header))
        return send_to_next_hop<ipv6_family>(env, packet, header);
    switch (packet.header[punt_hdr_f::pkt_type]) {
    case HVX_PKT_IPV4_PREROUTE:
        count(env, counter::ipv4_from_fabric_pre_route);
        return send_to_next_hop<ipv4_family>(env, packet, header);
    case HVX_PKT_IPV6_PREROUTE:
        count(env, counter::ipv6_from_fabric_pre_route);
        return send_to_next_hop<ipv6_family>(env, packet, header);
    // An OSI packet that asks for a next hop ends here, since there is no IP stage for it.
    default: drop_packet(env, counter::inject_invalid_type);
    }
}

// ---- Straight out of the interface

// The network packet, with the length that it claims: 0 if it is too short to say.
struct network_packet {
    u8* start;
    u32 length;
    counter tunnelled, plain;
};

template <class Header>
u32 ip_length(env_t env, const u8* start) {
    const auto* const ip = header_in<Header>(env->bytes_from(start));
    return ip ? ip->packet_length() : 0;
}

network_packet network_packet_of(env_t env, const injected_packet& packet, const preroute_hdr_st& header) {
    using enum counter;
    const u8 type = packet.header[punt_hdr_f::pkt_type];
    if (type == HVX_PKT_OSI) {
        // The field is a length unless it holds ETHERTYPE_JUMBO_LLC, which is a type and says
        // nothing of the size; the length from the inject's header then serves. The packet begins
        // at `packet.start` because needs_network_start does not have the offset checked for OSI.
        const u32 length = header[preroute_f::etype_or_len];
        return {packet.start, length == ETHERTYPE_JUMBO_LLC ? packet.length : length,
                clns_gre_from_fabric_pre_route, clns_multicast_from_fabric_pre_route};
    }
    u8* const ip = packet.network_start();
    if (type == HVX_PKT_IPV4_PREROUTE)
        return {ip, ip_length<ipv4_hdr_st>(env, ip), ipv4_gre_from_fabric_pre_route,
                ipv4_multicast_from_fabric_pre_route};
    return {ip, ip_length<ipv6_hdr_st>(env, ip), ipv6_gre_from_fabric_pre_route,
            ipv6_multicast_from_fabric_pre_route};
}

void send_framed(env_t env, const injected_packet& packet, u8* start, const preroute_request& request) {
    // Everything behind `start` is sent, whatever length the network header claims. The request
    // lives only as long as this call, so the pointers handed over must not be kept.
    const u32 length = env->length_from(start);
    process_inject_to_ifhandle(
        env, {packet.header[punt_hdr_f::output_if_handle], start, length, &packet, &request});
}

void send_into_tunnel(env_t env, const injected_packet& packet, const network_packet& network,
                      const hvx_pit_entry_st& entry) {
    // Both are read now because `packet.header` refers into the packet, where
    // replace_inject_header may write over it.
    const u32 ifhandle = packet.header[punt_hdr_f::output_if_handle];
    const u8 type = packet.header[punt_hdr_f::pkt_type];
    const gre_payload_e payload = type == HVX_PKT_OSI             ? GRE_PAYLOAD_CLNS
                                  : type == HVX_PKT_IPV4_PREROUTE ? GRE_PAYLOAD_IPV4
                                                                  : GRE_PAYLOAD_IPV6;
    // The fabric header tells only IPv6 from the rest, so CLNS travels as IPv4 unicast;
    // gre_encap_preroute is told the real payload separately.
    replace_inject_header(
        env, network.start,
        unicast_header_of(packet.header, payload == GRE_PAYLOAD_IPV6 ? NPH_IPV6_UNICAST : NPH_IPV4_UNICAST));
    // Charges the network packet alone, without the tunnel's encapsulation.
    count_pair(env, entry[pit_f::gre::unicast_stats_index], network.length);
    gre_encap_preroute(env, entry, ifhandle, payload, network.start, network.length);
}

// `header` is a copy, so that a PPPoE entry can put its own MAC address in it while the inject
// stays as it came.
void send_by_entry(env_t env, const injected_packet& packet, preroute_hdr_st header,
                   const hvx_pit_entry_st& entry) {
    const network_packet network = network_packet_of(env, packet, header);
    count(env, entry[pit_f::gre_adjacency] ? network.tunnelled : network.plain);
    // The claimed length is tested against the bytes present before it is tested against the MTU.
    // A claim of 1500 with 1400 bytes there is a length error; 1500 whole bytes against an
    // `l3_mtu` of 1492 are punted.
    if (network.length == 0 || i32(network.length) > env->length_from(network.start))
        return void(drop_packet(env, counter::pre_route_payload_length_error));
    // The punt passes on the inject's header, so this has to come before send_into_tunnel replaces
    // it.
    if (network.length > entry[pit_f::l3_mtu])
        return void(punt_injected_packet(env, stage::egr, packet.header, PUNT_PREROUTE_PIT_MTU_EXCEEDED));

    if (entry[pit_f::gre_adjacency]) return send_into_tunnel(env, packet, network, entry);

    if (entry[pit_f::pppoe_valid]) header.set(preroute_f::dst_mac, entry[pit_f::l3::dst_mac]);
    // The entry's MAC address is used for any packet type, but PPPoE framing is requested for IPv6
    // alone.
    const bool pppoe =
        entry[pit_f::pppoe_valid] && packet.header[punt_hdr_f::pkt_type] == HVX_PKT_IPV6_PREROUTE;
    send_framed(env, packet, network.start, {packet.header, header, pppoe, entry[pit_f::l3::pppoe_id]});
}

// An IPv4 packet that brings its own tags needs no entry: its subscriber may have no interface yet.
void send_without_entry(env_t env, const injected_packet& packet, const preroute_hdr_st& header) {
    // Without an entry there is no MTU to hold the packet to, so the only demand on its length is
    // room for an IPv4 header.
    if (packet.header[punt_hdr_f::pkt_type] != HVX_PKT_IPV4_PREROUTE || !header[preroute_f::use_vlan_tags])
        drop_packet(env, counter::pre_route_pit_lookup_missed);
    else if (packet.length < sizeof(ipv4_hdr_st))
        drop_packet(env, counter::pre_route_payload_length_error);
    else
        send_framed(env, packet, packet.start, {packet.header, header});
}

void route_by_interface(env_t env, const injected_packet& packet, const preroute_hdr_st& header) {
    // This way and punt_back return before the tail work at the end, which is for packets that are
    // sent by an entry or without one.
    if (plat_preroute_do_ll_inject(env, packet, header)) {
        replace_inject_header(env, packet.network_start(),
                              unicast_header_of(packet.header, NPH_IPV6_UNICAST));
        return ipv6_egr(env);
    }
    // A link-local inject never falls back to the interface entry: if its leaf is missing, this
    // card's control plane gets it.
    if (header[preroute_f::ll_inject]) return punt_back(env, packet);

    using key = hvx_pit_key_st;
    // The packet type is part of the key, so one interface can have a separate entry for each
    // protocol.
    if (const auto* const entry = hash_find<PRRT_PIT_STR>(
            key{}
                .set(key::output_if_handle, packet.header[punt_hdr_f::output_if_handle])
                .set(key::packet_type, packet.header[punt_hdr_f::pkt_type])))
        send_by_entry(env, packet, header, *entry);
    else
        send_without_entry(env, packet, header);
    do_tail_processing(env, pipeline::inject_egr);
}

}  // namespace

void process_preroute(env_t env, const injected_packet& packet) {
    // The result is null unless the feature header has exactly the right size, so the reference
    // below is formed only after this test.
    if (!packet.feature_header<preroute_hdr_st>()) return void(drop_malformed_inject(env));
    const preroute_hdr_st& header = *packet.feature_header<preroute_hdr_st>();

    // `ll_inject` overrides `punt`, and needs no `pit_lookup` to reach route_by_interface. If
    // `pit_lookup` and `nexthop_lookup` are both set the interface wins, though a link-local next
    // hop is still tried first there.
    if (header[preroute_f::punt] && !header[preroute_f::ll_inject])
        punt_back(env, packet);
    else if (header[preroute_f::pit_lookup] || header[preroute_f::ll_inject])
        route_by_interface(env, packet, header);
    else if (header[preroute_f::nexthop_lookup])
        route_to_next_hop(env, packet, header);
    else
        drop_packet(env, counter::pre_route_no_action_specified);
}

}  // namespace fwd
