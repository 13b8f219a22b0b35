// What the graph has done: "show errors", "show run" and their "clear" forms, and the telemetry of the
// errors.
#include "host/cli.h"
#include "host/detail/graph.h"
#include "host/telemetry.h"
#include "host/threads.h"

namespace fwd {

namespace {

u64 run_counted_since = __builtin_ia32_rdtsc();  // the node's clocks count from here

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

struct error_count {
    const std::string& node;
    const std::string& text;
    u64 count;
};

// Every count that is not 0: by node, a node's errors, then the reasons for which its code dropped or
// punted packets.
std::vector<error_count> error_counts() {
    std::vector<error_count> counts;
    for (u32 index = 0; index < graph_nodes().size(); index++) {
        const node_description& node = graph_nodes()[index].description;
        const auto take = [&](std::span<const std::string> texts, const std::vector<u64>& sums) {
            for (size_t n = 0; n < sums.size(); n++)
                if (sums[n]) counts.push_back({node.name, texts[n], sums[n]});
        };
        take(node.errors, totals(index, &vlib_node_runtime_t::error_counters));
        take(node.reasons, totals(index, &vlib_node_runtime_t::reason_counters));
    }
    return counts;
}

maybe_error show_errors(unformat_input_t& in, cli_output& out) {
    out.line("{:>16}  {:<32} {}", "Count", "Node", "Reason");
    for (const auto& [node, text, count] : error_counts()) out.line("{:>16}  {:<32} {}", count, node, text);
    return in.expect_end();
}

const telemetry_endpoint errors_endpoint{
    "/fwdhost/errors",
    "Counts of drops and punts that are not 0, by node and reason, as show errors has them",
    [](telemetry_dict& out, std::string_view) {
        const std::string* node = nullptr;
        telemetry_dict of_node(nullptr);
        for (const auto& [name, text, count] : error_counts()) {
            if (node != &name) of_node = out.dict(*(node = &name));
            of_node.add(text, count);
        }
        return maybe_error{};
    }};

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
    auto error = clear_nodes(in, [](vlib_node_runtime_t& node) {
        for (thread_counter* const counter : {&node.calls, &node.vectors, &node.clocks}) counter->set(0);
    });
    if (!error) run_counted_since = __builtin_ia32_rdtsc();
    return error;
}

const cli_command commands[] = {
    {"show errors", "show errors", show_errors},
    {"clear errors", "clear errors", clear_errors},
    {"show run", "show run", show_run},
    {"clear run", "clear run", clear_run},
};

}  // namespace

double thread_busy_share(u32 thread) {
    vlib_main_t& vm = *vlib_worker_threads()[thread].vm;
    u64 busy = 0;
    for (u32 index = 0; index < graph_nodes().size(); index++) busy += vm.node(index).clocks;
    const u64 elapsed = __builtin_ia32_rdtsc() - run_counted_since;
    return elapsed ? std::min(1.0, double(busy) / double(elapsed)) : 0;
}

}  // namespace fwd
