// The engine by itself, with a kind that only notes what it is asked for.
#include "controlplane/replication.h"
#include "dplane/replication/kinds.h"
#include "support/packet_in_hand.h"
#include "support/router.h"

namespace fwd {
namespace {

std::vector<u16> served;

struct noted_copies {
    static constexpr rep_feature_id_e id = REP_L2FLOOD;
    u8 ing_shg;

    bool resume(env_t) const { return true; }
    bool admits(env_t env, u8 state) const { return l2fld_shg_valid(env, ing_shg, state); }
    void forward(env_t env, u32 key, u16 copy) const {
        EXPECT_EQ(key, 7U);
        EXPECT_EQ(frame_bytes(env->pkt_start.get(), env->pkt_start + env->curr_pkt_len), counting_bytes(120));
        EXPECT_FALSE(env->flags.is_replica);
        served.push_back(copy);

        std::memset(env->pkt_start, 0xff, 92);
        env->pkt_start -= 20;
        env->curr_pkt_len += 20;
        env->flags.is_replica = true;
        drop_packet_no_counter(env);
    }
};

struct Engine : Router {
    // Serves the first node, then each recycled copy. Answers how many of those there were.
    u32 replicate(u32 root, u8 ing_shg = 0) {
        cp.sync();
        served.clear();
        std::vector<frame_bytes> recycled;
        {
            const packet_in_hand packet(counting_bytes(120));
            multi_packet_replication(packet.env, noted_copies{ing_shg}, root);
            EXPECT_EQ(packet.env->metadata().disposition, DISP_NOT_SET);
            for (u32 n = 0; n < packet.env->new_buffer_count; ++n)
                recycled.push_back(content_of(packet.copy(n)));
        }
        for (const frame_bytes& bytes : recycled)
            replicate_recycled_copy<noted_copies>(packet_in_hand(bytes).env);
        return recycled.size();
    }
    u32 chain(const std::vector<u8>& states, u32 per_node = 80) {
        return add_replication_chain(cp, REPNODE_L2FL_STR, 7, states, per_node)[hvx_lptr_t::index];
    }
};

TEST_F(Engine, ServesEveryElementOfAChainOnceFromAnIntactPacket) {
    EXPECT_EQ(replicate(chain({1, 0, 2, 3, 0, 0, 1}, 3)), 2U);
    EXPECT_THAT(served, ElementsAre(0, 2, 3, 6));
}

TEST_F(Engine, ServesPositionsBelowTheHighWaterMarkAndWrapsCopyNumbers) {
    std::vector<u8> states(80);
    states[10] = states[16] = states[79] = 1;
    auto node = cp.add<HVY_TID_REPNODE_L2FL>(replication_node(REPNODE_L2FL_STR, 7, states, 65530));
    replicate(node.set(hvx_repnode_st::highwater_mark, 200).index);
    EXPECT_THAT(served, ElementsAre(4, 10, 73));
    replicate(node.set(hvx_repnode_st::highwater_mark, 16).index);
    EXPECT_THAT(served, ElementsAre(4));
}

TEST_F(Engine, KeepsAFrameOutOfItsSplitHorizonGroupAlsoOnRecycledNodes) {
    const u32 root = chain({1, 2, 3, 1, 2, 3}, 3);
    replicate(root, 1);
    EXPECT_THAT(served, ElementsAre(0, 2, 3, 5));
    replicate(root, 2);
    EXPECT_THAT(served, ElementsAre(0, 1, 3, 4));
    replicate(root, 3);
    EXPECT_THAT(served, IsEmpty());
    EXPECT_EQ(counted(counter::l2_egress_member_copy_shg_drop), 10U);
}

TEST_F(Engine, EndsAChainThatHasNoSoundEnd) {
    auto node = cp.add<HVY_TID_REPNODE_L2FL>(replication_node(REPNODE_L2FL_STR, 7, {}));
    EXPECT_EQ(replicate(node.set(hvx_repnode_st::next, node.handle()).index), max_copies);
    EXPECT_EQ(replicate(node.set(hvx_repnode_st::next, hvx_lptr_t::of(1U << 30)).index), 0U);
    EXPECT_EQ(counted(counter::drop_due_to_invalid_table_content), 2U);
}

}  // namespace
}  // namespace fwd
