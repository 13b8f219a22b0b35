// The choice of a bundle's member, at both stages.
#include <set>

#include "controlplane/bundles.h"
#include "dplane/lag/lag.h"
#include "egress_stage.h"
#include "npu/fabric.h"

namespace fwd {
namespace {

class Bundle : public EgressStage {
protected:
    Bundle() {
        cp.route("10.1.0.0/16", {path});
        cp.route("2001:db8:1::/48", {path});
    }

    outcome by_member(u8 lagm) { return from_fabric(header_for(v4).set(fab_f::uni::lagm, lagm), v4); }

    // The ports that twenty flows leave by, which differ in their sources.
    std::set<u32> ports_used(const std::string& sources, const std::string& destination) {
        std::set<u32> used;
        for (unsigned host = 1; host <= 20; ++host)
            used.insert(send(port0, udp(port0, sources + std::to_string(host), destination)).sent.at(0).port);
        return used;
    }

    const std::array<cp_interface*, 3> links{&port1, &port2, &port3};
    cp_bundle bundle = add_bundle(cp, 7, {port1.port, port2.port, port3.port});
    cp_path path = bundle_path(cp, bundle, neighbour);
};

TEST_F(Bundle, SendsEachFlowByTheMemberThatItsHashChose) {
    for (unsigned host = 1; host < 12; ++host) {
        const frame_bytes packet = ip_udp("10.0.0." + std::to_string(host), "10.1.0.2");
        const cp_interface& member = *links[u8(cross(packet).hash) % 3];
        EXPECT_THAT(send(port0, arriving(port0, packet)), Leaves(member, hop(packet)));
    }
    EXPECT_EQ(counted(bundle.interface.egress_counters).packets, 11);
}

TEST_F(Bundle, OnlyALargeBundleTakesMoreThanOneByteOfTheHash) {
    const cp_bundle large = add_bundle(cp, 8, std::vector<const cp_port*>(33, port1.port));
    by(v4, [](env_t env) {
        EXPECT_EQ(lag_process_common_ing(env, 7, 0x0a05)->lagm, 0x05 % 3);
        EXPECT_EQ(lag_process_common_ing(env, 8, 0x0a05)->lagm, 0x0a05 % 33);
    });
}

TEST_F(Bundle, AnAdjacencyMayFixTheHashOrTakeItFromOneAddress) {
    path.rx.set(rx_adj_st::rx_lag_hash_en, 1).set(rx_adj_st::lag_hash, 5);
    EXPECT_THAT(ports_used("10.0.0.", "10.1.0.2"), ElementsAre(port3.port->index));

    path.rx.set(rx_adj_st::rx_lag_hash_en, 0).set(rx_adj_st::rhb_offset, 1).set(rx_adj_st::wtrqs_en, 1);
    EXPECT_THAT(ports_used("10.0.0.", "10.1.0.2"), SizeIs(1));
    EXPECT_THAT(ports_used("2001:db8::", "2001:db8:1::2"), SizeIs(1));
    path.rx.set(rx_adj_st::rhb_offset, 2);
    EXPECT_THAT(ports_used("10.0.0.", "10.1.0.2"), SizeIs(3));
    EXPECT_THAT(ports_used("2001:db8::", "2001:db8:1::2"), SizeIs(3));

    const auto directly = [&](ing_fwd_thread_st thread, u8 select) {
        return by(v4, [&](env_t env) {
            env->rx_adj = rxadj_f{}.set(rxadj_f::wtrqs_en, 1).set(rxadj_f::lag::rhb_hash_select, select);
            env->ing_fwd_thread_bits = thread;
            lag_process_l3_adj_ing(env, env->pkt_start, env->fabric_rewrite(), 0);
        });
    };
    EXPECT_THAT(directly({.mpls = true}, 1), Dropped(counter::lag_ingress_wtrqs_enabled_for_wrong_protocol));
    EXPECT_THAT(directly({.ipv4 = true, .may_hash_addresses = true}, 3),
                Dropped(counter::lag_ingress_wtrqs_unknown_hash_selection));
}

TEST_F(Bundle, DropsWhatHasNoUsableMember) {
    add_bundle(cp, 8, {port0.port});  // whose member follows the three
    EXPECT_THAT(by_member(3), Dropped(counter::l2_egress_lag_no_match_drop));
    bundle.members[1].set(hvx_lag_mem_st::np_local, 0);
    EXPECT_THAT(by_member(1), Dropped(counter::l2_egress_lag_not_local));
    bundle.members[1].set(hvx_lag_mem_st::invalid, 1);
    EXPECT_THAT(by_member(1), Dropped(counter::l2_egress_lag_no_match_drop));

    using f = hvx_lag_tbl_info_t;
    for (const f& info : {f(bundle.info.record).set(f::valid_globalMemTable, 0),
                          f(bundle.info.record).set(f::numMemberGlobalTbl, 0)}) {
        cp.write<HVY_TID_LAG_INFO>(7, info);
        EXPECT_THAT(send(port0, arriving(port0, v4)), Dropped(counter::l2_ingress_lag_no_match_drop));
        EXPECT_THAT(by_member(0), Dropped(counter::l2_egress_lag_no_match_drop));
    }
}

TEST_F(Bundle, EachKindOfTrafficHasItsOwnSelectorAtEgress) {
    const auto header =
        fabric_hdr_st{}.set(fab_f::uni::lagm, 1).set(fab_f::l2::lagm, 2).set(fab_f::l2::dxid, 4);
    by(behind(header, v4, 34), [&](env_t env) {
        const auto member = [&](feature_rc_e rc) { return rc ? ~0U : env->egr_port_id - port1.port->index; };
        env->egr_uidb = uidb_egr_st{}.set(uidb_egr_st::lag_id, 7);
        env->l3_raw_hash = 5;
        env->multipass_param.gre_encap_egr = {};
        EXPECT_EQ(member(l3_egr_lag_process(env, egr_pass::mpls)), 1);
        EXPECT_EQ(member(l3_egr_lag_process(env, egr_pass::ipm4)), 5 % 3);
        EXPECT_EQ(member(l3_egr_lag_process(env, egr_pass::gre_v4_encap)), 5 % 3);
        env->multipass_param.gre_encap_egr.use_lag_sel = true;
        EXPECT_EQ(member(l3_egr_lag_process(env, egr_pass::gre_v4_encap)), 1);

        xid_result_st circuit{};
        EXPECT_EQ(member(l2_egr_lag_process(env, circuit, false)), 2);
        EXPECT_EQ(member(l2_egr_lag_process(env, circuit, true)), 0);
        env->flags.l2_flood = true;
        EXPECT_EQ(member(l2_egr_lag_process(env, circuit, false)), 4 % 3);
        circuit.set(xid_result_st::lb_hash_sel, 1).set(xid_result_st::info::lag::lag_raw_hash, 8);
        EXPECT_EQ(member(l2_egr_lag_process(env, circuit, false)), 8 % 3);
    });
}

}  // namespace
}  // namespace fwd
