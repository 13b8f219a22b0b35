// From a leaf to the transmit adjacency and the labels.
#include "dplane/ip/egress/chain.h"
#include "egress_stage.h"
#include "npu/fabric.h"
#include "npu/label_stack.h"

namespace fwd {
namespace {

using hop_f = nrldi_entry_st;
using path_f = r_ldi_entry_st;
using te_f = te_nh_adj_st;
using labels = std::vector<u32>;

class EgressChain : public EgressStage {
protected:
    static constexpr u32 l3_length = 100;

    struct walked {
        u32 uidb_index;  // 0 if the walk led nowhere
        labels stack;    // from the top
        bool operator==(const walked&) const = default;
    };

    // Walks the route of `v4` in any pass. A labelled pass finds no label in its own leaf.
    walked walk(egr_pass pass, std::optional<u32> own_hash = {}) {
        walked result{};
        by(behind(header_for(v4).set(fab_f::uni::lagm, 3), v4), [&](env_t env) {
            const egr_chain chain{env, pass, env->pkt_start + fab_f::uni::layout.length,
                                  received_fabric_header(env)};
            env->l2_hdr_len = 14;
            env->l2_frame_len = 14 + l3_length;
            env->flags.use_ps_raw_hash = own_hash.has_value();
            env->l3_raw_hash = own_hash.value_or(0);
            env->label_leaf = {};
            if (l3_egr_take_leaf<ipv4_family>(chain, 0, be32(0x0a010002)) || l3_egr_follow_chain(chain))
                return;
            result.uidb_index = env->tx_adj[txadj_f::uidb_index];
            for (int slot = 7; slot >= 0; --slot)
                if (has_label(env, label_slot(slot))) result.stack.push_back(label_in(env, label_slot(slot)));
        });
        return result;
    }

    static walked to(const cp_interface& interface, const labels& stack = {}) {
        return {interface.uidb_index, stack};
    }

    static hop_f labelled_hop(hop_f hop, u32 label) {
        return hop.set(hop_f::label_1_valid, 1).set(hop_f::output_label[0], label);
    }

    void route_over(const std::vector<hop_f>& hops) { cp.route("10.1.0.0/16", cp.leaf_over(hops)); }
    void route_over(const std::vector<path_f>& paths) { cp.route("10.1.0.0/16", recursive_leaf(paths)); }

    outcome with_members(u8 rldim, u8 nrldim, u32 hash = 0) {
        using f = fab_f::uni;
        return from_fabric(header_for(v4).set(f::rldim, rldim).set(f::nrldim, nrldim).set(f::raw_hash, hash),
                           v4);
    }

