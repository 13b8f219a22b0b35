// The features that hang on a packet's routes or its receiving interface.
#include "dplane/ip/ingress/send.h"
#include "dplane/ipfeatures/bgp_pa.h"
#include "dplane/ipfeatures/demand_matrix.h"
#include "dplane/ipfeatures/urpf.h"
#include "ingress_stage.h"
#include "npu/statistics.h"
#include "tables/rpf/logical.h"
#include "tables/srv6/logical.h"

namespace fwd {
namespace {

using in_f = uidb_ing_l3_st;
using hop_f = nrldi_entry_st;

// Routes the destinations of v4 and v6 but not their sources, so a test whose feature looks up the
// source has to add that route itself.
class IngressFeatures : public IngressStage {
protected:
    IngressFeatures() {
        for (const char* prefix : {"10.1.0.0/16", "2001:db8:1::/48"}) cp.route(prefix, out);
    }

    ip_leaf_st bgp_leaf() { return recursive_leaf({path_to({out.load_entry()})}); }
};

TEST_F(IngressFeatures, LooseReversePathCheckWantsARouteThatForwards) {
    port0.set(in_f::ipv4_rpf_check_bit, 1).set(in_f::ipv6_rpf_check_bit, 1);
    constexpr counter failed = counter::ipv4_unicast_reverse_path_forwarding;
    expect_drop(v4, failed);
    expect_drop(v6, counter::ipv6_unicast_reverse_path_forwarding);
    // The bytes include the 14 of the Ethernet header. These counters must be read here, before
    // the later drops in this test add to them.
    EXPECT_EQ(counted(port0.ingress_counters + STATS_IF_RPF_DROP_INPUT_CNT), (cp_count{1, v4.size() + 14}));
    EXPECT_EQ(counted(port0.ingress_counters + STATS_IF_IPV6_RPF_DROP_INPUT_CNT),
              (cp_count{1, v6.size() + 14}));
    EXPECT_EQ(counted(port0.ingress_counters + STATS_IF_DROP_INPUT_CNT).packets, 2);

    cp.route("0.0.0.0/0", out);
    expect_drop(v4, failed);
    port0.set(in_f::ipv4_rpf_def_bit, 1);
    EXPECT_TRUE(cross(v4).sent);

    // This beats the default route, and a route that discards doesn't count as a way back. The
    // host route below beats the /24 in turn, and passes only once the self-ping bit is set.
    cp.discard("10.0.0.0/24");
    expect_drop(v4, failed);
    cp.receive("10.0.0.2");
    expect_drop(v4, failed);
    port0.set(in_f::ipv4_rpf_self_ping_bit, 1);
    EXPECT_TRUE(cross(v4).sent);
}

TEST_F(IngressFeatures, StrictReversePathCheckWantsTheInterfaceListed) {
    port0.set(in_f::ipv4_rpf_check_bit, 1).set(in_f::ipv4_rpf_strict_bit, 1);
    auto list = cp.add<HVY_TID_RPF_STRICT>(rpf_entry_st{}.set(rpf_entry_st::uidb_index[0], port1.uidb_index));
    cp.route("10.0.0.0/24", out.leaf().set(ip_leaf_st::urpf_ptr, list.handle()));
    expect_drop(v4, counter::ipv4_unicast_reverse_path_forwarding);
    list.set(rpf_entry_st::looseModeFallback, 1);
    EXPECT_TRUE(cross(v4).sent);
    // The fallback goes away in the same step, so the pass is due to slot 7 alone. A search that
    // stopped at the first slot would fail here.
    list.set(rpf_entry_st::looseModeFallback, 0).set(rpf_entry_st::uidb_index[7], port0.uidb_index);
    EXPECT_TRUE(cross(v4).sent);
}

TEST_F(IngressFeatures, LabelReversePathCheckWantsTheInterfacesBit) {
    // One entry covers 32 interfaces: the key holds the index rounded down and the bitmap the
    // remainder, so interface 37 is key 32, bit 5.
    cp.insert<HVY_TID_LABEL_RPF>(
        mpls_rpf_key_st{}.set(mpls_rpf_key_st::rpf_id, 9).set(mpls_rpf_key_st::uidb_idx, 32),
        mpls_rpf_list_st{}.set(mpls_rpf_list_st::bitmap, 1 << 5));
    const auto passes = [&](u16 uidb_index, bool switched) {
        bool passed = false;
        cross_by(
            [&](env_t env) {
                env->baf.set(baf_f::uidb_index, uidb_index);
                env->label_leaf = label_leaf_f{}
                                      .set(label_leaf_f::non_recursive, switched)
                                      .set(label_leaf_f::nr_fwd::rpf_id, 9);
                // Either part returns true to refuse the packet, and part 3 runs only if part 1
                // let it go on.
                passed = !mpls_ing_rpf_part_1(env) && !mpls_ing_rpf_part_3(env);
            },
            v4);
        return passed;
    };
    EXPECT_TRUE(passes(37, true));
    // The three refusals differ in cause: a leaf without non_recursive, bit 6 clear for 38, and no
    // entry under key 0 for 5, which shares its bit number with 37.
    EXPECT_FALSE(passes(37, false));
    EXPECT_FALSE(passes(38, true));
    EXPECT_FALSE(passes(5, true));
    EXPECT_EQ(counted(counter::mpls_reverse_path_forwarding), 3);
}

TEST_F(IngressFeatures, RoutesGiveTheirPrecedenceAndGroup) {
    auto marking = [&](u8 precedence, u8 group) {
        using f = ip_leaf_st;
        return out.leaf()
            .set(f::qppb_qos_prec_valid, 1)
            .set(f::qppb_qos_prec, precedence)
            .set(f::qppb_qos_grp_valid, 1)
            .set(f::qppb_qos_grp, group);
    };
    cp.route("10.1.0.0/16", marking(5, 11));
    cp.route("10.0.0.0/16", marking(2, 12));
    cp.route("2001:db8:1::/48", marking(9, 13));
    port0.set(in_f::ipv4_qppb_dst_prec_en_bit, 1).set(in_f::ipv6_qppb_dst_prec_en_bit, 1);

    const crossing crossed = cross(with_tos(v4, 0x1c));
    // The precedence replaces the top three bits and keeps the other five: 5 << 5 = 0xa0, with
    // 0x1c, gives 0xbc. For IPv6, 9 is cut to three bits, 9 & 7 = 1, and 0x20 with 0x1c gives
    // 0x3c.
    EXPECT_EQ(crossed.payload, hop(with_tos(v4, 0xbc)));
    EXPECT_EQ(crossed.header[fab_f::qos_info].qos_exp, 5);
    EXPECT_EQ(crossed.header[fab_f::qos_info].qos_group, 0);
    EXPECT_EQ(cross(with_tos(v6, 0xfc)).payload, hop(with_tos(v6, 0x3c)));

    port0.set(in_f::ipv4_qppb_dst_qosid_en_bit, 1);
    EXPECT_EQ(cross(v4).header[fab_f::qos_info].qos_group, 11);
    // With both ends enabled, the source route's group 12 wins over the destination's 11,
    // whichever way the bit in the loop is set.
    port0.set(in_f::ipv4_qppb_src_qosid_en_bit, 1);
    for (const bool before_qos : {false, true}) {
        port0.set(in_f::qos_grp_present_bit, before_qos);
        EXPECT_EQ(cross(v4).header[fab_f::qos_info].qos_group, 12);
    }
}

TEST_F(IngressFeatures, AccountsByTheRoutesTrafficIndex) {
    // Room for four blocks, as there are two families, each counted by source or destination. A
    // count that lands in the wrong block can then be seen.
    const u32 pairs = cp.allocate_counters(STATS_IF_BGP_PA_INPUT_CNT + 4 * bgp_pa_pairs_per_block);
    port0.set(in_f::stats_ptr, hvx_lptr_t::of(pairs))
        .set(in_f::ipv4_bpa_dst_bit, 1)
        .set(in_f::ipv6_bpa_src_bit, 1);
    auto indexed = [&](u8 index) {
        return bgp_leaf().set(ip_leaf_st::bgp_pa_valid, 1).set(ip_leaf_st::bgp_policy_accounting, index);
    };
    cp.route("10.1.0.0/16", indexed(5));
    cp.route("10.2.0.0/16", indexed(64));
    cp.route("2001:db8::/48", indexed(63));
    for (const frame_bytes& packet : {v4, v6, ip_udp("10.0.0.2", "10.2.0.2")})
        EXPECT_TRUE(cross(packet).sent);

    const auto pair = [&](u32 offset) { return counted(pairs + STATS_IF_BGP_PA_INPUT_CNT + offset); };
    EXPECT_EQ(pair(bgp_pa_pair<ipv4_family>(bgp_pa_by::destination, 5)), (cp_count{1, v4.size()}));
    EXPECT_EQ(pair(bgp_pa_pair<ipv6_family>(bgp_pa_by::source, 63)), (cp_count{1, v6.size()}));
    // Index 64 is past its block, and spills into none.
    EXPECT_EQ(pair(bgp_pa_pair<ipv4_family>(bgp_pa_by::source, 0)), cp_count{});
}

TEST_F(IngressFeatures, CountsDemandWithoutTheHopsOwnLabel) {
    const u32 pairs = cp.allocate_counters(2);
    const hop_f hop = with_local_label(out.load_entry(), 200)
                          .set(hop_f::dm_stats_valid, 1)
                          .set(hop_f::label_stats_index, hvx_lptr_t::of(pairs));
    cp.route("10.1.0.0/16", recursive_leaf({path_to({hop})})
                                .set(ip_leaf_st::recursive_fwd_entry::labels[0], mpls_label_type::of(100)));
    cross(v4);
    EXPECT_EQ(counted(pairs + demand_matrix_pair), cp_count{});

    port0.set(in_f::sr_ext_intf, 1);
    cross(v4);
    cross(v6);  // these two read no next hop, and must not be taken for the last packet
    cp.receive("10.1.0.2");
    cross(v4);
    // The packet leaves with two labels, eight bytes, but just the leaf's four are counted. A
    // total of one packet shows that the last two crossings added nothing.
    EXPECT_EQ(counted(pairs + demand_matrix_pair), (cp_count{1, v4.size() + 4}));
}

// A segment whose first option is given, under a checksum that is right.
frame_bytes syn(const std::string& source, const std::string& destination, const std::string& option,
                packet_options options = {.tcp_flags = tcp_hdr_st::syn}) {
    // The option goes in as payload and becomes part of the TCP header only when the data offset
    // grows below.
    options.payload = from_hex(option);
    frame_bytes packet = ip_tcp(source, destination, options);
    auto& tcp = header_at<tcp_hdr_st>(&packet[packet.size() - options.payload.size() - sizeof(tcp_hdr_st)]);
    // Adds one 32-bit word, in the high nibble. It covers four bytes whatever the option's length:
    // the last byte of 01020405b4 stays outside, and 0204ff ends one byte short.
    tcp.data_offset += 0x10;
    // The offset is the high byte of its 16-bit word, so the sum rose by 0x1000 and the
    // complemented checksum must fall by as much: 0x5000 + 0xefff = 0x13fff, which folds to
    // 0x4000.
    tcp.checksum.set(fold_sum(tcp.checksum.value() + u16(~0x1000)));
    return packet;
}

TEST_F(IngressFeatures, ClampsTheSegmentSizeOfASyn) {
    port0.set(uidb_global_ingress_log_st::tcp_mss_adjust, 1).set(uidb_global_ingress_log_st::tcp_mss_l3, 80);
    const auto four = [](auto... arguments) { return syn("10.0.0.2", "10.1.0.2", arguments...); };
    const auto six = [](const char* option) { return syn("2001:db8::2", "2001:db8:1::2", option); };
    // Both families come to packets of 1400 bytes: 0x0550 = 1360 plus 40 for the IPv4 and TCP
    // headers, and 0x053c = 1340 plus 60 for IPv6.
    EXPECT_EQ(cross(four("020405b4")).payload, hop(four("02040550")));
    EXPECT_EQ(cross(six("020405a0")).payload, hop(six("0204053c")));

    frame_bytes later_fragment = four("020405b4");
    auto& ip = header_at<ipv4_hdr_st>(later_fragment.data());
    // 185 units of eight bytes place this fragment at byte 1480, so what looks like a TCP header
    // is to be taken as data.
    ip.fragment.set(185);
    ip.compute_checksum();
    // In turn: a size already at the limit, a no-operation option in front, no SYN flag, and an
    // option cut off inside its value.
    for (const frame_bytes& untouched : {four("02040550"), four("01020405b4"),
                                         four("020405b4", packet_options{}), four("0204ff"), later_fragment})
        EXPECT_EQ(cross(untouched).payload, hop(untouched));
}

TEST_F(IngressFeatures, TheOutgoingInterfaceAccountsAndClampsToo) {
    using out_f = uidb_egr_l3_st;
    const u32 pairs = cp.allocate_counters(STATS_IF_BGP_PA_OUTPUT_CNT + 4 * bgp_pa_pairs_per_block);
    port1.set(out_f::stats_ptr, hvx_lptr_t::of(pairs))
        .set(out_f::ipv4_bpa_src_bit, 1)
        .set(out_f::ipv6_bpa_dst_bit, 1);
    // The interface switches clamping on, but the limit itself is set on the egress port's entry.
    port1.set(out_f::tcp_mss_adjust, 1).port->egress.set(logical_result<HVY_TID_EGR_PORT>::tcp_mss_l3, 80);
    for (const char* prefix : {"10.0.0.0/16", "2001:db8:1::/48"})
        cp.route(prefix,
                 bgp_leaf().set(ip_leaf_st::bgp_pa_valid, 1).set(ip_leaf_st::bgp_policy_accounting, 5));

    for (const auto& [source, destination, clamped, pair] :
         {std::tuple{"10.0.0.2", "10.1.0.2", "02040550", bgp_pa_pair<ipv4_family>(bgp_pa_by::source, 5)},
          {"2001:db8::2", "2001:db8:1::2", "0204053c",
           bgp_pa_pair<ipv6_family>(bgp_pa_by::destination, 5)}}) {
        const frame_bytes packet = syn(source, destination, "020405b4");
        // The expected frame is built from a segment with the clamped size, so the TCP checksum
        // must have been corrected along with the option.
        EXPECT_THAT(send(port0, arriving(port0, packet)),
                    Sent(port1, leaving(port1, hop(syn(source, destination, clamped)))));
        EXPECT_EQ(counted(pairs + STATS_IF_BGP_PA_OUTPUT_CNT + pair), (cp_count{1, packet.size()}));
    }
}

TEST_F(IngressFeatures, TagsASubscribersDnsQueries) {
    port0.set(in_f::subscriber_enabled, 1).set(in_f::dns_connector, 1);
    port0.set(in_f::dns_dev_id_hi, 0x01020304).set(in_f::dns_dev_id_lo, 0x05060708);
    const auto query = [](const frame_bytes& message, packet_options options = {}) {
        options.dst_port = 53;
        options.payload = message;
        return ip_udp("10.0.0.2", "10.1.0.2", options);
    };
    const frame_bytes question = from_hex("01 61 00 0001 0001");
    const frame_bytes message = from_hex("1234 0100 0001 0000 0000 0000") + question;
    // The additional count goes from 0 to 1, and an EDNS OPT record of 30 bytes follows the
    // question. Its data, 0x13 = 19 bytes, is a 4 byte option header plus 0x0f = 15, of which the
    // last eight are the device id, high half first.
    frame_bytes tagged =
        query(from_hex("1234 0100 0001 0000 0000 0001") + question +
              from_hex("00 0029 0400 00000000 0013 6942 000f 517576656e646f 0102030405060708"));
    // Over IPv4 a UDP checksum of zero means that there is none, which is what the tagged query
    // carries.
    header_at<udp_hdr_st>(&tagged[sizeof(ipv4_hdr_st)]).checksum.set(0);
    EXPECT_EQ(cross(query(message)).payload, hop(tagged));

    frame_bytes false_length = query(message);
    header_at<udp_hdr_st>(&false_length[sizeof(ipv4_hdr_st)]).length.set(1400);
    // The first has a UDP length beyond the end of the packet, the second is one byte short of a
    // DNS header, and the fragment holds just the start of its datagram.
    for (const frame_bytes& untouched : {false_length, query(counting_bytes(11)), query(counting_bytes(1493)),
                                         query(message, {.fragment = ipv4_hdr_st::more_fragments}), v4})
        EXPECT_EQ(cross(untouched).payload, hop(untouched));
}

TEST_F(IngressFeatures, EncapsulatesIpv4InItsSegments) {
    using global_f = srv6_glb_encap_log_st;
    using list_f = srv6_sida_log_st;
    const u32 pair = cp.allocate_counters();
    auto list = cp.add<HVY_TID_SRV6_SIDA>(list_f{}
                                              .set(list_f::sr6i::num_sid_valid, 2)
                                              .set(list_f::policy_stats, hvx_lptr_t::of(pair))
                                              .set(list_f::ipv6_seg_list[0], parse_ipv6("fc00:0:1::"))
                                              .set(list_f::ipv6_seg_list[1], parse_ipv6("fc00:0:2::")));
    const frame_bytes packet = with_tos(v4, 0xb8);
    const auto encapsulate = [&](bool with_list) {
        return cross_by(
            [&](env_t env) {
                env->flags.srv6_thread = true;
                // The flow label is the hash without its low six bits, so it comes out as abcde.
                env->l3_raw_hash = 0xabcde << 6;
                env->l3_sid_encaps = {.sid = srv6_sid_entry_st::from_bytes(from_hex("090000000000")),
                                      .sr6a_sid_valid = true,
                                      .sr6i_sid_valid = with_list,
                                      .srv6i_ptr = list.index};
                ip_ing_send(env, header_at<ipv4_hdr_st>(env->pkt_start));
            },
            packet);
    };
    // This has to come before the write below: with no global source and locator there, the packet
    // is dropped and counted.
    EXPECT_FALSE(encapsulate(false).sent);
    EXPECT_EQ(counted(counter::srv6_srgb_structure_not_properly_programmed), 1);

    cp.write<HVY_TID_SRV6_GLB_ENCAP>(0, global_f{}
                                            .set(global_f::srv6_num_src_addr, 1)
                                            .set(global_f::srv6_num_loc, 1)
                                            .set(global_f::sa_array[0], parse_ipv6("fc00::1"))
                                            .set(global_f::loc_array[0], parse_ipv6("fc00::")));
    const frame_bytes source = frame_bytes{} + parse_ipv6("fc00::1");
    // Class b8 is copied from the TOS, 0x2e = 46 is the length of the packet alone, and 04
    // announces IPv4 inside. SID 9 under the locator fc00:: gives fc00:0:9::.
    EXPECT_EQ(encapsulate(false).payload,
              from_hex("6b8abcde 002e 04 ff") + source + parse_ipv6("fc00:0:9::") + packet);
    // The first segment stands only in the destination address. The routing header holds the other
    // two, last one first, with 2 segments left. Its 8 + 2 * 16 = 40 bytes raise the length from
    // 46 to 86 = 0x56.
    EXPECT_EQ(encapsulate(true).payload, from_hex("6b8abcde 0056 2b ff") + source + parse_ipv6("fc00:0:1::") +
                                             from_hex("04 04 04 02 01 00 0000") + parse_ipv6("fc00:0:9::") +
                                             parse_ipv6("fc00:0:2::") + packet);
    // Counts the inner packet without the added headers, and only for the send that used the list.
    EXPECT_EQ(counted(pair), (cp_count{1, packet.size()}));
}

}  // namespace
}  // namespace fwd
