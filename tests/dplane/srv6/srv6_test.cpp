// SRv6 from port to port. What either stage can do is tested at both.
#include "controlplane/srv6.h"

#include <set>

#include "controlplane/bundles.h"
#include "controlplane/classifiers.h"
#include "controlplane/gre.h"
#include "controlplane/monitors.h"
#include "support/router.h"
#include "tables/global/logical.h"
#include "wire/gre.h"
#include "wire/mpls.h"

namespace fwd {
namespace {

using enum counter;
using hop_f = nrldi_entry_st;
using addresses = std::vector<std::string>;

const std::string host = "2001:db8::2", far_host = "2001:db8:1::2", own_source = "fc00::1";
const std::string own_sid = "fc00:0:100::", sid1 = "fc00:0:1::", sid2 = "fc00:0:2::", sid3 = "fc00:0:3::",
                  service = "fc00:0:9::";

frame_bytes ipv6(const std::string& source, const std::string& destination, u8 next,
                 const frame_bytes& payload, u8 hop_limit = 64) {
    return frame_bytes{0x60, 0, 0, 0, u8(payload.size() >> 8), u8(payload.size()), next, hop_limit} +
           parse_ipv6(source) + parse_ipv6(destination) + payload;
}

// The list is in the header's order: the last segment first.
frame_bytes srh(u8 next, u8 left, const addresses& list, u8 flags = 0) {
    frame_bytes bytes{next, u8(2 * list.size()), 4, left, u8(list.size() - 1), flags, 0, 0};
    for (const std::string& segment : list) bytes = bytes + parse_ipv6(segment);
    return bytes;
}

frame_bytes with_byte(frame_bytes bytes, size_t offset, u8 value) { return bytes.at(offset) = value, bytes; }

class Srv6 : public Router {
protected:
    Srv6() { set_srv6_source(cp, own_source, "fc00::"); }

    // With a next-hop index, the ingress stage does the work.
    hop_f next_hop(const cp_interface& out, bool by_nhindex, u16 mtu = 1500) {
        hop_f hop = cp.path(out, neighbour, mtu).load_entry();
        if (!by_nhindex) return hop;
        using f = nhindex_st;
        cp.write<HVY_TID_NHINDEX>(++last_nhindex, f{}.set(f::adj_complete, 1)
                                                      .set(f::uidb_index, out.uidb_index)
                                                      .set(f::l3_mtu, mtu)
                                                      .set(f::dest_mac, neighbour));
        return hop.set(hop_f::nh_id_valid, 1).set(hop_f::nhindex, last_nhindex);
    }

    // Answers the segment's counter.
    u32 end_with(srv6_function_type function, const std::vector<hop_f>& hops = {}, u16 table = 0) {
        const cp_local_sid sid = local_sid(cp, function, hops, table);
        cp.route("fc00:0:100::/48", sid.leaf);
        return sid.counters;
    }
    void steer(const ip_leaf_st& leaf, u32 table = 0) {
        for (const char* prefix : {"10.1.0.0/16", "2001:db8:1::/48"}) cp.route(prefix, leaf, table);
    }

    outcome receive(const frame_bytes& packet) { return send(port0, arriving(port0, packet)); }

    // Without the flow label of an outer header, which is a hash.
    outcome receive_unhashed(const frame_bytes& packet) { return receive_unhashed(port0, packet); }
    outcome receive_unhashed(const cp_interface& in, const frame_bytes& packet) {
        outcome result = send(in, arriving(in, packet));
        for (sent_frame& frame : result.sent) {
            if (frame.bytes.size() < sizeof(ether_hdr) + sizeof(ipv6_hdr_st)) continue;
            be32& word = header_at<ipv6_hdr_st>(&frame.bytes[sizeof(ether_hdr)]).version_class_flow;
            word.set(word.value() & ~ipv6_hdr_st::flow_label_mask);
        }
        return result;
    }

    static auto Leaves(const cp_interface& out, const frame_bytes& packet) {
        return Sent(out, leaving(out, packet));
    }