    const hop_f a = out.load_entry(), b = other.load_entry();
};

TEST_F(EgressChain, FollowsTheMembersThatTheHeaderNames) {
    route_over({a, a, a, b});
    EXPECT_THAT(with_members(9, 3), Leaves(port2, v4));
    EXPECT_THAT(with_members(0, 4), Dropped(counter::invalid_ecmp_size_using_nrldi_on_egress));
    route_over({b});
    EXPECT_THAT(with_members(9, 9), Leaves(port2, v4));

    route_over({path_to({a}), path_to({a, b})});
    EXPECT_THAT(with_members(0, 1), Leaves(port1, v4));
    EXPECT_THAT(with_members(1, 1), Leaves(port2, v4));
    EXPECT_THAT(with_members(2, 0), Dropped(counter::drop_due_to_invalid_table_content));

    route_over({path_to({path_to({a}), path_to({b}), path_to({path_to({a})})})});
    EXPECT_THAT(with_members(0, 0, 4 << 16), Leaves(port2, v4));
    EXPECT_THAT(with_members(0, 0, 5 << 16), Dropped(counter::invalid_egress_ldi_type));
}

TEST_F(EgressChain, SendsEachFlowWhereTheIngressStageMeantItToGo) {
    const cp_path third = cp.path(port3, neighbour);
    route_over({path_to({a, b}), path_to({path_to({third.load_entry()}), path_to({b, a})})});
    for (unsigned host = 1; host < 30; ++host) {
        const frame_bytes packet = ip_udp("10.0.0." + std::to_string(host), "10.1.0.2");
        const u32 hash = cross(packet).hash;
        const bool first_hop = (hash >> 8) % 2 == 0;
        const cp_interface& expected = (hash >> 13) % 2 == 0   ? (first_hop ? port1 : port2)
                                       : (hash >> 16) % 2 == 0 ? port3
                                                               : (first_hop ? port2 : port1);
        EXPECT_THAT(send(port0, arriving(port0, packet)), Leaves(expected, hop(packet)));
        EXPECT_EQ(walk(egr_pass::gre_v4_encap, hash), to(expected));
    }
}

TEST_F(EgressChain, DropsAtAnEmptyGroupUnlessItOnlyServesAFlowRecord) {
    const hvx_lptr_t never_written = hvx_lptr_t::of(cp.allocate(HVY_TID_R_LDI));
    const std::pair<ip_leaf_st, counter> cases[] = {
        {cp.leaf_over({a}).set(ip_leaf_st::num_entry, 0), counter::invalid_ecmp_size_using_nrldi_on_egress},
        {recursive_leaf({path_to({a})}).set(ip_leaf_st::num_entry, 0),
         counter::drop_due_to_invalid_table_content},
        {recursive_leaf({path_to({a})}).set(ip_leaf_st::recursive_fwd_entry::rldi_index, never_written),
         counter::invalid_ecmp_size_using_rldi2_on_egress},
    };
    for (const auto& [leaf, why] : cases) {
        cp.route("10.1.0.0/16", leaf);
        EXPECT_EQ(walk(egr_pass::netflow, 1), walked{});
        EXPECT_EQ(counted(why), 0);
        EXPECT_THAT(from_fabric(v4), Dropped(why));
    }
}

TEST_F(EgressChain, CollectsANextHopsLabelOnlyAsPartOfAStack) {
    const u32 pair = cp.allocate_counters();
    hop_f next = labelled_hop(a, 500).set(hop_f::label_stats_index, hvx_lptr_t::of(pair));
    route_over({next});
    EXPECT_EQ(walk(egr_pass::ipv4), to(port1));
    EXPECT_EQ(walk(egr_pass::mpls), to(port1));
    EXPECT_EQ(counted(pair), (cp_count{1, l3_length - 4}));

    for (const u8 offset : {1, 4}) {  // a leaf has four
        cp.route("10.1.0.0/16",
                 recursive_leaf({path_to({next}).set(path_f::label_offset, offset)})
                     .set(ip_leaf_st::recursive_fwd_entry::labels[1], mpls_label_type::of(100)));
        EXPECT_EQ(walk(egr_pass::ipv4), to(port1, offset == 1 ? labels{500, 100} : labels{}));
        EXPECT_THAT(from_fabric(v4), Leaves(port1, v4));
    }

    next.set(hop_f::igp_multi_label_push, 1).set(hop_f::label_2_valid, 1).set(hop_f::output_label[1], 501);
    route_over({next.set(hop_f::label_3_valid, 1).set(hop_f::output_label[2], 502)});
    EXPECT_EQ(walk(egr_pass::mpls), to(port1, {500, 501, 502}));
}

class EgressTe : public EgressChain {
protected:
    EgressTe() {
        primary.next_hop.set(te_f::bu_te_nh_adj_ptr, backup.next_hop.handle())
            .set(te_f::TE_merge_point_label, mpls_label_type::of(600));
        route_over({into_tunnel});
    }

    void fail_primary() { primary.path.rx.set(rx_adj_st::adj_down, 1); }

