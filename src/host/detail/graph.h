// What the graph, the trace and their commands share.
#pragma once

#include <atomic>
#include <deque>

#include "host/node.h"

namespace fwd {

constexpr u32 ERROR_DROP_NODE = 0;

struct node_entry {
    node_description description;
    std::vector<u32> next = {};  // node indexes, by slot
    std::atomic<u32> trace_budget{0};
};

// By node index. Changes only under the barrier.
std::deque<node_entry>& graph_nodes();

// Resolves the names of next nodes and gives every thread its graph.
maybe_error wire_graph();

// The share of a thread's time, since the host started or "clear run", that its nodes spent on calls that
// had packets: 0 to 1.
double thread_busy_share(u32 thread);

// Set from "trace add" until "clear trace".
extern std::atomic<bool> tracing;

// Gives the copy of a traced packet a trace of its own.
void trace_copy(vlib_buffer_t& copy, const vlib_buffer_t& source);

}  // namespace fwd