    static constexpr u16 vrf = 7;
    u32 last_nhindex = 0;
    const frame_bytes v4 = ip_udp("10.0.0.2", "10.1.0.2"), v6 = ip_udp(host, far_host);
    const frame_bytes datagram{v6.begin() + sizeof(ipv6_hdr_st), v6.end()};
    const frame_bytes two_left = ipv6(host, own_sid, 43, srh(17, 2, {far_host, sid1, own_sid}) + datagram),
                      one_left = ipv6(host, own_sid, 43, srh(17, 1, {far_host, own_sid}) + datagram);
};

struct EitherStage : Srv6, testing::WithParamInterface<bool> {
    bool at_ingress() const { return GetParam(); }
    const hop_f out = next_hop(port1, at_ingress());
};
INSTANTIATE_TEST_SUITE_P(Srv6, EitherStage, testing::Bool(),
                         [](const auto& row) { return row.param ? "Ingress" : "Egress"; });

// ---- Head ends

TEST_P(EitherStage, EncapsulatesInThePolicysSegmentsAndThenTheServices) {
    const cp_srv6_policy policy = add_srv6_policy(cp, {sid1, sid2, sid3});
    for (const auto& [packet, type] : {std::pair(v4, 4), std::pair(v6, 41)}) {
        steer(srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, service, {policy.along(out)}));
        EXPECT_THAT(receive_unhashed(packet),
                    Leaves(port1, ipv6(own_source, sid1, 43,
                                       srh(type, 3, {service, sid3, sid2}) + hop(packet), 255)));
        steer(srv6_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, {policy.along(out)}));
        EXPECT_THAT(receive_unhashed(packet),
                    Leaves(port1, ipv6(own_source, sid1, 43, srh(type, 2, {sid3, sid2}) + hop(packet), 255)));

        steer(srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, service, {out}));
        EXPECT_THAT(
            receive_unhashed(with_tos(packet, 0xb8)),
            Leaves(port1, with_tos(ipv6(own_source, service, type, hop(with_tos(packet, 0xb8)), 255), 0xb8)));

        steer(srv6_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, {out}));
        EXPECT_THAT(receive(packet), Leaves(port1, hop(packet)));
    }
    EXPECT_EQ(counted(policy.counters), (cp_count{4, 2 * (v4.size() + v6.size())}));
}

// Behind the outer header and any routing header, the inner packet is the upper layer, whose first word
// stands where ports would.
TEST_P(EitherStage, ShowsTheInnerPacketToAnAccessListOnTheWayOut) {
    constexpr u16 list = 3;
    apply_acl(port1, direction::out, TCAM_ID_IPV6_ACL, list);
    const tcam_match inner_v4 =
        tcam_match().protocol(IP_PROTO_IPV4).src_port(0x4500).dst_port(u16(v4.size()));
    cp.write_tcam(TCAM_ID_IPV6_ACL, list, {inner_v4.then(acl_deny(cp)), tcam_match().then(acl_permit(cp))});

    const hop_f steered = add_srv6_policy(cp, {sid1, sid2}).along(out);
    for (const hop_f& path : {out, steered}) {
        steer(srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, service, {path}));
        EXPECT_THAT(receive(v4), Dropped(ipv6_acl_deny));
        EXPECT_THAT(receive(v6).sent, SizeIs(1));
    }
}

// Lists of every length, whose identifiers fill all their bytes, written four bytes apart.
TEST_P(EitherStage, EncapsulatesInListsOfEveryLength) {
    const cp_interface& tagged = cp.add_vlan(port0, 5);
    const addresses own = {"fc00:0:a1:b2c3:d4e5:f600::", "fc00:0:a2:b2c3:d4e5:f600::",
                           "fc00:0:a3:b2c3:d4e5:f600::", "fc00:0:a4:b2c3:d4e5:f600::"};
    const std::string last = "fc00:0:a9:b2c3:d4e5:f600::";
    for (size_t n = 0; n <= own.size(); ++n) {
        addresses journey(own.begin(), own.begin() + long(n));
        const hop_f first = n ? add_srv6_policy(cp, journey).along(out) : out;
        journey.push_back(last);
        steer(srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, last, {first}));
        const addresses listed(journey.rbegin(), journey.rend() - 1);
        for (const auto& [packet, type] : {std::pair(v4, 4), std::pair(v6, 41)}) {
            const frame_bytes routing = listed.empty() ? frame_bytes{} : srh(type, u8(n), listed);
            EXPECT_THAT(receive_unhashed(tagged, packet),
                        Leaves(port1, ipv6(own_source, journey[0], listed.empty() ? type : 43,
                                           routing + hop(packet), 255)))
                << n << " segments of the policy, tagged";
            EXPECT_THAT(receive_unhashed(packet),
                        Leaves(port1, ipv6(own_source, journey[0], listed.empty() ? type : 43,
                                           routing + hop(packet), 255)))
                << n << " segments of the policy";
        }
    }
}

