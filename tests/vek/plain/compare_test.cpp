// The comparison itself: a count that one way changed and the other did not is found wherever it lies, in
// a page that the frame wrote or in one that nothing wrote before, and again once it was read; and so is an
// address that one way alone learnt, where the ways start from one state.
#include <sys/mman.h>

#include <gtest/gtest-spi.h>

#include "dplane/l2/bridge/mac_table.h"
#include "host/detail/graph.h"
#include "host/threads.h"
#include "npu/env.h"
#include "npu/settings.h"
#include "support/both_ways.h"
#include "support/counter_changes.h"
#include "support/router.h"
#include "support/written_words.h"

namespace fwd {
namespace {

using change = std::tuple<size_t, u64, u64>;  // word, was, is

TEST(WrittenWords, FindsEveryWriteSinceTheLastLook) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE)), pages = 4, words = pages * page / sizeof(u64);
    void* const mapped =
        mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // From the middle of the first page to the middle of the last: the two between are protected, and the
    // partial ones compared at each look.
    const std::span memory(static_cast<u64*>(mapped), words);
    const std::span watched = memory.subspan(words / pages / 2, words - words / pages);
    watched[5] = 7;
    {
        written_words reader(watched);
        EXPECT_TRUE(reader.protected_pages());
        const auto look = [&] {
            std::vector<change> seen;
            reader.look([&](size_t word, u64 was, u64 is) { seen.emplace_back(word, was, is); });
            return seen;
        };
        EXPECT_THAT(look(), IsEmpty());
        for (const size_t word : {size_t{0}, words / pages / 2, watched.size() / 2, watched.size() - 1}) {
            SCOPED_TRACE(word);
            watched[word] += 3;
            watched[word] += 4;  // the page is writable again after the first
            EXPECT_THAT(look(), ElementsAre(change{word, 0, 7}));
            EXPECT_THAT(look(), IsEmpty());
            watched[word] -= 7;  // while the page is left writable
            EXPECT_THAT(look(), ElementsAre(change{word, 7, 0}));
            // Unchanged for long enough that it is protected again: a write still faults, and is found.
            for (int quiet = 0; quiet < 20; ++quiet) ASSERT_THAT(look(), IsEmpty());
            watched[word] += 2;
            EXPECT_THAT(look(), ElementsAre(change{word, 0, 2}));
            watched[word] -= 2;
            EXPECT_THAT(look(), ElementsAre(change{word, 2, 0}));
        }
        // Several pages in one look, the one that held a value from before among them.
        watched[5] = 8;
        watched[watched.size() / 2 + 1] = 1;
        EXPECT_THAT(look(), ElementsAre(change{5, 7, 8}, change{watched.size() / 2 + 1, 0, 1}));
    }
    // A protected page's values from before the reader are kept as it is first written, also by a reader
    // that another one over the same words outlived.
    const size_t later = words / pages / 2 + 9;  // in the first protected page
    watched[later] = 5;
    {
        written_words first(watched), second(watched);
        std::vector<change> seen;
        const auto look = [&](written_words& reader) {
            seen.clear();
            reader.look([&](size_t word, u64 was, u64 is) { seen.emplace_back(word, was, is); });
            return seen;
        };
        watched[later] += 1;
        EXPECT_THAT(look(first), ElementsAre(change{later, 5, 6}));
        written_words third(watched);
        { written_words gone(watched); }
        EXPECT_THAT(look(third), IsEmpty());
        watched[later + 1] = 4;
        EXPECT_THAT(look(second), ElementsAre(change{later, 5, 6}, change{later + 1, 0, 4}));
        EXPECT_THAT(look(third), ElementsAre(change{later + 1, 0, 4}));
        watched[later] = watched[later + 1] = 0;
    }
    // One from zero tells first of every word that is not, on a page written or not.
    {
        written_words reader(watched, true);
        std::vector<change> seen;
        reader.look([&](size_t word, u64 was, u64 is) { seen.emplace_back(word, was, is); });
        EXPECT_THAT(seen, ElementsAre(change{5, 0, 8}, change{watched.size() / 2 + 1, 0, 1}));
    }
    // The pages are writable once the readers have gone.
    watched[watched.size() / 2] = 1;
    munmap(mapped, pages * page);
}

