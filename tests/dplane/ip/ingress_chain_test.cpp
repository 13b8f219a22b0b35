// From a leaf to the fabric header and the labels.
#include <set>

#include "dplane/entries.h"
#include "dplane/ip/ingress/send.h"
#include "ingress_stage.h"

namespace fwd {
namespace {

using hop_f = nrldi_entry_st;
using path_f = r_ldi_entry_st;
using recursive_f = ip_leaf_st::recursive_fwd_entry;

// The hash can't be known beforehand, so the expected header takes it from the crossing itself.
// The other bytes are literal, which pins the field offsets and byte order as well as the values.
TEST_F(IngressStage, WritesTheUnicastHeaderByteForByte) {
    port0.set(uidb_ing_l3_st::table_id, 5).set(uidb_ing_l3_st::uidb_ifhandle, 0x0a0b0c0d);
    cp.route("10.1.0.0/16", {out}, 5);
    const frame_bytes packet = ip_udp("10.0.0.1", "10.1.0.2", {.tos = 0xa0});
    const crossing crossed = cross(packet);

    // Fields of several bytes lie low byte first here: table 5 appears as 0500 and the handle
    // 0x0a0b0c0d as 0d0c0b0a.
    const auto expected = fabric_hdr_st::from_bytes(
                              from_hex("000000000000 00 02  0d 01  40a1 00 00 0500 00 00 0d0c0b0a 00000000"))
                              .set(fab_f::rbh, crossed.hash)
                              .set(fab_f::uni::raw_hash, crossed.hash);
    // The literal is 26 bytes long, so the comparison stops there. CarriesAPolicysNextHop reads
    // the bytes that follow.
    constexpr size_t unicast_part = 26;
    EXPECT_EQ(frame_bytes(crossed.header.bytes, crossed.header.bytes + unicast_part),
              frame_bytes(expected.bytes, expected.bytes + unicast_part));
    EXPECT_EQ(crossed.payload, hop(packet));
}

TEST_F(IngressStage, EveryWayInSendsTheSame) {
    cp.route("10.1.0.0/16", {out, out, out});
    // These nine bytes lie beyond the length in the IP header. The payload must still equal
    // hop(v4), so both entries have to cut the packet to that length.
    const frame_bytes frame = arriving(port0, v4) + counting_bytes(9);  // with a trailer
    const crossing expected = cross(v4);
    for (const crossing& crossed :
         {cross_by(ip_ing_racetrack<ipv4_family>, frame),
          cross_by([](env_t env) { ip_ing_nonperf<ipv4_family>(env, ip_ing_path::main); }, frame)}) {
        EXPECT_THAT(crossed.header.bytes, testing::ElementsAreArray(expected.header.bytes));
        EXPECT_EQ(crossed.payload, hop(v4));
    }
}

TEST_F(IngressStage, EachLevelChoosesByItsOwnBitsOfTheHash) {
    const std::vector hops(3, out.load_entry());
    cp.route("10.1.0.0/16", recursive_leaf({path_to(hops), path_to(hops)}));
    std::set<std::pair<u8, u8>> chosen;
    for (unsigned host = 1; host < 60; ++host) {
        const crossing crossed = cross(ip_udp("10.0.0." + std::to_string(host), "10.1.0.2"));
        // A hash of 0x6500, for example, gives 3 % 2 = path 1 here and 0x65 = 101, 101 % 3 = hop 2
        // on the next line. The two ranges of the hash overlap in bits 13 to 15.
        EXPECT_EQ(crossed.header[fab_f::uni::rldim], (crossed.hash >> 13 & 255) % 2);
        EXPECT_EQ(crossed.header[fab_f::uni::nrldim], (crossed.hash >> 8 & 255) % 3);
        chosen.emplace(crossed.header[fab_f::uni::rldim], crossed.header[fab_f::uni::nrldim]);
    }
    // Two paths times three hops make six pairs, and the 59 sources together must reach them all.
    EXPECT_THAT(chosen, SizeIs(6));
}

TEST_F(IngressStage, DropsAtAnEmptyGroupOrAnEntryOutsideItsTable) {
    // The hop itself is valid and only the count is zeroed. A size of zero can't serve as the
    // divisor when a member is chosen, so the packet has to be dropped first.
    cp.route("10.1.0.0/16", cp.leaf_over({out.load_entry()}).set(ip_leaf_st::num_entry, 0));
    expect_drop(v4, counter::invalid_ecmp_size_using_nrldi_on_ingress);
    cp.route("10.1.0.0/16", recursive_leaf({path_to({out.load_entry()})}).set(ip_leaf_st::num_entry, 0));
    expect_drop(v4, counter::drop_due_to_invalid_table_content);

    // A path that leads to a level which was never written.
    cp.route("10.1.0.0/16",
             recursive_leaf({path_f{}.set(path_f::next_ptr, hvx_lptr_t::of(cp.allocate(HVY_TID_R_LDI)))}));
    expect_drop(v4, counter::invalid_ecmp_size_using_rldi3_on_ingress);
}

TEST_F(IngressStage, SendsByNextHopIndex) {
    // IPv4 takes the index from the leaf itself, IPv6 from the entry in the group below its leaf.
    // The loop holds both to the same kind of header.
    cp.route("10.1.0.0/16",
             out.leaf().set(ip_leaf_st::nh_id_valid, 1).set(ip_leaf_st::fast_switch::nhindex, 77));
    const hop_f indexed = out.load_entry().set(hop_f::nh_id_valid, 1).set(hop_f::nhindex, 77);
    cp.route("2001:db8:1::/48", cp.leaf_over({indexed}));
    for (const frame_bytes& packet : {v4, v6}) {
        const crossing crossed = cross(packet);
        EXPECT_EQ(crossed.type(), NPH_IP_NHINDEX);
        EXPECT_EQ(crossed.header[fab_f::nhindex::index], 77);
        // Bits 22 to 29 of the hash are kept, so 0x00400000 gives 1. The cast cuts off the two
        // bits above them.
        EXPECT_EQ(crossed.header[fab_f::nhindex::raw_hash], u8(crossed.hash >> 22));
        EXPECT_EQ(crossed.header[fab_f::nhindex::v6], packet == v6);
    }

    // With a label, the header carries the next hop's own too, which is counted here.
    const u32 pair = cp.allocate_counters();
    cp.route("2001:db8:1::/48", cp.leaf_over({with_local_label(indexed, 200)
                                                  .set(hop_f::label_1_valid, 1)
                                                  .set(hop_f::output_label[0], 300)
                                                  .set(hop_f::label_stats_index, hvx_lptr_t::of(pair))}));
    const crossing crossed = cross(v6);
    EXPECT_EQ(crossed.type(), NPH_MPLS_NHINDEX);
    EXPECT_EQ(crossed.header[fab_f::uni::flags], 0);
    // The next hop's own label travels in the header, as 300 << 4 | 1 = 4801, while the payload
    // carries just the local label 200.
    EXPECT_EQ(crossed.header[fab_f::nhindex::out_label], 300 << 4 | 1);
    EXPECT_EQ(crossed.payload, imposed({200}, v6));
    EXPECT_EQ(counted(pair), (cp_count{1, v6.size()}));
}

TEST_F(IngressStage, ImposesTheLeafsLabelUnderTheNextHops) {
    port0.set(uidb_ing_l3_st::table_id, 5);
    auto route_by_offset = [&](u8 offset) {
        const path_f path =
            path_to({with_local_label(out.load_entry(), 200)}).set(path_f::label_offset, offset);
        cp.route("10.1.0.0/16", recursive_leaf({path}).set(recursive_f::labels[2], mpls_label_type::of(100)),
                 5);
    };
    route_by_offset(2);
    const crossing crossed = cross(v4);
    EXPECT_EQ(crossed.type(), NPH_MPLS);
    // The receiving interface is in table 5, yet the header of a labelled packet carries 0.
    EXPECT_EQ(crossed.header[fab_f::uni::vrf], 0);
    EXPECT_EQ(crossed.payload, imposed({200, 100}, v4));

    // Slot 1 was left unset in this leaf, and 4 and 5 yield no label either. The packet still goes
    // out, with the next hop's label alone.
    for (const u8 absent : {1, 4, 5}) {
        route_by_offset(absent);
        EXPECT_EQ(cross(v4).payload, imposed({200}, v4)) << +absent;
    }

    global_settings().mpls_ttl_propagate = true;
    const frame_bytes marked = with_tos(v4, 0x60);
    // The route still has offset 5 from the loop, hence the single label. Its TTL is the packet's
    // after the hop, 64 - 1 = 63, and its class is the top three bits of the TOS, 0x60 >> 5 = 3.
    EXPECT_EQ(cross(marked).payload, labelled({{200, 63, 3}}, hop(marked)));
}

TEST_F(IngressStage, CollectsLabelsOverThreeLevels) {
    auto block_with = [](unsigned offset, u32 label) {
        return ext_lspa_st{}.set(ext_lspa_st::labels[offset], mpls_label_type::of(label));
    };
    const path_f last = path_to({with_local_label(out.load_entry(), 300)});

    // The leaf's label lies in its second block; a lone deeper path has its label in the level above.
    path_f first = path_to({last}).set(path_f::selected_label, mpls_label_type::of(200));
    // Block 1, slot 5 is where block_with(5, 100) puts the label. Block 0 is empty, so a lookup
    // that ignored the block offset would lose it.
    first.set(path_f::ext_lspa, 1).set(path_f::label_block_offset, 1).set(path_f::label_offset, 5);
    cp.route("10.1.0.0/16",
             recursive_leaf({first}).set(recursive_f::ext_lspa_ptr,
                                         cp.add_block<HVY_TID_EXT_LSPA>({{}, block_with(5, 100)})));
    // The deepest label ends up outermost: 300 from the next hop, 200 from the middle level, then
    // 100 from the leaf.
    EXPECT_EQ(cross(v4).payload, imposed({300, 200, 100}, v4));

    // Several deeper paths have theirs in a block.
    const path_f third = path_f(last).set(path_f::label_offset, 3);
    // Both members are the same path, so the result doesn't depend on the hash. Their offset 3
    // picks 201 from the block that this entry points to, and the levels above add no label.
    const path_f second =
        path_to({third, third})
            .set(path_f::ext_lspa_ptr_valid, 1)
            .set(path_f::ext_lspa_ptr, cp.add_block<HVY_TID_EXT_LSPA>({block_with(3, 201)}));
    cp.route("10.1.0.0/16", recursive_leaf({path_to({second})}));
    EXPECT_EQ(cross(v4).payload, imposed({300, 201}, v4));
}

TEST_F(IngressStage, FallsBackOnceAndKeepsTheFirstVrf) {
    auto fall_back_to = [](u16 vrf) {
        return ip_leaf_st{}
            .set(ip_leaf_st::vrf_fallback, 1)
            .set(ip_leaf_st::non_recursive_fwd_entry::fallback_vrfid, vrf);
    };
    port0.set(uidb_ing_l3_st::table_id, 5);
    for (const char* everything : {"0.0.0.0/0", "::/0"}) cp.route(everything, fall_back_to(6), 5);
    expect_drop(v4, counter::ipv4_ingress_no_match_on_prefix_lookup);

    // Table 6 now asks for a second fallback, which is refused. Table 7 is empty, so following it
    // would have shown up as a plain miss, as in the case above.
    for (const char* everything : {"0.0.0.0/0", "::/0"}) cp.route(everything, fall_back_to(7), 6);
    expect_drop(v4, counter::ipv4_ingress_double_vrf_fallback);
    expect_drop(v6, counter::ipv6_ingress_double_vrf_fallback);

    cp.route("2001:db8:1::/48", out, 6);
    const crossing crossed =
        cross_by([](env_t env) { ip_ing_nonperf<ipv6_family>(env, ip_ing_path::bvi); }, arriving(port0, v6));
    EXPECT_EQ(crossed.type(), NPH_IPV6_UNICAST);
    // The /48 beats the ::/0 in table 6, so one fallback succeeds. The header keeps 5, the
    // receiving interface's table, not 6 where the route was found.
    EXPECT_EQ(crossed.header[fab_f::uni::vrf], 5);
}

TEST_F(IngressStage, RoutesIpv6FromUnderALabel) {
    cp.route("2001:db8:1::/48", out, 9);
    const auto dispose = [&](const frame_bytes& packet) {
        return cross_by(
            [&](env_t env) {
                u8* const ip = env->pkt_start + sizeof(ether_hdr) + sizeof(mpls_hdr_st);
                env->vrf_id = 9;
                plat_fab_hdr_write_mpls_uni_part_1(env, env->fabric_rewrite(), port0.handle);
                transmit_st frame = unicast_frame(env, ip, packet.size());
                // Transmission is left to the caller, which must not go on after a true result.
                if (!ipv6_mpls_to_ip_ing(env, header_at<ipv6_hdr_st>(ip), 10, port0.handle, frame))
                    transmit(env, frame, DISP_TO_FAB);
            },
            arriving(port0, labelled({{100, 10}}, packet), {.type = ETHERTYPE_MPLS}));
    };
    const crossing crossed = dispose(v6);
    EXPECT_EQ(crossed.type(), NPH_IPV6_UNICAST);
    EXPECT_EQ(crossed.header[fab_f::uni::vrf], 9);
    EXPECT_EQ(crossed.payload, hop(v6));
    // Lowering the TTL of 64 by 64 - left makes it 0 or 1, and neither survives another hop.
    for (const u8 left : {0, 1}) EXPECT_FALSE(dispose(hop(v6, 64 - left)).sent);

    global_settings().mpls_ttl_propagate = true;
    // The label's TTL of 10, less one, now replaces the packet's own: 64 lowered by 55 is 9.
    // Before, it was 63.
    EXPECT_EQ(dispose(v6).payload, hop(v6, 64 - 9));
}

TEST_F(IngressStage, RoutesAVxlanPacketWithItsTtlAndHash) {
    cp.route("10.1.0.0/16", out, 9);
    const crossing crossed = cross_by(
        [](env_t env) {
            env->ing_uidb = uidb_ing_st{}.set(ing_l3_f::table_id, 9);
            env->l3_raw_hash = 0x1234;
            ipv4_ing_from_vni(env, header_at<ipv4_hdr_st>(env->pkt_start));
        },
        v4);
    EXPECT_EQ(crossed.header[fab_f::uni::raw_hash], 0x1234);
    // The expected payload is v4, not hop(v4): this entry leaves the TTL alone.
    EXPECT_EQ(crossed.payload, v4);
}

TEST_F(IngressStage, SendsABfdEchoBackOnTheMemberThatItsPortNames) {
    cp.route("10.1.0.0/16", out);
    // UDP port 3785 is that of BFD echo. The source port, 49152 + 195 = 49347, must put 3 in the
    // field that otherwise holds the packet's hash.
    const frame_bytes echo = udp(port0, "10.0.0.2", "10.1.0.2", {.src_port = 49152 + 195, .dst_port = 3785});
    EXPECT_EQ(cross_by(ip_ing_bfd_over_bundle<ipv4_family>, echo).header[fab_f::uni::raw_hash], 3);
}

TEST_F(IngressStage, CarriesAPolicysNextHop) {
    cp.route("10.1.0.0/16", out);
    cp.route("2001:db8:1::/48", out);
    const auto redirect = [](env_t env) {
        env->flags.abf = true;
        env->abf = {.vrf_id = 9, .ipv4_nh = parse_ipv4("10.9.0.1"), .ipv6_nh = parse_ipv6("2001:db8:9::1")};
    };
    const crossing four = cross(v4, redirect), six = cross(v6, redirect);
    EXPECT_EQ(frame_bytes(four.header.bytes + 8, four.header.bytes + 10), from_hex("10 13"));
    EXPECT_EQ(frame_bytes(four.header.bytes + 26, four.header.bytes + 34), from_hex("0a090001 0900 00 00"));
    EXPECT_EQ(four.payload, hop(v4));
    EXPECT_EQ(frame_bytes(six.header.bytes + 8, six.header.bytes + 10), from_hex("16 17"));
    EXPECT_EQ(six.header[fab_f::abf6::nh_addr], parse_ipv6("2001:db8:9::1"));
    EXPECT_EQ(six.payload, hop(v6));
}

TEST_F(IngressStage, LeavesALabelledPacketInTheBufferForAFurtherPass) {
    cp.route("10.1.0.0/16", cp.leaf_over({with_local_label(out.load_entry(), 200)}));
    cross_by(
        [&](env_t env) {
            // These are set before the call, since they decide whether the pass hands the packet
            // on or keeps it and saves where it lies.
            env->flags.skip_xmit = true;
            env->multipass_param.entry_code = BVI_L3_EGR_MPLS;
            env->multipass_param.bf = {.store_nph = true, .store_l3_info = true};
            ip_ing_perf<ipv4_family>(env, false);

            const l3_ucst_nph_bkup_st& saved = env->multipass_param.nph_bkup;
            const u8* const packet = env->vlib_buffer->pre_data() + saved.l3_offset;
            EXPECT_TRUE(env->flags.do_multipass);
            EXPECT_EQ(env->metadata().disposition, DISP_NOT_SET);
            EXPECT_EQ(saved.pkt_type, NPH_MPLS);
            // The saved size counts the label too, so it is v4.size() + 4.
            EXPECT_EQ(frame_bytes(packet, packet + saved.l3_size), imposed({200}, v4));
        },
        arriving(port0, v4));
}

}  // namespace
}  // namespace fwd