// Flows that differ only in their ports leave an encapsulating bundle each by the member that it takes
// when routed as it came.
TEST_P(EitherStage, SpreadsEncapsulatedFlowsOverABundleByTheirSevenTuple) {
    cp.write<HVY_TID_GLOBAL_REGISTER>(
        0, uidb_global_ingress_log_st{}.set(uidb_global_ingress_log_st::global_ip_7tuple_lb_hash, 1));
    const cp_bundle bundle = add_bundle(cp, 7, {port1.port, port2.port, port3.port});
    const cp_path path = bundle_path(cp, bundle, neighbour);
    hop_f members = path.load_entry();
    if (at_ingress()) {
        using f = nhindex_st;
        cp.write<HVY_TID_NHINDEX>(++last_nhindex, f{}.set(f::adj_complete, 1)
                                                      .set(f::uidb_index, bundle.interface.uidb_index)
                                                      .set(f::l3_mtu, 1500)
                                                      .set(f::dest_mac, neighbour));
        members.set(hop_f::nh_id_valid, 1).set(hop_f::nhindex, last_nhindex);
    }

    std::vector<frame_bytes> flows;
    for (u16 port = 1000; port < 1020; ++port)
        for (const frame_bytes& packet :
             {ip_udp("10.0.0.2", "10.1.0.2", {.src_port = port}), ip_udp(host, far_host, {.src_port = port})})
            flows.push_back(packet);
    const auto members_taken = [&] {
        std::vector<u32> taken;
        for (const frame_bytes& flow : flows) {
            const outcome result = receive(flow);
            taken.push_back(result.sent.size() == 1 ? result.sent[0].port : ~0U);
        }
        return taken;
    };
    for (const char* prefix : {"10.1.0.0/16", "2001:db8:1::/48"}) cp.route(prefix, {path});
    const std::vector<u32> routed = members_taken();
    EXPECT_THAT(std::set(routed.begin(), routed.end()), SizeIs(3));

    steer(srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, service,
                            {add_srv6_policy(cp, {sid1, sid2}).along(members)}));
    EXPECT_EQ(members_taken(), routed);
}

TEST_P(EitherStage, InsertsARoutingHeader) {
    const hop_f steered = add_srv6_policy(cp, {sid1, sid2}).along(out);
    const auto inserted = [&](const std::string& first, const frame_bytes& header) {
        return Leaves(port1, ipv6(host, first, 43, header + datagram, 63));
    };
    steer(srv6_service_leaf(cp, SRV6_FUNC_T_INSERT, service, {steered}));
    EXPECT_THAT(receive(v6), inserted(sid1, srh(17, 3, {far_host, service, sid2, sid1})));
    steer(srv6_service_leaf(cp, SRV6_FUNC_T_INSERT_RED, service, {steered}));
    EXPECT_THAT(receive(v6), inserted(sid1, srh(17, 3, {far_host, service, sid2})));
    steer(srv6_service_leaf(cp, SRV6_FUNC_T_INSERT_RED, service, {out}));
    EXPECT_THAT(receive(v6), inserted(service, srh(17, 1, {far_host})));
    steer(srv6_leaf(cp, SRV6_FUNC_T_INSERT, {out}));
    EXPECT_THAT(receive(v6), Leaves(port1, hop(v6)));

    // Transit costs no hop, and only the egress stage asks the policy.
    steer(srv6_leaf(cp, SRV6_FUNC_TRANSIT, {add_srv6_policy(cp, {sid1}, SRV6_FUNC_T_INSERT_RED).along(out)}));
    const frame_bytes reduced = ipv6(host, sid1, 43, srh(17, 1, {far_host}) + datagram);
    EXPECT_THAT(receive(v6), Leaves(port1, reduced));
    steer(srv6_leaf(cp, SRV6_FUNC_TRANSIT, {add_srv6_policy(cp, {sid1}).along(out)}));
    EXPECT_THAT(receive(v6), Leaves(port1, at_ingress() ? reduced : v6));
}