// Table memory runs to tens of thousands of pages, whose marks a look finds by those of each 64: a write is
// found in any of them, the last and those of a later 64 among them.
TEST(WrittenWords, FindsAWriteAnywhereInAWideSpan) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE)), pages = 64 * 64 + 66,
                 words = pages * page / sizeof(u64);
    void* const mapped =
        mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const std::span watched(static_cast<u64*>(mapped), words);
    {
        written_words reader(watched);
        const size_t words_a_page = page / sizeof(u64);
        for (const std::vector<size_t>& written : {std::vector<size_t>{70 * words_a_page + 3},
                                                   {(64 * 64 + 1) * words_a_page, words - 1},
                                                   {5, 64 * words_a_page, 64 * 64 * words_a_page}}) {
            for (const size_t word : written) watched[word] = word + 1;
            std::vector<change> seen, expected;
            reader.look([&](size_t word, u64 was, u64 is) { seen.emplace_back(word, was, is); });
            for (const size_t word : written) expected.emplace_back(word, 0, word + 1);
            EXPECT_EQ(seen, expected);
            for (const size_t word : written) watched[word] = 0;
            reader.look([](size_t, u64, u64) {});
        }
    }
    munmap(mapped, pages * page);
}

// A way that changed one count more than the others, far from what the frame touched.
struct stray {
    const char* name;
    const char* part;  // as the comparison names it
    std::function<void()> write;
};

class Compared : public Router {
protected:
    env_t worker = worker_envs().front();
    vlib_main_t& main = *vlib_worker_threads()[0].vm;
    vlib_node_runtime_t& with_reasons = [&]() -> vlib_node_runtime_t& {
        for (u32 node = 0; node < graph_nodes().size(); ++node)
            if (!main.node(node).reason_counters.empty()) return main.node(node);
        throw std::logic_error("no node counts reasons");
    }();
};

TEST_F(Compared, FindsACountThatOneWayAloneChanged) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    const frame_bytes frame = udp(port0, "10.0.0.2", "10.1.0.2");
    const std::span pairs = worker->stats.dual.get();
    const std::vector<stray> strays = {
        {"the first pair's bytes", "the pairs", [&] { pairs.front().byte_count += 1; }},
        {"a middle pair's packets", "the pairs", [&] { pairs[pairs.size() / 2].pkt_count += 1; }},
        {"the last pair's packets", "the pairs", [&] { pairs.back().pkt_count += 1; }},
        {"the worker's last static counter", "the static counters",
         [&] { worker->stats.single[num_static_counters - 1] += 1; }},
        {"the agent's first static counter", "the static counters", [&] { dpa_env()->stats.single[0] += 1; }},
        {"a node's last error", "the nodes'",
         [&] { main.node(vlib_node_by_name("vek-egress")).error_counters.back() += 1; }},
        {"a node's last reason", "the nodes'", [&] { with_reasons.reason_counters.back() += 1; }},
    };
    for (int round = 0; round < 2; ++round)  // the second after each page was read once
        for (const auto& [name, part, write] : strays) {
            SCOPED_TRACE(name);
            const auto sending = [&](bool strays) -> sender {
                return [&, strays] {
                    if (strays) write();
                    return std::vector{send(port0, frame)};
                };
            };
            const forwarded alike = forwarded_by(way::two_nodes, sending(false));
            expect_same(alike, forwarded_by(way::two_nodes, sending(false)));
            const forwarded strayed = forwarded_by(way::two_nodes, sending(true));
            EXPECT_NONFATAL_FAILURE(expect_same(alike, strayed), part);
        }
}

