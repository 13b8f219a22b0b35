#include "controlplane/gre.h"

#include "tables/inject/logical.h"
#include "tables/tunnel/logical.h"
#include "tables/tunnel/physical.h"
#include "wire/ip.h"

namespace fwd {

namespace {

using tx_f = tx_adj_st::gre;

// The records that describe the way into a tunnel hold its addresses, key and checksum in wire order.
u32 wire_ipv4(const cp_prefix& host) { return load_le<u32>(host.address.data()); }
u32 wire_key(const tunnel_options& tunnel) { return byteswap(tunnel.key.value_or(0)); }

// Of the fields that are alike in all the tunnel's packets. The protocol of IP in IP is not among them.
u16 wire_checksum(const tunnel_options& tunnel) {
    const ipv4_hdr_st ip{.ttl = tunnel.ttl,
                         .protocol = tunnel.ip_in_ip ? u8{0} : u8{IP_PROTO_GRE},
                         .src = load_le<be32>(tunnel.local.address.data()),
                         .dst = load_le<be32>(tunnel.remote.address.data())};
    return byteswap(internet_checksum(bytes_of(ip)));
}

hvx_lptr_t add_ipv6_endpoints(control_plane& cp, const tunnel_options& tunnel) {
    return cp
        .add<HVY_TID_GRE_ENCAP>(tx_adj_st{}
                                    .set(tx_f::program_gre_encap_table, 1)
                                    .set(tx_f::gre_ipv6_src, tunnel.local.address)
                                    .set(tx_f::gre_ipv6_dst, tunnel.remote.address))
        .handle();
}

}  // namespace

cp_tunnel add_tunnel(control_plane& cp, const tunnel_options& options) {
    cp_interface& interface = cp.add_unbound_interface({.name = "tunnel", .vrf = options.vrf, .mpls = true});
    auto tx = tx_adj_st{}
                  .set(tx_adj_st::adj_complete, 1)
                  .set(tx_adj_st::uidb_index, interface.uidb_index)
                  .set(tx_adj_st::l3_mtu, options.mtu)
                  .set(tx_adj_st::iptunl_adj, 1)
                  .set(tx_adj_st::gre_adj, !options.ip_in_ip)
                  .set(tx_adj_st::ipinip_adj, options.ip_in_ip)
                  .set(tx_f::vrf_id, options.transport_vrf)
                  .set(tx_f::gre_key_present, options.key.has_value())
                  .set(tx_f::gre_key, wire_key(options))
                  .set(tx_f::gre_ttl, options.ttl)
                  .set(tx_f::gre_tos_reflect, !options.tos)
                  .set(tx_f::gre_tos, options.tos.value_or(0))
                  .set(tx_f::gre_df_copy, !options.df)
                  .set(tx_f::gre_df, options.df.value_or(false));
    auto rx = rx_adj_st{}
                  .set(rx_adj_st::ifhandle, interface.handle)
                  .set(rx_adj_st::iptunl_adj, 1)
                  .set(rx_adj_st::gre_adj, 1)
                  .set(rx_adj_st::gre::vrf_id, options.transport_vrf);

    if (options.remote.is_v6) {
        const hvx_lptr_t endpoints = add_ipv6_endpoints(cp, options);
        tx.set(tx_f::gre_ipv6_transport, 1).set(tx_f::gre_encap_index, endpoints);
        rx.set(rx_adj_st::gre_ipv6_transport, 1).set(rx_adj_st::gre::gre_encap_index, endpoints);
    } else {
        tx.set(tx_f::gre_ip_src, wire_ipv4(options.local))
            .set(tx_f::gre_ip_dst, wire_ipv4(options.remote))
            .set(tx_f::gre_encap_checksum, wire_checksum(options));
        rx.set(rx_adj_st::gre::gre_ip_dst, wire_ipv4(options.remote));
    }
    return {options, interface, cp.path(tx, rx)};
}

void terminate_tunnel(control_plane& cp, const cp_tunnel& tunnel, const termination_options& how) {
    using key_f = gre_qual_table_key_st;
    using f = gre_qual_table_st;
    const tunnel_options& options = tunnel.options;
    cp.insert<HVY_TID_GRE_QUAL>(
        key_f{}
            .set(key_f::gre_ipv6_transport, options.local.is_v6)
            .set(key_f::source_ip, how.any_source ? ipv6_addr_t{} : options.remote.address)
            .set(key_f::dest_ip, options.local.address)
            .set(key_f::vrf_id, options.transport_vrf)
            .set(key_f::gre_key, options.key.value_or(0)),
        f{}.set(f::proto_state, how.up)
            .set(f::ka_rx_enabled, how.answer_keepalives)
            .set(f::ipinip_adj, options.ip_in_ip)
            .set(f::gre_tcam_key, tunnel.interface.uidb_index));
}

void add_preroute_entry(control_plane& cp, const cp_tunnel& tunnel, hvx_pkt_type type) {
    using key_f = hvx_pit_key_log_st;
    using f = hvx_pit_entry_log_st;
    using index_f = gre_ifh_proto_2_index_key_st;
    const tunnel_options& options = tunnel.options;
    const u8 protocol = type == HVX_PKT_IPV4_PREROUTE ? index_f::pkttype_ipv4 : index_f::pkttype_ipv6;
    cp.insert<HVY_TID_PRRT_PIT>(
        key_f{}.set(key_f::output_if_handle, tunnel.interface.handle).set(key_f::packet_type, type),
        f{}.set(f::gre_adjacency, 1)
            .set(f::l3_mtu, options.mtu)
            .set(f::ipinip_adj, options.ip_in_ip)
            .set(f::gre_ipv6_transport, options.remote.is_v6)
            .set(f::gre_lookup_proto, protocol)
            .set(f::src_ip, wire_ipv4(options.local))
            .set(f::dst_ip, wire_ipv4(options.remote))
            .set(f::checksum, wire_checksum(options))
            .set(f::vrf_id, options.transport_vrf)
            .set(f::gre_key_present, options.key.has_value())
            .set(f::gre_key, wire_key(options))
            .set(f::ttl, options.ttl)
            .set(f::tos_reflect, !options.tos)
            .set(f::tos, options.tos.value_or(0))
            .set(f::df_copy, !options.df)
            .set(f::dont_fragment, options.df.value_or(false))
            .set(f::unicast_stats_ptr, hvx_lptr_t::of(tunnel.interface.egress_counters)));
    if (!options.remote.is_v6) return;

    using instance_f = lisp_instance_hash_key_type;
    using endpoints_f = lisp_instance_hash_table_st;
    cp.insert<HVY_TID_GRE_IFH2INDEX>(
        instance_f{}
            .set(instance_f::gre_flag, 1)
            .set(instance_f::gre_ifhandle, tunnel.interface.handle)
            .set(instance_f::gre_proto, protocol),
        endpoints_f{}
            .set(endpoints_f::gre_flag, 1)
            .set(endpoints_f::gre_encap_index, tunnel.path.tx.record[tx_f::gre_encap_index]));
}

}  // namespace fwd