TEST_P(EitherStage, TakesTheRepairPathsSegmentsWhileTheNextHopIsDown) {
    using te_f = te_nh_adj_st;
    const auto te_hop = [&](const cp_path& path, const hop_f& indexed) {
        return te_f{}
            .set(te_f::rx_adj_ptr, path.rx.handle())
            .set(te_f::tx_adj_ptr, path.tx.handle())
            .set(te_f::nhid_valid, at_ingress())
            .copy(indexed, te_f::nhindex);
    };
    cp_path primary = cp.path(port1, neighbour);
    const auto backup =
        cp.add<HVY_TID_TE_NH>(te_hop(cp.path(port2, neighbour), next_hop(port2, at_ingress())));
    const auto te = cp.add<HVY_TID_TE_NH>(te_hop(primary, out).set(te_f::bu_te_nh_adj_ptr, backup.handle()));
    hop_f guarded = add_srv6_policy(cp, {sid1}).along({});
    guarded.set(hop_f::te_lfa_adj, 1).set(hop_f::te_lfa_adj_ptr::te_nh_adj_ptr, te.handle());
    const hop_f unrepaired = guarded;
    guarded.set(hop_f::sr6info_bkup_valid, 1)
        .set(hop_f::sr6info_bkup_ptr, add_srv6_policy(cp, {sid2}).list.handle());

    steer(srv6_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, {guarded}));
    EXPECT_THAT(receive_unhashed(v4), Leaves(port1, ipv6(own_source, sid1, 4, hop(v4), 255)));
    primary.rx.set(rx_adj_st::adj_down, 1);
    EXPECT_THAT(receive_unhashed(v4), Leaves(port2, ipv6(own_source, sid2, 4, hop(v4), 255)));
    steer(srv6_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, {unrepaired}));
    EXPECT_THAT(receive(v4), Leaves(port2, hop(v4)));
}

TEST_P(EitherStage, DropsWhatAHeadEndCannotDo) {
    cp_srv6_policy five = add_srv6_policy(cp, {sid1});
    five.list.set(srv6_sida_log_st::sr6i::num_sid_valid, 5);
    steer(srv6_leaf(cp, SRV6_FUNC_T_INSERT, {five.along(out)}));
    EXPECT_THAT(receive(v6), Dropped(feature_not_supported_with_srv6_encap));
    steer(srv6_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, {five.along(out)}));
    EXPECT_THAT(receive(v6), Dropped(at_ingress() ? feature_not_supported_with_srv6_encap
                                                  : srv6_srgb_structure_not_properly_programmed));

    steer(srv6_leaf(cp, SRV6_FUNC_END_B6, {out}));
    for (const auto& packet : {v4, v6})
        EXPECT_THAT(receive(packet), Dropped(srv6_function_valid_set_but_opcode_not_supported));

    steer(srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS, service, {out}));
    if (at_ingress())
        EXPECT_THAT(receive_unhashed(v6), Leaves(port1, ipv6(own_source, service, 41, hop(v6), 255)));
    else
        EXPECT_THAT(receive(v6), Dropped(srv6_function_valid_set_but_opcode_not_supported));

    cp.enable_punt(PUNT_IPV6_TOO_BIG);
    steer(srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, service,
                            {next_hop(port1, at_ingress(), v4.size() + 39)}));
    EXPECT_THAT(receive(v4), Punted(PUNT_IPV6_TOO_BIG));

    cp.write<HVY_TID_SRV6_GLB_ENCAP>(0, {});
    EXPECT_THAT(receive(v4), Dropped(srv6_srgb_structure_not_properly_programmed));

    port0.set(uidb_ing_l3_st::ipv4_bpa_dst_bit, 1);
    EXPECT_THAT(receive(v4), Dropped(srv6_uidb_feature_bit_set_but_not_supported));
}

