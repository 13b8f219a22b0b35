// What the graph has done: "show errors", "show run" and their "clear" forms, and the telemetry of the
// errors.
#include <optional>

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

// A node's errors, then under them the reasons for which its code dropped or punted packets.
maybe_error show_errors(unformat_input_t& in, cli_output& out) {
    if (const auto error = in.expect_end()) return error;
    out.line("{:>16}  {:<32} {}", "Count", "Node", "Reason");
    bool any_reason = false;
    for (const vlib_error_row& row : vlib_error_rows()) {
        out.line("{:>16}  {:<32} {}{}", row.count, row.node, row.reason ? "  " : "", row.text);
        any_reason |= row.reason;
    }
    if (any_reason)
        out.line("Indented, why a node dropped or punted packets: they are in a drop or punt row as well.");
    return {};
}

// A node's counts, and in an object of their own under it, "reasons", why its code dropped or punted
// packets: those packets are in its counts already, so a collector that adds up a node's numbers counts
// each packet once. The same reasons stand apart once more, in "drop_reasons" and "punt_reasons".
maybe_error errors_telemetry(telemetry_dict& out, std::string_view params) {
    const std::vector<vlib_error_row> rows = vlib_error_rows();
    if (!params.empty() && std::ranges::find(rows, params, &vlib_error_row::node) == rows.end())
        return failure("there is no node {} with a count", params);
    const char* node = nullptr;  // the name of the node whose rows these are
    telemetry_dict of_node, reasons, drops, punts;
    for (const vlib_error_row& row : rows) {
        if (!params.empty() && row.node != params) continue;
        if (node != row.node.data()) {
            if (out.full()) break;
            of_node = out.dict(row.node), node = row.node.data();
            reasons = drops = punts = {};
        }
        if (!row.reason) {
            of_node.add(row.text, row.count);
            continue;
        }
        // A dictionary that takes nothing is one not made yet, or one that the answer has no room for.
        const auto in = [&](telemetry_dict& dict, const char* key) -> telemetry_dict& {
            return dict.full() ? (dict = of_node.dict(key)) : dict;
        };
        in(reasons, "reasons").add(row.text, row.count);
        in(row.punt ? punts : drops, row.punt ? "punt_reasons" : "drop_reasons").add(row.text, row.count);
    }
    return {};
}

std::vector<std::string> error_nodes() {
    std::vector<std::string> nodes;
    for (const vlib_error_row& row : vlib_error_rows())
        if (nodes.empty() || nodes.back() != row.node) nodes.emplace_back(row.node);
    return nodes;
}

const telemetry_endpoint errors_endpoint{
    "/fwdhost/errors",
    "Counts of drops and punts that are not 0, by node, and under each node by reason, as show errors has "
    "them. Takes a node's name or none",
    errors_telemetry, error_nodes};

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

}  // namespace

std::vector<vlib_error_row> vlib_error_rows() {
    std::vector<vlib_error_row> rows;
    for (u32 index = 0; index < graph_nodes().size(); index++) {
        const node_description& node = graph_nodes()[index].description;
        const auto add = [&](std::span<const std::string> texts, const std::vector<u64>& counts,
                             bool reason) {
            for (size_t n = 0; n < counts.size(); n++)
                if (counts[n])
                    rows.push_back({node.name, texts[n], counts[n], reason,
                                    reason && n < node.punt_reasons.size() && node.punt_reasons[n]});
        };
        add(node.errors, totals(index, &vlib_node_runtime_t::error_counters), false);
        add(node.reasons, totals(index, &vlib_node_runtime_t::reason_counters), true);
    }
    return rows;
}

namespace {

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