// What a comparison reports: the message of each failure, with the traces in force.
std::vector<std::string> failures_of(const std::function<void()>& compare) {
    testing::TestPartResultArray results;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        compare();
    }
    std::vector<std::string> messages;
    for (int n = 0; n < results.size(); ++n) messages.emplace_back(results.GetTestPartResult(n).message());
    return messages;
}

// Each of the three ways, as it is taken, and a comparison that must report what it alone did.
struct way_case {
    const char* name;
    std::function<bool()> taken;
    const char* reported_by;
};
const std::vector<way_case> three_ways = {
    {"the plain way", [] { return !plane_settings.two_stage_nodes; }, "the plain way against the two nodes"},
    {"the two nodes", [] { return plane_settings.two_stage_nodes && !plane_settings.general_input; },
     "the plain way against the two nodes"},
    {"the general input", [] { return plane_settings.general_input; }, "the general input against"},
};

// Whichever way alone counts once more is found, by the comparison that it takes part in.
TEST_F(Compared, FindsACountThatOneOfTheThreeWaysAloneChanged) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    const frame_bytes frame = udp(port0, "10.0.0.2", "10.1.0.2");
    const u32 stray = u32(hvx_static_stats_data().back().index);
    const auto forwarded = [&](const std::function<bool()>& strays) {
        return forwarded_each_way([&] {
            if (strays()) worker->stats.single[stray] += 1;
            return std::vector{send(port0, frame)};
        });
    };
    EXPECT_THAT(failures_of([&] { expect_same(forwarded([] { return false; })); }), IsEmpty());
    for (const auto& [name, taken, reported_by] : three_ways) {
        SCOPED_TRACE(name);
        const forwarded_ways seen = forwarded(taken);
        const std::vector<std::string> failures = failures_of([&] { expect_same(seen); });
        EXPECT_THAT(failures, Not(IsEmpty()));
        EXPECT_THAT(failures, Each(HasSubstr("the static counters")));
        EXPECT_THAT(failures, Contains(HasSubstr(reported_by)));
    }
}

// As the fuzz target compares them, from one state: each way meets the tables as the first did, for what a
// way wrote is put back before the next and after the last. What one way alone wrote of the bridges'
// addresses, or counted, is found all the same, though nothing of it is left to be seen.
TEST_F(Compared, PutsBackWhatEachWayWroteAndFindsWhatOneWayAloneLearntOrCounted) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    const frame_bytes frame = udp(port0, "10.0.0.2", "10.1.0.2");
    const auto place = [](u32 index) -> stored_mac& {
        return *hash_memory<stored_mac>(mac_table.vbase + index * sizeof(stored_mac));
    };
    // At either end of the MAC table, in pages that nothing else writes.
    u64 &every_way = place(0).result[3], &one_way = place(mac_table.max_entries - 1).result[0];
    const u32 stray = u32(hvx_static_stats_data().back().index);
    struct planted {
        const char* part;  // as the comparison names it
        std::function<void()> write;
    };
    const std::vector<planted> plants = {
        {"the bridges' addresses", [&] { one_way ^= 0x40; }},
        {"the static counters", [&] { worker->stats.single[stray] += 1; }},
    };
    std::vector<u64> met;  // what each way found of the word that each writes
    const auto forwarded = [&](const std::function<bool()>& strays, const std::function<void()>& write) {
        met.clear();
        return forwarded_each_way(
            [&] {
                met.push_back(every_way);
                every_way += 5;
                if (strays()) write();
                return std::vector{send(port0, frame)};
            },
            &cp);
    };
    cp.sync();  // the route is written, and not put back
    const u64 before = every_way, untouched = one_way;
    EXPECT_THAT(failures_of([&] { expect_same(forwarded([] { return false; }, [] {})); }), IsEmpty());
    EXPECT_THAT(met, ElementsAre(before, before, before));
    EXPECT_EQ(every_way, before);
    for (const auto& [part, write] : plants)
        for (const auto& [name, taken, reported_by] : three_ways) {
            SCOPED_TRACE(std::string(part) + ", by " + name);
            const forwarded_ways seen = forwarded(taken, write);
            EXPECT_EQ(one_way, untouched);
            const std::vector<std::string> failures = failures_of([&] { expect_same(seen); });
            EXPECT_THAT(failures, Not(IsEmpty()));
            EXPECT_THAT(failures, Each(HasSubstr(part)));
            EXPECT_THAT(failures, Contains(HasSubstr(reported_by)));
        }
}