// A tunnel's path is its policy's, which has no forward classes. Ingress refuses such a path silently; a
// packet that enters at the egress stage is counted.
TEST_F(Srv6, RefusesAPathChosenByForwardClass) {
    const hop_f by_class = by_forward_class(cp, {{next_hop(port1, false)}});
    const auto from_fabric = [&](const frame_bytes& packet) {
        cp.inject(inject_header(PKT_DIR_INJECT_FABRIC)
                      .set(punt_hdr_f::pkt_type, ip_version_of(packet) == 4 ? HVX_PKT_IPV4 : HVX_PKT_IPV6),
                  packet);
        return settle();
    };
    const std::pair<ip_leaf_st, frame_bytes> paths[] = {
        {srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, service, {by_class}), v4},
        {srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, service, {by_class}), v6},
        {srv6_leaf(cp, SRV6_FUNC_T_INSERT_RED, {by_class}), v6},
    };
    for (const auto& [leaf, packet] : paths) {
        steer(leaf);
        EXPECT_THAT(receive(packet), Vanished());
        EXPECT_THAT(from_fabric(packet), Dropped(pbts_not_supported_with_srv6_encap));
    }
}

TEST_P(EitherStage, SteersAnInjectedPacket) {
    steer(srv6_service_leaf(cp, SRV6_FUNC_T_INSERT_RED, service, {out}));
    cp.inject(inject_header(PKT_DIR_INJECT_IPV4_INWARD).set(punt_hdr_f::pkt_type, HVX_PKT_IPV6), v6);
    EXPECT_THAT(settle(), Leaves(port1, ipv6(host, service, 43, srh(17, 1, {far_host}) + datagram)));
}

// ---- Endpoints

TEST_P(EitherStage, EndXGoesOnToItsNeighbour) {
    const u32 arrivals = end_with(SRV6_FUNC_END_X_PSP, {out});
    EXPECT_THAT(receive(two_left),
                Leaves(port1, ipv6(host, sid1, 43, srh(17, 1, {far_host, sid1, own_sid}) + datagram, 63)));
    EXPECT_THAT(receive(one_left), Leaves(port1, hop(v6)));
    EXPECT_EQ(counted(arrivals), (cp_count{2, two_left.size() + one_left.size()}));

    if (!at_ingress()) return;
    end_with(SRV6_FUNC_END_X, {add_srv6_policy(cp, {sid2}).along(out)});
    EXPECT_THAT(receive(one_left),
                Leaves(port1, ipv6(host, sid2, 43, srh(17, 1, {far_host}) + datagram, 63)));
}

TEST_P(EitherStage, EndDxDeliversExactlyTheInnerPacket) {
    const std::tuple<srv6_function_type, frame_bytes, u8, counter> rows[] = {
        {SRV6_FUNC_END_DX4, v4, 4,
         at_ingress() ? ipv4_invalid_length_in_ingress : ipv4_invalid_length_on_egress},
        {SRV6_FUNC_END_DX6, v6, 41, at_ingress() ? ipv6_ingress_length_error : ipv6_egress_length_error}};
    for (const auto& [function, inner, type, too_short] : rows) {
        end_with(function, {out});
        EXPECT_THAT(receive(ipv6(host, own_sid, type, inner)), Leaves(port1, inner));
        EXPECT_THAT(
            receive(ipv6(host, own_sid, 43, srh(type, 0, {own_sid, sid1}) + inner + from_hex("ffff"))),
            Leaves(port1, inner));
        for (const size_t length : {size_t{8}, inner.size() - 1})
            EXPECT_THAT(receive(ipv6(host, own_sid, type, {inner.begin(), inner.begin() + length})),
                        Dropped(too_short));
    }
}

TEST_F(Srv6, EndRoutesByTheNextSegment) {
    end_with(SRV6_FUNC_END, {}, vrf);
    cp.route("fc00:0:1::/48", cp.path(port2, neighbour), vrf);
    steer(cp.path(port1, neighbour).leaf(), vrf);
    EXPECT_THAT(receive(two_left),
                Leaves(port2, ipv6(host, sid1, 43, srh(17, 1, {far_host, sid1, own_sid}) + datagram, 63)));
    EXPECT_THAT(receive(one_left), Leaves(port1, hop(v6)));
    EXPECT_THAT(
        receive(with_byte(one_left, 45, 0x20)),
        Leaves(port1, ipv6(host, far_host, 43, srh(17, 0, {far_host, own_sid}, 0x20) + datagram, 63)));

    // Into further segments, whichever stage adds them.
    for (const bool by_nhindex : {true, false}) {
        steer(srv6_leaf(
                  cp, SRV6_FUNC_TRANSIT,
                  {add_srv6_policy(cp, {sid2}, SRV6_FUNC_T_INSERT_RED).along(next_hop(port3, by_nhindex))}),
              vrf);
        EXPECT_THAT(receive(one_left),
                    Leaves(port3, ipv6(host, sid2, 43, srh(17, 1, {far_host}) + datagram, 63)));
    }
    steer(srv6_leaf(cp, SRV6_FUNC_T_INSERT_RED, {next_hop(port3, true)}), vrf);
    EXPECT_THAT(receive(one_left), Dropped(srv6_function_valid_set_but_opcode_not_supported));
}

