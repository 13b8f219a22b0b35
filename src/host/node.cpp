// The graph as it is declared and wired. dispatch.cpp runs it.
#include "host/node.h"

#include <cstdio>
#include <cstdlib>

#include "host/detail/graph.h"
#include "host/detail/lasting.h"
#include "host/threads.h"

namespace fwd {

namespace {

constexpr u32 MAX_ERRORS = 1 << vlib_node_runtime_t::ERROR_CODE_BITS;
// A buffer's 16-bit error holds the node index above five bits of code, which leaves room for 2048
// nodes of 32 errors. Node 3 with code 2 is 98, and 98 / 32 and 98 % 32 give them back.
constexpr u32 MAX_NODES = (UINT16_MAX + 1) / MAX_ERRORS;

// Counts neighbours with equal errors in one step. Errors 98, 98, 64 add 2 to code 2 of node 3,
// then 1 to code 0 of node 2. The count goes to the node that set the error, not to the one
// running.
void count_errors(vlib_node_runtime_t& node, vlib_frame_t frame) {
    for (size_t start = 0, end = 0; start < frame.size(); start = end) {
        const u16 error = vlib_get_buffer(frame[start]).error;
        while (end < frame.size() && vlib_get_buffer(frame[end]).error == error) end++;
        node.vm().node(error / MAX_ERRORS).count(error % MAX_ERRORS, end - start);
    }
}

void count_and_free(vlib_node_runtime_t& node, vlib_frame_t frame) {
    // The errors are read from the buffers, so this must come before they are freed.
    count_errors(node, frame);
    vlib_buffer_free(frame);
}

std::string trace_error(const vlib_node_runtime_t& node, const vlib_buffer_t& buffer) {
    const node_description& source = node.vm().node(buffer.error / MAX_ERRORS).description;
    return fmt::format("{}: {}", source.name, source.errors[buffer.error % MAX_ERRORS]);
}

struct graph {
    // "error-drop" comes first, so that a buffer's initial error of 0 means something.
    graph() {
        nodes.emplace_back().description = {.name = "error-drop",
                                            .function = count_and_free,
                                            .errors = {"dropped without a reason"},
                                            .trace = trace_error};
        nodes.emplace_back().description = {
            .name = "error-punt", .function = count_errors, .trace = trace_error};
    }
    // A deque, because each thread's runtime node keeps a reference to its description, which must
    // stay put when nodes are added.
    std::deque<node_entry> nodes;
    // Until this is set, nodes are only collected, and the names of their next nodes are not
    // looked up.
    bool wired = false;
};

// For mistakes in a plug-in's code that have no caller to be reported to.
[[noreturn]] void graph_fault(std::string_view text) {
    host_warning("graph", text);
    std::abort();
}

maybe_error resolve(node_entry& node) {
    const node_description& description = node.description;
    // The first test holds when a node has both functions or neither.
    if (!description.function == !description.poll || description.errors.size() > MAX_ERRORS)
        return failure("the node \"{}\" needs one function and at most {} errors", description.name,
                       MAX_ERRORS);
    // Slots are numbered by position in the list. An input node cannot be a target, since it has
    // no function to take a frame.
    for (const std::string& name : description.next) {
        const u32 next = vlib_node_by_name(name);
        if (next == INVALID_INDEX || !graph_nodes()[next].description.function)
            return failure("the node \"{}\" leads to \"{}\", but no plug-in has such an internal node",
                           description.name, name);
        node.next.push_back(next);
    }
    return {};
}

void update_threads(u32 node) {
    for (const vlib_worker_thread_t& thread : vlib_worker_threads()) thread.vm->update_graph(node);
}

u32 add_node(node_description description) {
    graph& all = lasting<graph>();
    const u32 index = all.nodes.size();
    if (index == MAX_NODES) graph_fault("too many nodes");
    // Static objects are constructed in no fixed order across files, so a node may name one that
    // does not exist yet; wire_graph() resolves them all later.
    if (!all.wired) {
        all.nodes.emplace_back().description = std::move(description);
        return index;
    }
    const barrier_guard barrier;
    all.nodes.emplace_back().description = std::move(description);
    // The node is already in the list, so it may lead to itself, but any other node that it names
    // must have been added before it.
    if (const auto error = resolve(all.nodes.back())) graph_fault(*error);
    update_threads(index);
    return index;
}

}  // namespace

void host_warning(std::string_view who, std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    std::fputs(fmt::format("{}: {}\n", who, text).c_str(), stderr);
}

std::deque<node_entry>& graph_nodes() { return lasting<graph>().nodes; }

graph_node::graph_node(node_description description) : index(add_node(std::move(description))) {}

maybe_error wire_graph() {
    for (u32 index = 0; node_entry & node : graph_nodes()) {
        // The lookup returns the first node of a name. If nodes 4 and 9 share one, the check at 9
        // gets 4 and fails.
        if (vlib_node_by_name(node.description.name) != index++)
            return failure("there are two nodes named \"{}\": is a plug-in loaded twice?",
                           node.description.name);
        if (auto error = resolve(node)) return error;
    }
    // A separate pass, so that threads take over the graph only after every name has been
    // resolved.
    for (u32 index = 0; index < graph_nodes().size(); index++) update_threads(index);
    lasting<graph>().wired = true;
    return {};
}

u32 vlib_node_by_name(std::string_view name) {
    for (u32 index = 0; index < graph_nodes().size(); index++)
        if (graph_nodes()[index].description.name == name) return index;
    return INVALID_INDEX;
}

u32 vlib_node_add_next_with_slot(u32 node, u32 next, u32 slot) {
    if (!lasting<graph>().wired || !graph_nodes().at(next).description.function)
        graph_fault("a next slot needs an internal node, and cannot be wired before the init functions");
    const barrier_guard barrier;
    std::vector<u32>& slots = graph_nodes().at(node).next;
    // When no slot leads to `next` yet, the search ends at the size of the list, which is the
    // number of a new slot.
    if (slot == INVALID_INDEX) slot = std::ranges::find(slots, next) - slots.begin();
    // Asking for slot 5 of a node with two slots makes six, of which 2 to 4 lead to "error-drop".
    if (slot >= slots.size()) slots.resize(slot + 1, ERROR_DROP_NODE);
    slots[slot] = next;
    update_threads(node);
    return slot;
}

u32 vlib_node_add_named_next_with_slot(u32 node, std::string_view next, u32 slot) {
    const u32 index = vlib_node_by_name(next);
    if (index == INVALID_INDEX) graph_fault(fmt::format("there is no node named \"{}\"", next));
    return vlib_node_add_next_with_slot(node, index, slot);
}

u64 vlib_error_count(std::string_view node, std::string_view error) {
    const u32 index = vlib_node_by_name(node);
    if (index == INVALID_INDEX) graph_fault(fmt::format("there is no node named \"{}\"", node));
    const node_description& description = graph_nodes()[index].description;
    const size_t code = std::ranges::find(description.errors, error) - description.errors.begin();
    const size_t reason = std::ranges::find(description.reasons, error) - description.reasons.begin();
    // Text found in neither list ends the process, so a misspelt name cannot pass for a count of
    // 0.
    if (code == description.errors.size() && reason == description.reasons.size())
        graph_fault(fmt::format("\"{}\" has no error \"{}\"", node, error));
    u64 total = 0;
    for (const vlib_worker_thread_t& thread : vlib_worker_threads()) {
        const vlib_node_runtime_t& runtime = thread.vm->node(index);
        // An error goes before a reason with the same text.
        total +=
            code < description.errors.size() ? runtime.error_counters[code] : runtime.reason_counters[reason];
    }
    return total;
}

}  // namespace fwd