// What the control plane makes inside the ways, from one state, is put back with what it wrote: each way
// makes its path at the same places, and after the last they are free again, the route led back to the
// path it had.
TEST_F(Compared, PutsBackThePathsThatTheControlPlaneMadeInsideTheWays) {
    cp_route route = cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    const ip_leaf_st leading_to_port1 = route.record;
    const frame_bytes frame = udp(port0, "10.0.0.2", "10.1.0.2");
    const auto ports_of = [](const auto& sent) {
        std::vector<u32> ports;
        for (const auto& frame : sent) ports.push_back(frame.first);
        return ports;
    };
    cp.sync();
    std::vector<std::pair<u32, u32>> made;  // each way's path: its adjacency and its counters
    const forwarded_ways seen = forwarded_each_way(
        [&] {
            const cp_path path = cp.path(port2, neighbour);
            made.emplace_back(path.tx.index, path.counters);
            route.record = path.leaf().set(ip_leaf_st::prefix_length, 16);
            route.write();
            return std::vector{send(port0, frame)};
        },
        &cp);
    EXPECT_THAT(failures_of([&] { expect_same(seen); }), IsEmpty());
    EXPECT_THAT(ports_of(seen.plain.sent), ElementsAre(port2.port->index));
    const cp_path again = cp.path(port2, neighbour);
    EXPECT_THAT(made, ElementsAre(std::pair{again.tx.index, again.counters},
                                  std::pair{again.tx.index, again.counters},
                                  std::pair{again.tx.index, again.counters}));
    route.record = leading_to_port1;
    const outcome after = send(port0, frame);
    ASSERT_THAT(after.sent, SizeIs(1));
    EXPECT_EQ(after.sent.front().port, port1.port->index);
}

TEST_F(Compared, SettlesWithACountThatNoFrameTouched) {
    const counter last = hvx_static_stats_data().back().index;
    settle();
    for (int round = 0; round < 2; ++round) {
        worker->stats.single[u32(last)] += 2;
        EXPECT_THAT(settle(), Counted(last, 2));
        EXPECT_THAT(settle().counted, IsEmpty());
    }
}

// A worker's first pairs lie on the last page of its static counters, which a reader of either watches
// whole: a reader of the static counters alone is told of none of the pairs, and one of both tells each
// counter as what it is.
TEST_F(Compared, TellsEachCounterOfASharedPageAsItsOwnPart) {
    using told = std::tuple<counter_part, bool, u32>;  // part, packets, index
    counter_changes singles({counter_part::single}), both({counter_part::single, counter_part::pair});
    const auto look = [](counter_changes& reader) {
        std::vector<told> seen;
        reader.look([&](const counter_change& change) {
            seen.emplace_back(change.part, change.packets, change.index);
        });
        return seen;
    };
    look(singles);
    look(both);  // what was counted before
    worker->stats.single[num_static_counters - 1] += 1;
    worker->stats.dual[0].pkt_count += 1;
    worker->stats.dual[1].byte_count += 1;
    const told last{counter_part::single, false, num_static_counters - 1};
    EXPECT_THAT(look(singles), ElementsAre(last));
    EXPECT_THAT(look(both),
                ElementsAre(last, told{counter_part::pair, true, 0}, told{counter_part::pair, false, 1}));
}

}  // namespace
}  // namespace fwd