TEST_F(Srv6, RefusesAnUnsoundRoutingHeader) {
    end_with(SRV6_FUNC_END_PSP);
    cp.receive("fc00::1");
    const std::pair<frame_bytes, counter> cases[] = {
        {with_byte(one_left, 43, 0), srv6_sl_0},
        {with_byte(one_left, 42, 3), srv6_srh_not_present},
        {ip_udp(host, own_sid, {.dst_port = 0x0401}), srv6_srh_not_present},
        {with_byte(one_left, 44, 2), srv6_malformed_srh},
        {with_byte(one_left, 43, 3), srv6_malformed_srh},
        {with_byte(one_left, 41, 200), ipv6_ingress_length_error},
        {ipv6(host, own_sid, 43, srh(17, 1, {"fe80::1"}) + datagram),
         link_local_not_supported_on_srv6_inner_ip},
        {one_left, ipv6_ingress_no_match_on_prefix_lookup},
        {ipv6(host, own_source, 43, srh(17, 1, {far_host}) + datagram),
         srv6_srh_was_found_for_a_non_local_sid},
    };
    for (const auto& [packet, why] : cases) EXPECT_THAT(receive(packet), Dropped(why));
}

TEST_F(Srv6, EndDtRoutesTheInnerPacketInItsVrf) {
    const std::tuple<srv6_function_type, frame_bytes, u8, counter> rows[] = {
        {SRV6_FUNC_END_DT4, v4, 4, ipv4_invalid_length_in_ingress},
        {SRV6_FUNC_END_DT6, v6, 41, ipv6_ingress_length_error}};
    for (const auto& [function, inner, type, too_short] : rows) {
        end_with(function, {}, vrf);
        steer(cp.path(port1, neighbour).leaf(), vrf);
        const frame_bytes packet = ipv6(host, own_sid, type, inner);
        EXPECT_THAT(receive(packet), Leaves(port1, hop(inner)));
        EXPECT_THAT(receive(ipv6(host, own_sid, 43, srh(type, 0, {own_sid}) + inner)),
                    Dropped(srv6_usp_not_supported));
        EXPECT_THAT(receive(ipv6(host, own_sid, type, {inner.begin(), inner.end() - 1})), Dropped(too_short));

        for (const bool by_nhindex : {true, false}) {
            steer(srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED, service, {next_hop(port2, by_nhindex)}), vrf);
            EXPECT_THAT(receive_unhashed(packet), Leaves(port2, ipv6(own_source, service, type, inner, 255)));
        }
    }
}

TEST_F(Srv6, ImposesTheLabelsOfTheSecondRoute) {
    // The egress stage sends a next-hop index's packet with the label that the fabric header names.
    hop_f labelled_hop = next_hop(port1, true);
    labelled_hop.set(hop_f::local_label_valid, 1).set(hop_f::igp_local_label, 100);
    labelled_hop.set(hop_f::label_1_valid, 1).set(hop_f::output_label[0], 200);
    steer(cp.leaf_over({labelled_hop}), vrf);

    const auto under_label = [&](const frame_bytes& packet) {
        const std::vector<frame_bytes> sent = receive(packet).sent_on(port1);
        constexpr size_t payload_at = sizeof(ether_hdr) + sizeof(mpls_hdr_st);
        if (sent.size() != 1 || sent[0].size() < payload_at ||
            header_at<mpls_hdr_st>(&sent[0][sizeof(ether_hdr)]).label() != 200)
            return frame_bytes{};
        return frame_bytes(sent[0].begin() + payload_at, sent[0].end());
    };
    end_with(SRV6_FUNC_END_DT4, {}, vrf);
    EXPECT_EQ(under_label(ipv6(host, own_sid, 4, v4)), hop(v4));
    end_with(SRV6_FUNC_END, {}, vrf);
    EXPECT_EQ(under_label(one_left), hop(v6));
}