    tunnel primary = add_tunnel(port2, 700), backup = add_tunnel(port3, 701);
    hop_f into_tunnel = hop_f{}
                            .set(hop_f::te_lfa_adj, 1)
                            .set(hop_f::te_lfa_adj_ptr::te_nh_adj_ptr, primary.next_hop.handle());
};

TEST_F(EgressTe, ReroutesToTheBackupAndCountsThisPacketsBytes) {
    EXPECT_THAT(from_fabric(v4), Leaves(port2, v4));
    EXPECT_EQ(counted(primary.pair), cp_count{}) << "IPv4 counts only under a label";
    route_over({labelled_hop(into_tunnel, 500)});
    EXPECT_EQ(walk(egr_pass::ipv4), to(port2, {800, 500}));
    EXPECT_EQ(counted(primary.pair), (cp_count{1, v4.size() + 12}));

    fail_primary();
    EXPECT_EQ(walk(egr_pass::ipv4), to(port3, {801, 600, 500}));
    EXPECT_EQ(counted(primary.pair), (cp_count{2, 2 * (v4.size() + 12)}));
    EXPECT_EQ(counted(backup.pair), (cp_count{1, v4.size() + 16}));

    primary.next_hop.set(te_f::te_nh_incomplete, 1);
    EXPECT_THAT(from_fabric(v4), Dropped(counter::te_next_hop_adjacency_incomplete));
}

TEST_F(EgressTe, EachPassCountsThePrimaryInItsOwnWay) {
    const std::pair<egr_pass, u64> cases[] = {
        {egr_pass::mpls, l3_length + 8}, {egr_pass::gre_v6_encap, l3_length + 4}, {egr_pass::pwhe_encap, 0}};
    for (const auto& [pass, bytes] : cases) {
        const u64 before = counted(primary.pair).bytes;
        EXPECT_EQ(walk(pass), to(port2, {800}));
        EXPECT_EQ(counted(primary.pair).bytes - before, bytes);
    }
}

TEST_F(EgressTe, TakesTheBackupByThePathStateOrForATunnelInATunnel) {
    auto state = cp.add<HVY_TID_RX_ADJ>({});
    primary.next_hop.set(te_f::mpls_tp_path_ss, 1).set(te_f::path_ss_ptr, state.handle());
    EXPECT_THAT(from_fabric(v4), Leaves(port2, v4));
    state.set(rx_adj_st::adj_down, 1);
    EXPECT_THAT(from_fabric(v4), Leaves(port3, v4));
    primary.next_hop.set(te_f::mpls_tp_path_ss, 0).set(te_f::tunnel_over_tunnel, 1);
    EXPECT_THAT(from_fabric(v4), Leaves(port3, v4));
}

TEST_F(EgressTe, RepairsAPlainPathUnderItsOwnLabels) {
    hop_f guarded = labelled_hop(into_tunnel, 500).set(hop_f::te_lfa_adj_ptr::isIPLDP, 1);
    backup.next_hop.set(te_f::TE_tunnel_label, mpls_label_type{});
    fail_primary();
    route_over({guarded});
    EXPECT_EQ(walk(egr_pass::mpls), to(port3));

    guarded.set(hop_f::backup_label_valid, 1).set(hop_f::backup_label, 610);
    guarded.set(hop_f::sr_bkup_lbl_valid, 1).set(hop_f::sr_bkup_label, 100005);
    route_over({guarded.set(hop_f::pq_label_valid, 1).set(hop_f::pq_label, 510)});
    EXPECT_EQ(walk(egr_pass::mpls), to(port3, {100005, 610, 510}));
    EXPECT_EQ(counted(primary.pair), cp_count{});
    EXPECT_EQ(counted(backup.pair).packets, 2);
}

TEST_F(EgressTe, ASegmentRoutedTunnelHasItsOwnGroupAndProtectedStacks) {
    const auto stack_of = [](u32 label) {
        return sr_te_lspa_type{}
            .set(sr_te_lspa_type::label_valid[0], 1)
            .set(sr_te_lspa_type::output_label[0], label);
    };
    const hop_f stacked =
        hop_f(b)
            .set(hop_f::sr_te_lspa_valid, 1)
            .set(hop_f::sr_te_lspa_idx, cp.add_block<HVY_TID_SR_TE_LSPA>({stack_of(900), stack_of(901)}))
            .set(hop_f::bkup_tx_adj_ptr, backup.path.tx.handle());
    primary.next_hop.record.set(te_f::sr_te_head, 1).set(te_f::num_entry, 2);
    primary.next_hop.set(te_f::lspa_nr_ldi_ptr, cp.add_block<HVY_TID_NR_LDI>({a, stacked}));

    const env_t env = worker_envs()[0];
    const auto top_label = [&] {
        return env->sr_te_lspa[sr_te_lspa_fields_st::labels[0]][mpls_label_st::label];
    };
    EXPECT_EQ(walk(egr_pass::ipv4, 0x00ffffff), to(port1));
    EXPECT_EQ(env->lagm, 3) << "the bundle step takes the member from here";
    EXPECT_EQ(walk(egr_pass::mpls, 0x01000000), to(port2));
    EXPECT_EQ(top_label(), 900);
    cp_entry(other.rx).set(rx_adj_st::adj_down, 1);
    EXPECT_EQ(walk(egr_pass::mpls, 0x01000000), to(port3));
    EXPECT_EQ(top_label(), 901);

    EXPECT_EQ(walk(egr_pass::mpls, 0), to(port1));
    EXPECT_EQ(env->sr_te_lspa[sr_te_lspa_fields_st::num_of_labels], 0) << "not the last packet's";
    EXPECT_EQ(counted(primary.pair), cp_count{});
    EXPECT_EQ(walk(egr_pass::l2flood), to(port1));
    EXPECT_EQ(counted(primary.pair), (cp_count{1, l3_length + 4}));
}

}  // namespace
}  // namespace fwd
