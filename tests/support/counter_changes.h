// What changed of the router's counters since a look, on every thread: the static counters, the pairs by
// statistics pointer, and each node's errors and reasons. A frame changes a handful of the hundreds of
// thousands, so each reader watches the pages written (support/written_words.h) and compares only those:
// whatever changed a counter, a reader is told of it. Where the host runs worker threads, which count as
// they go, every look compares them all.
//
//     counter_changes changes({counter_part::single, counter_part::node_reason});
//     changes.look([&](const counter_change& change) { ... });
//
// A reader lives only while the host runs.
#pragma once

#include <initializer_list>
#include <memory>

#include "support/written_words.h"

namespace fwd {

enum class counter_part : u8 { single, pair, node_error, node_reason };

struct counter_change {
    counter_part part;
    bool packets;  // of a pair: its packets, or its bytes
    u32 node;      // of a node's errors and reasons
    u32 index;     // the counter, the statistics pointer, the error or the reason
    u64 was, is;   // on one thread
};

class counter_changes {
public:
    // From zero: the first look tells of every counter that is not.
    explicit counter_changes(std::initializer_list<counter_part> parts);
    ~counter_changes();

    // Calls `changed` for each counter of a thread whose value differs from the last look's.
    void look(const std::function<void(const counter_change&)>& changed);

private:
    struct node_counters;
    void watch_new_nodes();

    // Of a thread's block of counters, its static counters and then its pairs: a reader of those from
    // `from` to `to`, by block words, which watches `first` on to the edges of the pages around them
    // within the block. A page of those counters that the block's words outside them share is then
    // protected as the others are, where otherwise it would be compared at every look.
    struct watched {
        std::unique_ptr<written_words> reader;
        size_t first, from, to;
    };

    bool errors_ = false, reasons_ = false;
    std::vector<watched> memory_;  // the agent's static counters, and each worker's parts
    std::vector<std::unique_ptr<node_counters>> nodes_;  // by node, then by thread
};

}  // namespace fwd