TEST_F(Srv6, EntersATunnelWithoutTheSpentRoutingHeader) {
    cp.route("198.51.100.0/24", std::vector{cp.path(port1, neighbour)});
    steer(cp.leaf_over({add_tunnel(cp, {"192.0.2.1", "198.51.100.1"}).path.load_entry()}), vrf);
    const auto tunnelled = [&](const frame_bytes& packet) {
        const std::vector<frame_bytes> sent = receive(packet).sent_on(port1);
        constexpr size_t payload_at = sizeof(ether_hdr) + sizeof(ipv4_hdr_st) + sizeof(gre_hdr_st);
        return sent.size() == 1 ? frame_bytes(sent[0].begin() + payload_at, sent[0].end()) : frame_bytes{};
    };
    end_with(SRV6_FUNC_END, {}, vrf);
    EXPECT_EQ(tunnelled(one_left), hop(v6));
    end_with(SRV6_FUNC_END_DT4, {}, vrf);
    EXPECT_EQ(tunnelled(ipv6(host, own_sid, 4, v4)), hop(v4));
}

// The second lookup of End takes the lowered hop limit for the one that arrived.
TEST_F(Srv6, RecordsTheFlowByTheHeadersThatArrived) {
    cp.enable_punt(PUNT_NETFLOW);
    sample_flows(port0, direction::in);
    steer(cp.path(port1, neighbour).leaf(), vrf);
    const std::tuple<srv6_function_type, frame_bytes, frame_bytes> rows[] = {
        {SRV6_FUNC_END_PSP, one_left, v6}, {SRV6_FUNC_END_DT4, ipv6(host, own_sid, 4, v4), v4}};
    for (const auto& [function, packet, forwarded] : rows) {
        end_with(function, {}, vrf);
        const outcome result = receive(packet);
        EXPECT_THAT(result.sent_on(port1), ElementsAre(leaving(port1, hop(forwarded))));
        ASSERT_THAT(result.punts, SizeIs(1));
        const frame_bytes& record = result.punts[0].packet;
        ASSERT_GE(record.size(), packet.size());
        EXPECT_EQ(frame_bytes(record.end() - packet.size(), record.end()),
                  hop(packet, function == SRV6_FUNC_END_PSP));
    }
}

TEST_F(Srv6, PuntsThePacketThatArrived) {
    for (const auto reason : {PUNT_TTL_EXCEEDED, PUNT_IPV6_TTL_ERROR, PUNT_IPV6_RX_ADJ})
        cp.enable_punt(reason);
    end_with(SRV6_FUNC_END_DT4, {}, vrf);
    steer(cp.path(port1, neighbour).leaf().set(ip_leaf_st::rx_punt, 1));
    steer(cp.path(port1, neighbour).leaf(), vrf);

    const frame_bytes expiring = ipv6(host, own_sid, 4, ip_udp("10.0.0.2", "10.1.0.2", {.ttl = 1}));
    const outcome result = receive(expiring);
    ASSERT_THAT(result, Punted(PUNT_TTL_EXCEEDED, arriving(port0, expiring)));
    const punt_hdr_st& header = result.punts[0].header;
    EXPECT_TRUE(header[punt_hdr_f::srv6]);
    EXPECT_EQ(header[punt_hdr_f::table_id_or_xconnect_id], vrf);
    EXPECT_EQ(header[punt_hdr_f::network_start_offset], sizeof(ether_hdr) + sizeof(ipv6_hdr_st));

    end_with(SRV6_FUNC_END_PSP);
    const frame_bytes last_hop = with_byte(one_left, 7, 1);
    EXPECT_THAT(receive(last_hop), Punted(PUNT_IPV6_TTL_ERROR, arriving(port0, last_hop)));
    EXPECT_THAT(receive(one_left), Punted(PUNT_IPV6_RX_ADJ, arriving(port0, hop(one_left))));
}

}  // namespace
}  // namespace fwd
