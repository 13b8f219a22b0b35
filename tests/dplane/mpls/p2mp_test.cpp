// Point-to-multipoint trees, from port to ports.
#include "controlplane/multicast.h"
#include "mpls_router.h"
#include "tables/global/logical.h"

namespace fwd {
namespace {

using enum counter;
using tree_f = leaf_log_f::p2mp_te_entry;
using branch_f = p2mp_mpls_ole_res_t;

// Shared by mldp_leaf() and the multicast route of the bud test, so that the packet from the tree
// and the route carry the same id.
constexpr u32 tree_rpf_id = 77;

class MplsTree : public Mpls {
protected:
    hop_f branch(const cp_interface& on, const std::vector<u32>& output_labels) {
        // The 0 stands where switch_label() passes the local label; the tree's own label, 800, is
        // given to tree_leaf() instead.
        return labelled_hop(cp, cp.path(on, neighbour), 0, output_labels);
    }
    void replace_branch(u16 copy, const branch_f& entry) {
        using f = p2mp_mpls_ole_key_t;
        // Writes the entry for one copy of label 800 and so has to come after tree_leaf(), whose
        // entry it replaces. Copies count from 0.
        cp.insert<HVY_TID_P2MP_MPLS_LPBCK>(f{}.set(f::mpls_lbl, 800).set(f::olist_index, copy), entry);
    }
    mpls_leaf_st mldp_leaf(u16 vrf) {
        // The same table entry type as a next hop, but filled through its mldp fields: the VRF in
        // which a packet taken off the tree is looked up, and its RPF id.
        const auto entry = hop_f{}
                               .set(hop_f::mldp, 1)
                               .set(hop_f::mldp::v4_vrf_id, vrf)
                               .set(hop_f::mldp::rpf_id, tree_rpf_id);
        // The tree also has one ordinary branch, to port1 with label 801, so tests can tell
        // forwarding along the tree from local delivery.
        return tree_leaf(cp, 800, {branch(port1, {801})})
            .set(leaf_log_f::mldp_tunnel, 1)
            .set(leaf_log_f::num_entry, 1)
            .set(tree_f::nrldi_ptr, cp.add<HVY_TID_NR_LDI>(entry).handle());
    }
    static frame_bytes to_group(u8 ttl = 64) { return ip_udp("10.0.0.1", "232.1.1.1", {.ttl = ttl}); }
};

TEST_F(MplsTree, GivesEachBranchItsOwnLabels) {
    // With 80 copies per node the three branches fit in one node; with 1 they need three.
    for (const u32 per_node : {80, 1}) {  // the further nodes get recycled copies
        const std::vector hops{branch(port1, {811, 812, 813}), branch(port2, {802}), branch(port3, {})};
        bind_label(cp, 800, tree_leaf(cp, 800, hops, {}, per_node));
        // TTL 9 becomes 8 in each label a branch pushes, and the 3 is carried into all of them.
        // The branch without labels sends the bare packet, as 800 was the only label.
        EXPECT_THAT(receive({{800, 9, 3}}),
                    Sent({with_labels(port1, {{811, 8, 3}, {812, 8, 3}, {813, 8, 3}}, v4),
                          with_labels(port2, {{802, 8, 3}}, v4),
                          {port3, leaving(port3, v4)}}));
        // The inner label 2 stays under the pushed labels untouched. On port3 nothing is pushed,
        // so it becomes the top label and takes the lowered TTL of 8 itself.
        EXPECT_THAT(receive({{800, 9}, {2}}, v6),
                    Sent({with_labels(port1, {{811, 8}, {812, 8}, {813, 8}, {2}}, v6),
                          with_labels(port2, {{802, 8}, {2}}, v6), with_labels(port3, {{2, 8}}, v6)}));
    }
}

TEST_F(MplsTree, ReachesABranchOverARecursiveRoute) {
    using f = r_ldi_entry_st;
    bind_label(cp, 800, tree_leaf(cp, 800, {branch(port1, {})}));
    // The path adds its own label, 850, beneath the 200 of the hop it leads to, which gives the
    // stack 200, 850.
    const auto path = f{}.set(f::is_nrldi, 1)
                          .set(f::num_paths, 1)
                          .set(f::next_ptr, cp.add<HVY_TID_NR_LDI>(swap_hop).handle())
                          .set(f::selected_label, mpls_label_type::of(850));
    replace_branch(
        0,
        branch_f{}.set(branch_f::rldi_ole, 1).set(branch_f::rldi_ptr, cp.add<HVY_TID_R_LDI>(path).handle()));
    EXPECT_THAT(receive({{800}}), Leaves({{200, 63}, {850, 63}}));
}

TEST_F(MplsTree, UsesItsBackupBranchesWhileItIsRerouted) {
    bind_label(cp, 800,
               tree_leaf(cp, 800, {branch(port1, {801}), branch(port2, {802})}, {1, 2}).set(tree_f::fgid, 6));
    EXPECT_THAT(receive({{800}}), Leaves({{801, 63}}));
    // Until this entry is written only the first branch gets the packet; afterwards the same leaf
    // feeds both.
    cp.write<HVY_TID_GLOBAL_CFG>(GLOBAL_FRR_FGID_INDEX, global_cfg_st{}
                                                            .set(global_cfg_st::type, GLOBAL_FRR_FGID_INDEX)
                                                            .set(global_cfg_st::frr_fgid::fgid, 4));
    EXPECT_THAT(receive({{800}}),
                Sent({with_labels(port1, {{801, 63}}, v4), with_labels(port2, {{802, 63}}, v4)}));
}

TEST_F(MplsTree, Refuses) {
    bind_label(cp, 800, tree_leaf(cp, 800, {branch(port1, {801}), branch(port2, {802})}, {1, 1, 1}));
    // Turns the second copy into a drop. The first still leaves, so the expectations are a frame
    // and two counters, not Dropped().
    replace_branch(1, branch_f{}.set(branch_f::p2mp_backup_drop, 1));
    EXPECT_THAT(receive({{800}}), AllOf(Leaves({{801, 63}}), Counted(p2mp_dropped_due_to_no_oles),
                                        Counted(p2mp_dropped_backup_replication_packet)));
    EXPECT_THAT(receive({{800}, {0}, {0}}), Dropped(p2mp_carries_more_than_two_labels));
    // Beneath the tree's label only an explicit null is accepted, 0 for IPv4 or 2 for IPv6; 3 is
    // neither.
    EXPECT_THAT(receive({{800}, {3}}), Dropped(p2mp_with_invalid_v4_or_v6_explicit_null_label));
    // Four bytes in all: label 800, which is 0x320, without the bottom-of-stack bit and with
    // nothing after it.
    EXPECT_THAT(send(port0, frame_of(from_hex("0032 0040"))), Dropped(mpls_ingress_invalid_label));

    const mpls_leaf_st leaf = mldp_leaf(0);
    // Changes one field of a fresh copy of the leaf and binds it again, so no case inherits the
    // change of the one before.
    const auto with = [&](auto field, u32 value) {
        bind_label(cp, 800, mpls_leaf_st(leaf).set(field, value));
        return receive({{800}});
    };
    // Needed for the last case, the only one here that ends in a punt.
    cp.enable_punt(PUNT_MPLS_FOR_US);
    EXPECT_THAT(with(leaf_log_f::num_entry, 0), Dropped(invalid_ecmp_size_using_nrldi_on_ingress));
    EXPECT_THAT(with(leaf_log_f::mldp_ing_drop, 1), Dropped(lsm_dropped_due_to_ingress_drop_flag_on_label));
    EXPECT_THAT(with(leaf_log_f::mldp_egr_drop, 1), Dropped(lsm_dropped_due_to_egress_drop_flag_on_label));
    EXPECT_THAT(with(leaf_log_f::per_lc_rcv, 0), Dropped(p2mp_egr_no_mpls_receivers_on_label_for_the_lc));
    EXPECT_THAT(with(leaf_log_f::mldp_signal, 1), Punted(PUNT_MPLS_FOR_US, frame_of(labelled({{800}}, v4))));
}

TEST_F(MplsTree, DeliversToLocalReceiversAtABud) {
    // VRF 7 appears in the interface, the route and the leaf. All three must agree for the packet
    // from the tree to reach this receiver.
    cp_interface& site = enable_multicast(cp.add_vlan(port2, 10, {.vrf = 7}));
    add_multicast_route(cp, {"10.0.0.1", "232.1.1.1", 7}, port0, {outgoing_entry(cp, site)})
        .set(ipmc_node_res_t::rpf_id, tree_rpf_id);
    bind_label(cp, 800, mldp_leaf(7).set(leaf_log_f::p2mp_ip_lookup, 1).set(leaf_log_f::p2mp_bud_node, 1));
    const sent_frame local{site,
                           leaving(site, hop(to_group()), {.tags = {{10}}, .peer = {1, 0, 0x5e, 1, 1, 1}})};
    EXPECT_THAT(receive({{800}}, to_group()), Sent({with_labels(port1, {{801, 63}}, to_group()), local}));

    // Each of these still goes on along the tree.
    cp.enable_punt(PUNT_FOR_ICMP);
    const frame_bytes ping = ip_udp("10.0.0.1", "127.0.0.1");
    for (const auto& [packet, reason] : {std::pair{to_group(1), PUNT_TTL_EXCEEDED},
                                         {to_group(0), PUNT_TTL_EXCEEDED},
                                         {ping, PUNT_FOR_ICMP}}) {
        // The local side punts the packet for its TTL or its address, while the branch to port1
        // carries it on with the inner TTL as it came.
        const outcome result = receive({{800}}, packet);
        EXPECT_THAT(result.sent, ElementsAre(with_labels(port1, {{801, 63}}, packet)));
        EXPECT_THAT(result.punts, ElementsAre(testing::Property(&cp_punt::reason, reason)));
    }
    // Two bytes cannot hold an IP header. Only the counter of the local side is checked, which
    // leaves open what the tree sends.
    EXPECT_THAT(receive({{800}, {0}}, from_hex("4500")), Counted(lsm_decap_sanity_failed));
}

}  // namespace
}  // namespace fwd
