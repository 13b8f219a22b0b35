#include "base/frame_memo.h"

#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace fwd {
namespace {

// A key of two parts, of which the hash sees one, as the walks by /24 have it.
struct pair_key {
    const void* tree;
    u32 bits;
    bool operator==(const pair_key&) const = default;
};
u32 memo_word(const pair_key& key) { return key.bits; }

template <class Key, unsigned PlaceBits, unsigned Slots>
struct shape {
    using memo = frame_memo<Key, u32, PlaceBits, Slots>;
    static Key key(u32 n) {
        if constexpr (std::is_same_v<Key, pair_key>)
            return {reinterpret_cast<const void*>(uintptr_t{n % 3 + 1}), n};
        else
            return Key(n) * 4096 + 1;  // at a stride, none of them Key{}
    }
};

template <class Shape>
class FrameMemo : public testing::Test {};
// In the order taken, and a place a slot, as the memos of the tree.
using shapes = testing::Types<shape<u32, 8, 256>, shape<u64, 4, 17>, shape<u32, 0, 9>, shape<pair_key, 7, 0>,
                              shape<u64, 4, 0>, shape<u32, 0, 0>>;
TYPED_TEST_SUITE(FrameMemo, shapes);

// Against a model of what was kept: a find gives the value kept for its own key or nothing, never another
// key's, over traffic that returns to few keys, then meets new ones, then returns again; and after a find
// that hit, it guesses that it holds any key, and after one that missed, only those that it holds.
TYPED_TEST(FrameMemo, FindsOnlyWhatItKeptForTheKey) {
    using memo_t = typename TypeParam::memo;
    std::mt19937 random(11);
    for (const u32 spread : {3U, 40U, 5000U}) {
        memo_t memo;
        std::map<u32, u32> kept;
        EXPECT_FALSE(memo.likely_holds(TypeParam::key(7)));
        for (u32 n = 0; n < 600; ++n) {
            const u32 which = random() % spread;
            const auto key = TypeParam::key(which);
            u32* const found = memo.find(key);
            const auto other = TypeParam::key(which + 1);
            EXPECT_EQ(memo.likely_holds(other), found != nullptr || memo.holds(other))
                << "spread " << spread << ", find " << n;
            if (found) {
                ASSERT_TRUE(kept.contains(which)) << "spread " << spread << ", find " << n;
                EXPECT_EQ(*found, kept[which]);
                EXPECT_TRUE(memo.holds(key));
            } else if (u32* const slot = memo.keep(key)) {
                *slot = kept[which] = random();
                EXPECT_TRUE(memo.holds(key));
            }
        }
        EXPECT_TRUE(memo.gave_up() || spread != 5000);
    }
}

// It gives up after `give_up_after` misses in a row, or once every slot is taken, and keeps finding what it
// had; a hit between misses starts the count again.
TYPED_TEST(FrameMemo, GivesUpAfterMissesInARowOrWhenFull) {
    using memo_t = typename TypeParam::memo;
    memo_t memo;
    u32 taken = 0;
    const auto miss = [&](u32 n) {
        EXPECT_EQ(memo.find(TypeParam::key(n)), nullptr);
        if (u32* const slot = memo.keep(TypeParam::key(n))) *slot = n, ++taken;
    };
    for (u32 n = 1; n < 3 * memo_t::give_up_after && !memo.gave_up(); ++n) {
        miss(n);
        if (n % (memo_t::give_up_after - 1) == 0 && !memo.gave_up()) {
            ASSERT_NE(memo.find(TypeParam::key(n)), nullptr);
        }
    }
    if (memo_t::in_order && memo_t::slots - 1 < 2 * memo_t::give_up_after) {
        EXPECT_EQ(taken, memo_t::slots - 1);  // full before any run of misses was long enough
    } else {
        EXPECT_FALSE(memo.gave_up());
        for (u32 n = 1000; !memo.gave_up(); ++n) miss(n);
        EXPECT_LE(taken, 4 * memo_t::give_up_after);
    }
    EXPECT_EQ(memo.keep(TypeParam::key(99999)), nullptr);
    if constexpr (memo_t::in_order) {
        EXPECT_EQ(memo.values().size(), taken + 1);
    }
    u32 found = 0;
    for (u32 n = 0; n < 2000; ++n)
        if (const u32* const value = memo.find(TypeParam::key(n))) {
            EXPECT_EQ(*value, n);
            ++found;
        }
    EXPECT_GT(found, 0U);
}

// Finds numbered in turn (find_at) find what finds find and give up at the same find, over runs of misses
// that a hit breaks short of or just at `give_up_after`, or that none breaks.
TYPED_TEST(FrameMemo, GivesUpByNumberedFindsWhereFindsWould) {
    using memo_t = typename TypeParam::memo;
    std::mt19937 random(5);
    u32 gave_up = 0, kept_on = 0;
    for (const u32 new_in_100 : {50U, 90U, 95U, 97U, 100U})
        for (u32 frame = 0; frame < 8; ++frame) {
            memo_t by_find, by_number;
            u32 fresh = 1000;
            for (u32 n = 0; n < 256; ++n) {
                const u32 which = random() % 100 < new_in_100 ? fresh++ : random() % 4;
                const auto key = TypeParam::key(which);
                u32* const found = by_find.find(key);
                u32* const found_at = by_number.find_at(key, n);
                ASSERT_EQ(found != nullptr, found_at != nullptr) << new_in_100 << "% new, find " << n;
                if (found) {
                    EXPECT_EQ(*found, *found_at);
                } else {
                    u32* const slot = by_find.keep(key);
                    u32* const slot_at = by_number.keep(key);
                    ASSERT_EQ(slot != nullptr, slot_at != nullptr) << new_in_100 << "% new, find " << n;
                    if (slot) *slot = *slot_at = which;
                }
                ASSERT_EQ(by_find.gave_up(), by_number.gave_up()) << new_in_100 << "% new, find " << n;
            }
            ++(by_find.gave_up() ? gave_up : kept_on);
        }
    EXPECT_GT(gave_up, 0U);
    if constexpr (memo_t::slots >= 128) {
        EXPECT_GT(kept_on, 0U);  // a smaller memo misses or fills up
    }
}

// A memo that a thread keeps between frames holds only for the frame that filled it, and keeps nothing
// outside a frame; a scope opened within another leaves the outer one's memo standing.
TYPED_TEST(FrameMemo, HoldsOnlyWithinTheFrameThatFilledIt) {
    using memo_t = typename TypeParam::memo;
    static thread_memo<memo_t> held;
    const auto kept_then_found = [&] {
        memo_t& memo = held.in_frame();
        if (!memo.find(TypeParam::key(1))) {
            u32* const slot = memo.keep(TypeParam::key(1));
            if (!slot) return false;
            *slot = 1;
        }
        return true;
    };
    ASSERT_FALSE(frame_scope::open());
    EXPECT_FALSE(kept_then_found());
    {
        const frame_scope frame;
        EXPECT_TRUE(kept_then_found());
        {
            const frame_scope inner;
            EXPECT_NE(held.in_frame().find(TypeParam::key(1)), nullptr);
        }
        EXPECT_TRUE(frame_scope::open());
    }
    const frame_scope next;
    EXPECT_EQ(held.in_frame().find(TypeParam::key(1)), nullptr);
}

// One that holds for the turn holds from frame to frame within the turn that filled it, and not into the
// next; a turn opened within another leaves the outer one's memo standing.
TYPED_TEST(FrameMemo, HoldsFromFrameToFrameWithinTheTurnThatFilledIt) {
    using memo_t = typename TypeParam::memo;
    static thread_memo<memo_t, for_the_turn> held;
    ASSERT_FALSE(turn_scope::open());
    {
        const turn_scope turn;
        {
            const frame_scope frame;
            memo_t& memo = held.in_frame();
            ASSERT_EQ(memo.find(TypeParam::key(1)), nullptr);
            *memo.keep(TypeParam::key(1)) = 1;
        }
        for (int frame = 0; frame < 3; ++frame) {
            const frame_scope scope;
            const turn_scope inner;
            EXPECT_NE(held.in_frame().find(TypeParam::key(1)), nullptr);
        }
        EXPECT_TRUE(turn_scope::open());
    }
    const turn_scope next;
    const frame_scope frame;
    EXPECT_EQ(held.in_frame().find(TypeParam::key(1)), nullptr);
}

// One that holds until a table is written holds from frame to frame, outside any frame too, and no longer
// once the agent has written a table between two frames.
TYPED_TEST(FrameMemo, HoldsFromFrameToFrameUntilATableIsWritten) {
    using memo_t = typename TypeParam::memo;
    static thread_memo<memo_t, until_tables_written> held;
    table_writes::note();
    {
        const frame_scope frame;
        memo_t& memo = held.in_frame();
        ASSERT_EQ(memo.find(TypeParam::key(1)), nullptr);
        *memo.keep(TypeParam::key(1)) = 1;
    }
    for (int frame = 0; frame < 3; ++frame) {
        const frame_scope scope;
        EXPECT_NE(held.in_frame().find(TypeParam::key(1)), nullptr);
    }
    EXPECT_NE(held.in_frame().find(TypeParam::key(1)), nullptr);
    table_writes::note();
    const frame_scope next;
    EXPECT_EQ(held.in_frame().find(TypeParam::key(1)), nullptr);
}

// After a frame whose memo gave up, the next `probe_every - 1` keep no memo, and the one after keeps one
// again; frames that found what they kept change nothing.
TEST(MemoBackoff, SkipsFramesAfterOneThatMostlyMissed) {
    memo_backoff backoff;
    frame_memo<u32, u32, 6> found_again;
    for (int n = 0; n < 8; ++n)
        if (!found_again.find(7)) *found_again.keep(7) = 0;
    frame_memo<u32, u32, 6> missed;
    for (u32 n = 1; n <= decltype(missed)::give_up_after; ++n) missed.find(n), missed.keep(n);
    ASSERT_FALSE(found_again.gave_up());
    ASSERT_TRUE(missed.gave_up());

    std::vector<bool> kept, probed;
    for (int frame = 0; frame < 2 * memo_backoff::probe_every; ++frame) {
        kept.push_back(backoff.keeps());
        probed.push_back(kept.back() && backoff.probes());
        if (kept.back())
            backoff.fared(frame == 2 || frame == 3 + memo_backoff::probe_every ? missed : found_again);
    }
    std::vector<bool> expected(kept.size(), true);
    for (int frame = 3; frame < 3 + memo_backoff::probe_every - 1; ++frame) expected[frame] = false;
    for (size_t frame = 4 + memo_backoff::probe_every; frame < expected.size(); ++frame)
        expected[frame] = false;
    EXPECT_EQ(kept, expected);
    // The first frame probes, and each that keeps one after frames that kept none.
    std::vector<bool> probes(kept.size(), false);
    probes[0] = probes[2 + memo_backoff::probe_every] = true;
    EXPECT_EQ(probed, probes);
}

}  // namespace
}  // namespace fwd
