// The handlers, in packet states that take a feature or a tunnel to reach.
#include "dplane/lpts/for_us.h"
#include "dplane/punt/acl.h"
#include "dplane/punt/injected.h"
#include "dplane/punt/ip.h"
#include "dplane/punt/l2.h"
#include "dplane/punt/mpls.h"
#include "dplane/punt/multicast.h"
#include "dplane/punt/satellite.h"
#include "handler_fixture.h"

namespace fwd {
namespace {

using f = punt_hdr_f;
using testing::Pair;

const frame_bytes ipv4 = ip_udp("10.0.0.1", "10.1.0.2"), ipv6 = ip_udp("2001:db8::1", "2001:db8:1::2");

frame_bytes behind(const fabric_hdr_st& fab, fabric_layout layout, bytes_view packet) {
    return frame_bytes(fab.bytes, fab.bytes + layout.length) + packet;
}

fabric_hdr_st unicast_header(nph_type_e type) {
    return fabric_hdr_st{}
        .set(fab_f::nph_type, type)
        .set(fab_f::uni::vrf, 5)
        .set(fab_f::uni::input_if_handle, 0x101)
        .set(fab_f::uni::lagm, 1)
        .set(fab_f::uni::nrldim, 2)
        .set(fab_f::uni::rldim, 3)
        .set(fab_f::uni::raw_hash, 0x12abcdef);
}

TEST_F(PuntHandler, PutsBackTheTtlOfARemarkedPacketAndLeavesAKeptOneAsItWas) {
    const frame_bytes remarked = with_tos(ipv4, 0xb8), forwarded = arriving(port0, hop(remarked));
    const cp_punt punt = punt_by(forwarded, [](env_t env) {
        env->flags.keep_gpm = true;
        env->orig_ttl_or_hlim = 64;
        punt_process_ip_ing(env, at<ipv4_hdr_st>(env, 14), ing_punt::rx_adj_rx_punt);
    });
    EXPECT_EQ(punt.packet, arriving(port0, remarked));
    EXPECT_EQ(kept, forwarded);
}

TEST_F(PuntHandler, ReportsTheVrfOfTheLabelOrOfTheInject) {
    port0.set(uidb_ing_l3_st::table_id, 3);
    const auto source = [&](common_flags_st flags, bool injected, ip_pass pass = ip_pass::first) {
        const cp_punt punt =
            punt_by(arriving(port0, labelled({{20}, {21}}, ipv4), {.type = ETHERTYPE_MPLS}), [&](env_t env) {
                env->flags = flags;
                env->inject_flags.injected_pkt = injected;
                env->baf.set(baf_f::mpls::mpls_num_labels, 2);
                env->vrf_id = 9;
                punt_process_ip_ing(env, at<ipv4_hdr_st>(env, 22), ing_punt::ttl_one, pass);
            });
        EXPECT_EQ(punt.header[f::network_start_offset], flags.mpls_to_ip ? 22 : 14);
        return source_of(punt);
    };
    EXPECT_THAT(source({.mpls_to_ip = true}, false), Pair(port0.handle, 9));
    EXPECT_THAT(source({.mpls_to_ip = true}, false, ip_pass::second), Pair(port0.handle, 3));
    EXPECT_THAT(source({.mpls_to_ip = true, .mpls_expnull_eos = true}, false), Pair(port0.handle, 3));
    EXPECT_THAT(source({}, true), Pair(0, 9));
}

TEST_F(PuntHandler, StartsAnEgressPuntBehindAPolicysNextHop) {
    const auto abf4 = unicast_header(NPH_IPV4_ABF)
                          .set(fab_f::abf4::nh_addr, be32(0x0a090807))
                          .set(fab_f::abf4::abf_vrf, 0x106);
    const frame_bytes crossed = behind(abf4, fab_f::abf4::layout, ipv4);
    const cp_punt adjacency = punt_by(crossed, [](env_t env) {
        punt_process_ip_egr(env, at<ipv4_hdr_st>(env, 34), egr_punt::tx_adj_tx_punt);
    });
    EXPECT_EQ(adjacency.feature_header, from_hex("0a090807 0601 0000"));
    EXPECT_EQ(adjacency.packet, ipv4);
    EXPECT_TRUE(adjacency.header[f::abf]);
    EXPECT_THAT(source_of(adjacency), Pair(0x101, 0x106));

    const cp_punt down = punt_by(crossed, [](env_t env) {
        punt_icmp_check_egr(env, at<ipv4_hdr_st>(env, 34), counter::ipv4_egress_uidb_down, true, 0);
    });
    EXPECT_EQ(down.reason(), PUNT_FOR_ICMP);
    EXPECT_THAT(down.feature_header, IsEmpty());
    EXPECT_EQ(down.packet, ipv4);

    const cp_punt too_big =
        punt_by(behind(unicast_header(NPH_IPV6_ABF), fab_f::abf6::layout, ipv6),
                [](env_t env) { punt_process_ip_egr(env, at<ipv6_hdr_st>(env, 46), egr_punt::fragment); });
    EXPECT_EQ(too_big.reason(), PUNT_IPV6_TOO_BIG);
    EXPECT_THAT(too_big.feature_header, SizeIs(20));
    EXPECT_EQ(too_big.packet, ipv6);
}

TEST_F(PuntHandler, PuntsADisposedPacketAtEgressWithItsLabelAndItsPath) {
    const frame_bytes crossed =
        behind(unicast_header(NPH_MPLS_NHINDEX), fab_f::uni::layout, labelled({{20}}, hop(ipv4)));
    const cp_punt punt = punt_by(crossed, [](env_t env) {
        env->flags.mpls_to_ip = true;
        env->orig_ttl_or_hlim = 64;
        punt_process_ip_egr(env, at<ipv4_hdr_st>(env, 30), egr_punt::fragment);
    });
    EXPECT_EQ(punt.reason(), PUNT_MPLS_FRAG_NEEDED);
    EXPECT_EQ(punt.packet, labelled({{20}}, ipv4));
    EXPECT_THAT(source_of(punt), Pair(0, 0));  // an odd word is no handle
    EXPECT_EQ(punt.header[f::pkt_dir], PKT_DIR_PUNT_EGRESS);
    EXPECT_EQ(frame_bytes(punt.header.bytes + 6, punt.header.bytes + 16),
              from_hex("08 01 0000 ef efcdab 03 02"));
}

TEST_F(PuntHandler, PuntsTheTopLabelAsItWasReceived) {
    const auto frame = [&](u32 label) {
        return arriving(port0, labelled({{label}}, ipv4), {.type = ETHERTYPE_MPLS});
    };
    for (const auto& [cause, label_kept] :
         {std::pair{mpls_punt::router_alert, 21}, {mpls_punt::ttl_one, 20}}) {
        const cp_punt punt = punt_by(frame(21), [&cause = cause](env_t env) {
            env->flags.keep_gpm = env->flags.orig_mpls_hdr_valid = true;
            env->mpls.orig_mpls_hdr = mpls_hdr_st::make(20, 0, true, 64);
            punt_process_mpls_ing(env, at<mpls_hdr_st>(env, 14), cause);
        });
        EXPECT_EQ(punt.reason(), cause.reason);
        EXPECT_EQ(punt.packet, frame(20));
        EXPECT_EQ(kept, frame(label_kept));
    }

    const frame_bytes crossed =
        behind(unicast_header(NPH_MPLS), fab_f::uni::layout, labelled({{30}, {31}}, ipv4));
    const cp_punt punt = punt_by(crossed, [](env_t env) {
        env->mpls.orig_l3_encaps = {mpls_hdr_st::make(20, 0, false, 64), mpls_hdr_st::make(21, 0, true, 64)};
        punt_process_mpls_egr_mtu_exceeded(env);
    });
    EXPECT_EQ(punt.packet, labelled({{20}, {21}}, ipv4));
}

TEST_F(PuntHandler, PuntsADecapsulatedMulticastCopyInItsOwnFamily) {
    const auto fab =
        fabric_hdr_st{}.set(fab_f::mc::vrf, 1).set(fab_f::mc::vrf2, 2).set(fab_f::mc::tunnel_ifh, 0x40);
    const frame_bytes crossed = behind(fab, fab_f::mc::layout, counting_bytes(24) + ipv6);
    const auto decapsulated = [](env_t env) {
        env->ipmc_rep_data = {.ipmc_vrf_type = DECAP_VRF, .decap_size = 24};
    };
    const cp_punt punt = punt_by(crossed, [&](env_t env) {
        decapsulated(env);
        punt_process_ipmc_do_all_but_fwd_egr<ipv4_family>(env);
    });
    EXPECT_EQ(punt.reason(), PUNT_IPV6MC_DO_ALL_BUT_FWD);
    EXPECT_EQ(punt.packet, ipv6);
    EXPECT_THAT(source_of(punt), Pair(0x40, 2));

    const cp_punt down = punt_by(crossed, [&](env_t env) {
        decapsulated(env);
        env->egr_uidb.set(egr_l3_f::ipv6_icmp_punt_en, 1);
        punt_icmp_ipmc_check_egr(env, at<ipv6_hdr_st>(env, 38 + 24));
    });
    EXPECT_EQ(down.reason(), PUNT_FOR_ICMPV6);
    EXPECT_EQ(down.packet, ipv6);
}

TEST_F(PuntHandler, LogsAFrameWithTheHeaderAndTheMarkingThatItCameWith) {
    cp.enable_punt(PUNT_ACL_LOG)
        .set(punt_reason_entry_log_st::policer_index, 0);  // its own starts out closed
    const frame_bytes received = arriving(port0, ipv4),
                      forwarded = frame_bytes(14, 0xee) + hop(with_tos(ipv4, 0xb8));
    const cp_punt punt = punt_by(forwarded, [&](env_t env) {
        env->flags.keep_gpm = true;
        env->orig_ttl_or_hlim = 64;
        env->orig_dscp = 0;
        env->classify.saved_pkt_l2_hdr_len = 14;
        std::copy_n(received.begin(), 14, env->classify.packet_save_area.begin());
        punt_process_acl_ing(env, at<ipv4_hdr_st>(env, 14), acl_log_point::l3);
    });
    EXPECT_EQ(punt.packet, received);
    EXPECT_EQ(kept, forwarded);
}

TEST_F(PuntHandler, PuntsATunnelledPacketWholeWithBothHeadersAsTheyCame) {
    const auto tunnelled = [&](u8 hops) {
        const frame_bytes gre = from_hex("0000 86dd") + hop(ipv6, hops);
        return arriving(port0, hop(ip_raw("10.0.0.1", "10.0.0.2", IP_PROTO_GRE, {.payload = gre}), hops));
    };
    const cp_punt punt = punt_by(tunnelled(1), [](env_t env) {
        env->flags.keep_gpm = true;
        env->multipass_param.gre_decap = {.transport_is_ipv4 = true, .transport_orig_ttl_or_hlim = 64};
        env->orig_ttl_or_hlim = 64;
        env->l2_hdr_len = 38;
        punt_process_gre_decap_ing_forus(env, at<ipv6_hdr_st>(env, 38));
    });
    EXPECT_EQ(punt.packet, tunnelled(0));
    EXPECT_EQ(punt.header[f::network_start_offset], 38);
    EXPECT_TRUE(punt.header[f::gre_pwhe]);
    EXPECT_EQ(kept, tunnelled(1));
}

TEST_F(PuntHandler, ReportsATunnelsTransportOnlyIfItIsThisPackets) {
    for (const bool recorded : {false, true}) {
        const cp_punt punt =
            punt_by(arriving(port0, ip_raw("10.0.0.1", "10.0.0.2", IP_PROTO_GRE)), [&](env_t env) {
                env->multipass_param.gre_decap = {.transport_vrf_id = 7, .transport_ifhandle = 0x80};
                env->flags2.gre_transport_recorded = recorded;
                punt_process_ip_ing_forus(env, at<ipv4_hdr_st>(env, 14));
            });
        EXPECT_EQ(source_of(punt), recorded ? std::pair(0x80U, 7U) : std::pair(port0.handle, 0U));
    }
}

TEST_F(PuntHandler, ReturnsAnInjectedPacketWithItsFeatureHeader) {
    const frame_bytes feature = counting_bytes(6);
    const auto header = inject_header(PKT_DIR_INJECT_DIAG_LOOPBACK)
                            .set(f::feature_hdr_len, feature.size())
                            .set(f::pkt_len, ipv6.size())
                            .set(f::input_if_handle, 0x40)
                            .set(f::table_id_or_xconnect_id, 4);
    const cp_punt punt =
        punt_by(frame_bytes{} + header.bytes + feature + ipv6 + counting_bytes(3), [](env_t env) {
            punt_injected_packet(env, stage::egr, punt_hdr_st::at(env->pkt_start), PUNT_PTP_IPV6);
        });
    EXPECT_EQ(punt.feature_header, feature);
    EXPECT_EQ(punt.packet, ipv6);
    EXPECT_EQ(punt.header[f::pkt_type], HVX_PKT_IPV6);
    EXPECT_THAT(source_of(punt), Pair(0x40, 4));
}

TEST_F(PuntHandler, DoesNotPoliceAFlowRecord) {
    cp.enable_punt(PUNT_NETFLOW)
        .set(punt_reason_entry_log_st::policer_index, 0xffffff);  // which passes nothing
    const frame_bytes record = counting_bytes(40);
    const cp_punt punt = punt_by(arriving(port0, ipv4), [&](env_t env) {
        punt_netflow_record(env, stage::ing, record, env->pkt_start + sizeof(ether_hdr), 20);
    });
    EXPECT_EQ(punt.packet, record + bytes_view(ipv4).first(20));
}

TEST_F(PuntHandler, ReportsASnoopedFrameWithItsCircuit) {
    const frame_bytes frame = arriving(port0, ipv4);
    const cp_punt punt = punt_by(frame, [&](env_t env) {
        env->l2_punt = {.l2snoop_punt_reason = PUNT_DHCP_SNOOP_REPLY, .l2snoop_rawSXID = 77};
        env->l2_frame_len = frame.size();
        punt_l2snoop_ing(env, snooped::dhcp_reply);
    });
    EXPECT_EQ(punt.packet, frame);
    EXPECT_EQ(punt.header[f::l2_proto_flags], 0x41);
    EXPECT_THAT(source_of(punt), Pair(port0.handle, 77));
}

TEST_F(PuntHandler, PuntsASatellitesFrameWithoutItsTag) {
    port0.set(uidb_ing_l3_st::satellite_IC, 1);
    const cp_punt punt = punt_by(arriving(port0, ipv4, {.tags = {{7}}}), [](env_t env) {
        env->baf.set(baf_f::l3_offset, 18);
        if (is_sat_icl(env)) plat_remove_qZ_tag(env);
        punt_elmi_ing(env);
    });
    EXPECT_EQ(punt.packet, arriving(port0, ipv4));
    EXPECT_EQ(punt.header[f::network_start_offset], 14);
}

}  // namespace
}  // namespace fwd
