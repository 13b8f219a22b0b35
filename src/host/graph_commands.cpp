// What the graph has done: "show errors", "show run" and their "clear" forms.
#include "host/cli.h"
#include "host/detail/graph.h"
#include "host/threads.h"

namespace fwd {

namespace {

// A total over the threads of each of a node's counters of one kind.
std::vector<u64> totals(u32 node, std::vector<thread_counter> vlib_node_runtime_t::*counters) {
    std::vector<u64> sums;
    for (const auto& thread : vlib_worker_threads()) {
        const std::vector<thread_counter>& own = thread.vm->node(node).*counters;
        sums.resize(own.size());
        for (size_t n = 0; n < own.size(); n++) sums[n] += own[n];
    }
    return sums;
}

// A node's errors, then the reasons for which its code dropped or punted packets.
maybe_error show_errors(unformat_input_t& in, cli_output& out) {
    out.line("{:>16}  {:<32} {}", "Count", "Node", "Reason");
    for (u32 index = 0; index < graph_nodes().size(); index++) {
        const node_description& node = graph_nodes()[index].description;
        const auto show = [&](std::span<const std::string> texts, const std::vector<u64>& counts) {
            for (size_t n = 0; n < counts.size(); n++)
                if (counts[n]) out.line("{:>16}  {:<32} {}", counts[n], node.name, texts[n]);
        };
        show(node.errors, totals(index, &vlib_node_runtime_t::error_counters));
        show(node.reasons, totals(index, &vlib_node_runtime_t::reason_counters));
    }
    return in.expect_end();
}

maybe_error show_run(unformat_input_t& in, cli_output& out) {
    for (const vlib_worker_thread_t& thread : vlib_worker_threads()) {
        out.line("Thread {} {}", thread.vm->thread_index, thread.name);
        out.line("  {:<32} {:>14} {:>16} {:>13} {:>14}", "Node", "Calls", "Vectors", "Vectors/call",
                 "Clocks/packet");
        for (u32 index = 0; index < graph_nodes().size(); index++) {
            const vlib_node_runtime_t& node = thread.vm->node(index);
            const u64 calls = node.calls, vectors = node.vectors, clocks = node.clocks;
            if (calls && vectors)
                out.line("  {:<32} {:>14} {:>16} {:>13.2f} {:>14.2f}", node.description.name, calls, vectors,
                         double(vectors) / double(calls), double(clocks) / double(vectors));
        }
    }
    return in.expect_end();
}

maybe_error clear_nodes(unformat_input_t& in, void (*clear)(vlib_node_runtime_t&)) {
    if (!in.at_end()) return in.unknown();
    const barrier_guard barrier;
    for (const vlib_worker_thread_t& thread : vlib_worker_threads())
        for (u32 index = 0; index < graph_nodes().size(); index++) clear(thread.vm->node(index));
    return {};
}

maybe_error clear_errors(unformat_input_t& in, cli_output&) {
    return clear_nodes(in, [](vlib_node_runtime_t& node) {
        for (thread_counter& counter : node.error_counters) counter.set(0);
        for (thread_counter& counter : node.reason_counters) counter.set(0);
    });
}

maybe_error clear_run(unformat_input_t& in, cli_output&) {
    return clear_nodes(in, [](vlib_node_runtime_t& node) {
        for (thread_counter* const counter : {&node.calls, &node.vectors, &node.clocks}) counter->set(0);
    });
}

const cli_command commands[] = {
    {"show errors", "show errors", show_errors},
    {"clear errors", "clear errors", clear_errors},
    {"show run", "show run", show_run},
    {"clear run", "clear run", clear_run},
};

}  // namespace

}  // namespace fwd
