// Packets that the control plane has routed itself.
#include "inject_router.h"
#include "npu/statistics.h"
#include "tables/inject/logical.h"

namespace fwd {
namespace {

using f = preroute_f;
using pit_f = hvx_pit_entry_log_st;

constexpr hvx_pkt_type v4 = HVX_PKT_IPV4_PREROUTE, v6 = HVX_PKT_IPV6_PREROUTE, osi = HVX_PKT_OSI;
constexpr mac_addr_t other_mac{2, 0, 0, 0, 0, 0x77};

struct Preroute : Inject {
    Preroute() { cp.enable_punt(PUNT_RENDIX_RP_TO_LC_CPU); }

    void add_entry(const cp_interface& out, u8 type, pit_f entry = pit_f{}.set(pit_f::l3_mtu, 1500)) {
        using key = hvx_pit_key_log_st;
        cp.insert<HVY_TID_PRRT_PIT>(key{}.set(key::output_if_handle, out.handle).set(key::packet_type, type),
                                    entry);
    }
    static punt_hdr_st out_of(const cp_interface& out, u8 type) {
        return to_fabric(type).set(hdr_f::output_if_handle, out.handle);
    }
    static f framed(u16 type) { return f{}.set(f::pit_lookup, 1).set(f::etype_or_len, type); }
};

TEST_F(Preroute, FramesAPacketForItsDestination) {
    for (const u8 type : {v4, v6, osi}) add_entry(port1, type);
    const auto to_neighbour = [](u16 type) { return framed(type).set(f::dst_mac, neighbour); };
    const std::tuple<u8, frame_bytes, f, mac_addr_t> cases[] = {
        {v4, ipv4, to_neighbour(ETHERTYPE_IPV4), neighbour},
        {v4, ipv4, framed(ETHERTYPE_IPV4), broadcast_mac},
        {v4, ip_udp("10.0.0.1", "239.129.2.3"), to_neighbour(ETHERTYPE_IPV4), {1, 0, 0x5e, 1, 2, 3}},
        {v6, ipv6, to_neighbour(ETHERTYPE_IPV6), neighbour},
        {v6, ip_udp("fe80::1", "ff02::102:304"), to_neighbour(ETHERTYPE_IPV6), {0x33, 0x33, 1, 2, 3, 4}},
    };
    for (const auto& [type, packet, header, destination] : cases)
        EXPECT_THAT(inject(out_of(port1, type).set(hdr_f::network_start_offset, 14), arriving(port0, packet),
                           header.bytes),
                    Sent(port1, leaving(port1, packet, {.peer = destination})));
    EXPECT_EQ(counted(ipv4_multicast_from_fabric_pre_route), 3);
    EXPECT_EQ(counted(port1.egress_counters + STATS_IF_PROTO_IPV6_MCST_OUTPUT_CNT),
              (cp_count{2, 2 * ipv6.size()}));
    EXPECT_EQ(counted(port1.egress_counters + STATS_IF_LAYER2_MCAST_OUTPUT_CNT).packets, 2);

    const frame_bytes pdu = counting_bytes(100);
    EXPECT_THAT(inject(out_of(port1, osi), pdu, to_neighbour(100).set(f::src_mac, other_mac).bytes),
                Sent(port1, ethernet(neighbour, other_mac, 103, from_hex("fefe03") + pdu)));
}

TEST_F(Preroute, TakesTheInterfacesTagsOrItsOwnAndASubscribersSession) {
    const cp_interface& vlan = cp.add_vlan(port1, {100, 200});
    const auto own_tags =
        framed(ETHERTYPE_IPV4).set(f::use_vlan_tags, 1).set(f::vlan_tag_outer, 7).set(f::vlan_tag_inner, 8);
    EXPECT_THAT(inject(out_of(vlan, v4), ipv4, own_tags.bytes),
                Sent(port1, leaving(port1, ipv4, {.tags = {{7}, {8}}, .peer = broadcast_mac})));

    add_entry(vlan, v6,
              pit_f{}
                  .set(pit_f::l3_mtu, 1492)
                  .set(pit_f::pppoe_valid, 1)
                  .set(pit_f::dst_mac, other_mac)
                  .set(pit_f::pppoe_id, 0x1234));
    EXPECT_THAT(
        inject(out_of(vlan, v6).set(hdr_f::qos_info, {.qos_cos = 6}), ipv6, framed(ETHERTYPE_IPV6).bytes),
        Sent(port1, leaving(port1, from_hex("1100 1234 0044 0057") + ipv6,
                            {{{0xc000 | 100}, {0xc000 | 200}}, ETHERTYPE_PPPOE_SESSION, other_mac})));
}

TEST_F(Preroute, GoesToItsNextHopThroughTheEgressStage) {
    cp.route("192.0.2.0/24", cp.path(port2, neighbour));
    cp.route("2001:db8:9::/48", cp.path(port2, neighbour));
    const auto via = [](auto field, auto address) {
        return f{}.set(f::nexthop_lookup, 1).set(field, address);
    };
    EXPECT_THAT(inject(out_of(port1, v4), ipv4, via(f::ipv4_nh_address, parse_ipv4("192.0.2.1")).bytes),
                AllOf(Sent(port2, leaving(port2, ipv4)), Counted(ipv4_from_fabric_pre_route)));
    EXPECT_THAT(inject(out_of(port1, v6), ipv6, via(f::ipv6_nh_address, parse_ipv6("2001:db8:9::1")).bytes),
                AllOf(Sent(port2, leaving(port2, ipv6)), Counted(ipv6_from_fabric_pre_route)));

    // A link-local address means something only together with the interface.
    using key = hvx_ipv6_ll_key_log_st;
    const cp_route leaf = cp.route("2001:db8:8::/48", cp.path(port1, other_mac));
    cp.insert<HVY_TID_IPV6_LINK_LOCAL>(
        key{}.set(key::ll_ifhandle, port1.handle).set(key::ll_dst_ip, parse_ipv6("fe80::1")),
        hvx_ipv6_ll_log_st{}.set(hvx_ipv6_ll_log_st::ipv6_leaf_ptr, leaf.handle()));
    EXPECT_THAT(inject(out_of(port1, v6), ipv6, via(f::ipv6_nh_address, parse_ipv6("fe80::1")).bytes),
                AllOf(Sent(port1, leaving(port1, ipv6, {.peer = other_mac})),
                      Counted(ipv6_link_local_from_fabric_pre_route)));

    const frame_bytes local = ip_udp("fe80::2", "fe80::1");
    const auto link_local = f{}.set(f::ll_inject, 1).set(f::punt, 1);
    EXPECT_THAT(inject(out_of(port1, v6), local, link_local.bytes),
                Sent(port1, leaving(port1, local, {.peer = other_mac})));
    EXPECT_THAT(inject(out_of(port2, v6), local, link_local.bytes),
                AllOf(Punted(PUNT_RENDIX_RP_TO_LC_CPU, local), Counted(ipv6_ll_hash_lookup_miss_on_egress)));
}

TEST_F(Preroute, ComesBackOrIsDroppedIfItCannotLeave) {
    cp.enable_punt(PUNT_PREROUTE_PIT_MTU_EXCEEDED);
    add_entry(port1, v4, pit_f{}.set(pit_f::l3_mtu, ipv4.size()));
    const f header = framed(ETHERTYPE_IPV4);
    const frame_bytes larger = ip_udp("10.0.0.1", "10.1.0.2", {.payload = counting_bytes(19)});

    EXPECT_THAT(inject(out_of(port1, v4), ipv4, header.bytes).sent, SizeIs(1));
    EXPECT_THAT(inject(out_of(port1, v4), larger, header.bytes),
                Punted(PUNT_PREROUTE_PIT_MTU_EXCEEDED, larger));
    EXPECT_THAT(inject(out_of(port1, v4), ipv4, f{}.set(f::punt, 1).bytes),
                AllOf(Punted(PUNT_RENDIX_RP_TO_LC_CPU), Counted(pre_route_punt_request)));
    EXPECT_THAT(inject(out_of(port2, v4), ipv4, header.bytes), Dropped(pre_route_pit_lookup_missed));
    EXPECT_THAT(inject(out_of(port1, v4), ipv4, f{}.bytes), Dropped(pre_route_no_action_specified));
    EXPECT_THAT(inject(out_of(port1, v4), ipv4, {header.bytes, 31}), Dropped(malformed));
    for (const size_t length : {ipv4.size() - 1, size_t{3}})
        EXPECT_THAT(inject(out_of(port1, v4), {ipv4.data(), length}, header.bytes),
                    Dropped(pre_route_payload_length_error));
}

}  // namespace
}  // namespace fwd
