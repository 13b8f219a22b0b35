/*
 * Sets readers over the counters of the agent and the workers, and turns the words they find
 * changed into counter_change records. A worker's static counters and pairs lie in one block, so a
 * word's place there tells which counter it is. Errors and reasons have small readers of their
 * own, added as the graph grows. A counter that changed on two threads is told of once for each,
 * so a total is the sum of the differences.
 */
#include "support/counter_changes.h"

#include <algorithm>
#include <stdexcept>

#include <unistd.h>

#include "host/detail/graph.h"
#include "host/threads.h"
#include "npu/env.h"

namespace fwd {

namespace {

std::span<const u64> words_of(const thread_counter* counters, size_t count) {
    static_assert(sizeof(thread_counter) == sizeof(u64));
    return {reinterpret_cast<const u64*>(counters), count};
}

// Whether threads other than the main one count: then their faults could race with a reader's going.
bool others_count() { return vlib_worker_threads().size() > 1; }

}  // namespace

// A node's errors and reasons on one thread: a few words, compared whole at each look.
struct counter_changes::node_counters {
    u32 node;
    std::unique_ptr<written_words> errors, reasons;
};

counter_changes::counter_changes(std::initializer_list<counter_part> parts) {
    const auto has = [&](counter_part part) { return std::ranges::find(parts, part) != parts.end(); };
    errors_ = has(counter_part::node_error);
    reasons_ = has(counter_part::node_reason);
    const bool singles = has(counter_part::single), pairs = has(counter_part::pair);
    // The block's words from `from` to `to`, watched from and to the edges of their pages within it.
    const auto watch = [&](std::span<const u64> block, size_t from, size_t to) {
        if (from == to) return;
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        const auto in_page = [&](size_t word) {
            return reinterpret_cast<uintptr_t>(block.data() + word) & (page - 1);
        };
        // Widens the range to page edges without leaving the block. With 4096-byte pages and a
        // block that starts on an edge, `from` 600 lies 704 bytes past an edge, so `first` is 600
        // - 88 = 512; `to` 1000 lies 192 bytes short of one, so `last` is 1024 if the block
        // reaches that far. The remainder by `page` makes a `to` on an edge add nothing.
        const size_t first = from - std::min(from, in_page(from) / sizeof(u64)),
                     last = to + std::min(block.size() - to, (page - in_page(to)) % page / sizeof(u64));
        memory_.push_back(
            {std::make_unique<written_words>(block.subspan(first, last - first), true, others_count()), first,
             from, to});
    };
    if (singles) watch(words_of(dpa_env()->stats.single, num_static_counters), 0, num_static_counters);
    for (const env_t env : worker_envs()) {
        const stats_static_region_st& stats = env->stats;
        const std::span<const u64> block =
            words_of(stats.single, num_static_counters + 2 * stats.dual.size());
        // The span above runs from one array into the other, so the pairs must start right where
        // the static counters end.
        if (reinterpret_cast<const u64*>(stats.dual.data()) != block.data() + num_static_counters)
            throw std::logic_error("a worker's pairs do not follow its static counters");
        // With neither part wanted the range is empty, and `watch` sets no reader.
        watch(block, singles ? 0 : num_static_counters, pairs ? block.size() : num_static_counters);
    }
    watch_new_nodes();
}

// Defined here because node_counters, which the vector's pointers delete, is complete only in this
// file.
counter_changes::~counter_changes() = default;

void counter_changes::watch_new_nodes() {
    if (!errors_ && !reasons_) return;
    const auto threads = vlib_worker_threads();
    // Each node adds one entry per thread, even where both its readers are null, so the quotient
    // is the first node not yet held: 10 entries on 2 threads go on at node 5. The count of
    // threads must therefore stay the same.
    for (u32 node = u32(nodes_.size() / threads.size()); node < graph_nodes().size(); ++node)
        for (const vlib_worker_thread_t& thread : threads) {
            const vlib_node_runtime_t& runtime = thread.vm->node(node);
            const auto watch = [](bool wanted, const std::vector<thread_counter>& counters) {
                return wanted && !counters.empty()
                           ? std::make_unique<written_words>(words_of(counters.data(), counters.size()), true,
                                                             others_count())
                           : nullptr;
            };
            nodes_.push_back(std::make_unique<node_counters>(node_counters{
                node, watch(errors_, runtime.error_counters), watch(reasons_, runtime.reason_counters)}));
        }
}

void counter_changes::look(const std::function<void(const counter_change&)>& changed) {
    for (const watched& part : memory_)
        part.reader->look([&](size_t word, u64 was, u64 is) {
            // The reader counts from `first`, the records from the block's start. Words that are
            // watched only to fill a page are dropped here.
            word += part.first;
            if (word < part.from || word >= part.to) return;
            if (word < num_static_counters)
                changed({counter_part::single, false, 0, u32(word), was, is});
            else  // a pair's bytes, then its packets
                changed({counter_part::pair, (word - num_static_counters) % 2 == 1, 0,
                         u32((word - num_static_counters) / 2), was, is});
        });
    // Before the loop, so that nodes registered since the last look are told of in this one.
    watch_new_nodes();
    for (const auto& counters : nodes_) {
        if (counters->errors)
            counters->errors->look([&](size_t code, u64 was, u64 is) {
                changed({counter_part::node_error, false, counters->node, u32(code), was, is});
            });
        if (counters->reasons)
            counters->reasons->look([&](size_t reason, u64 was, u64 is) {
                changed({counter_part::node_reason, false, counters->node, u32(reason), was, is});
            });
    }
}

}  // namespace fwd
