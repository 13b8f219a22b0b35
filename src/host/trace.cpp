// The packet trace. Few packets are traced, so each entry is made into text on the spot, and a
// packet has one trace however many threads it visits.
#include <mutex>

#include "host/cli.h"
#include "host/detail/graph.h"
#include "host/detail/lasting.h"
#include "host/threads.h"

namespace fwd {

// Keeps a store of text entries for selected packets and prints it on request. "trace add" gives a
// node a budget, start_traces spends it by opening a record per buffer, and later nodes append to
// that record through the index kept in the buffer. The store is shared by the threads: its mutex
// covers finding, adding and printing, while the commands that change budgets or empty it stop the
// other threads at the barrier. Copies get records of their own, outside any budget.
std::atomic<bool> tracing;

namespace {

// Replication and cycles must not let a trace eat the memory.
constexpr u32 MAX_TRACES = 10'000;
constexpr size_t MAX_TRACE_BYTES = 64 << 10;

// What the nodes saw of one packet, and the last reason that one of them counted it under, which its
// trace ends with.
struct traced_packet {
    std::string entries;
    std::string reason;
};

struct trace_store {
    std::mutex lock;
    std::vector<traced_packet> packets;
    u32 first_index = 0;  // buffers with a lower one were traced before the last "clear trace"

    // The subtraction is unsigned, so one comparison rejects both ends: with first_index 5, a
    // stale trace_index of 3 gives 4294967294, which is beyond any size. The pointer is good only
    // under the lock, since a push_back may move the packets.
    traced_packet* find(const vlib_buffer_t& buffer) {
        const u32 position = buffer.trace_index - first_index;
        return position < packets.size() ? &packets[position] : nullptr;
    }

    // The caller holds the lock. When the store is full the buffer is left untouched, so it does
    // not pass for traced.
    bool begin(vlib_buffer_t& buffer, std::string text) {
        if (packets.size() == MAX_TRACES) return false;
        buffer.flags |= BUFFER_TRACED;
        buffer.trace_index = first_index + packets.size();
        packets.push_back({std::move(text), {}});
        return true;
    }
};

// Indents at the first character of a line, not after a newline, so "a\nb" becomes "  a\n  b\n"
// and empty text stays empty.
std::string indented(std::string_view text) {
    std::string lines;
    for (const char c : text) {
        if (lines.empty() || lines.back() == '\n') lines += "  ";
        lines += c;
    }
    if (!lines.empty() && lines.back() != '\n') lines += '\n';
    return lines;
}

const cli_command trace_add{"trace add", "trace add <node> <count>", [](auto& in, auto&) -> maybe_error {
                                std::string name;
                                u32 count = 0;
                                if (!in.match(name, count) || !in.at_end()) return in.unknown();
                                const u32 node = vlib_node_by_name(name);
                                if (node == INVALID_INDEX)
                                    return failure("there is no node named \"{}\"; try dpdk-input", name);
                                if (count > MAX_TRACES)
                                    return failure("at most {} packets can be traced", MAX_TRACES);
                                const barrier_guard barrier;
                                tracing = true;
                                // Budgets add up over repeated commands; the limit above is for
                                // one command, and begin() enforces the one on the whole store.
                                graph_nodes()[node].trace_budget += count;
                                return {};
                            }};

const cli_command show_trace{"show trace", "show trace", [](auto& in, auto& out) -> maybe_error {
                                 trace_store& store = lasting<trace_store>();
                                 const std::lock_guard lock(store.lock);
                                 if (store.packets.empty()) out.line("No packets in the trace");
                                 for (u32 number = 1; const traced_packet& packet : store.packets)
                                     out.print("Packet {}\n{}{}\n", number++, packet.entries, packet.reason);
                                 return in.expect_end();
                             }};

const cli_command clear_trace{"clear trace", "clear trace", [](auto& in, auto&) -> maybe_error {
                                  if (!in.at_end()) return in.unknown();
                                  const barrier_guard barrier;
                                  trace_store& store = lasting<trace_store>();
                                  tracing = false;
                                  for (node_entry& node : graph_nodes()) node.trace_budget = 0;
                                  // Must come before the clear, which loses the size. After three
                                  // packets first_index goes from 0 to 3, so a buffer still in
                                  // flight with index 2 finds nothing instead of a newer packet's
                                  // record.
                                  store.first_index += store.packets.size();
                                  store.packets.clear();
                                  return {};
                              }};

}  // namespace

void vlib_node_runtime_t::trace(const vlib_buffer_t& buffer) {
    trace(buffer, description.trace ? description.trace(*this, buffer) : "");
}

void vlib_node_runtime_t::trace(const vlib_buffer_t& buffer, const std::string& shown) {
    // Formatted before the lock is taken, to keep other threads waiting less.
    const std::string entry = fmt::format("{} ({})\n{}", description.name,
                                          vlib_worker_threads()[vm_.thread_index].name, indented(shown));
    trace_store& store = lasting<trace_store>();
    const std::lock_guard lock(store.lock);
    // The size is tested before appending, so the last entry goes in whole and may pass the limit.
    if (traced_packet* const packet = store.find(buffer); packet && packet->entries.size() < MAX_TRACE_BYTES)
        packet->entries += entry;
}

void vlib_node_runtime_t::count_reason(u32 reason, const vlib_buffer_t& buffer) {
    if (reason >= reason_counters.size()) return;
    // Counts untraced packets too; only the text below is for traced ones.
    reason_counters[reason] += 1;
    if (!buffer.traced()) return;
    trace_store& store = lasting<trace_store>();
    const std::lock_guard lock(store.lock);
    if (traced_packet* const packet = store.find(buffer))
        packet->reason = fmt::format("Reason: {} ({})\n", description.reasons[reason], description.name);
}

void vlib_node_runtime_t::start_traces(std::span<const u32> buffers) {
    trace_store& store = lasting<trace_store>();
    for (const u32 buffer_index : buffers) {
        vlib_buffer_t& buffer = vlib_get_buffer(buffer_index);
        if (buffer.traced()) continue;
        std::unique_lock lock(store.lock);
        if (trace_budget_ == 0) return;
        // A full store also ends the budget, so the next untraced buffer returns above. With a
        // budget of 2, three new buffers yield two traces.
        trace_budget_ = store.begin(buffer, {}) ? trace_budget_ - 1 : 0;
        // trace() takes the same mutex, which is not recursive; holding it here would deadlock.
        lock.unlock();
        if (buffer.traced() && !description.traces_itself) trace(buffer);
    }
}

void vlib_node_runtime_t::trace_frame(vlib_frame_t frame) {
    for (const u32 buffer_index : frame)
        if (const vlib_buffer_t& buffer = vlib_get_buffer(buffer_index);
            buffer.traced() && !description.traces_itself)
            trace(buffer);
    trace_new(frame);
}

// Relaxed is enough for a plain on/off flag: the records themselves are guarded by the mutex and
// the barrier.
bool vlib_tracing() { return tracing.load(std::memory_order_relaxed); }

void trace_copy(vlib_buffer_t& copy, const vlib_buffer_t& source) {
    trace_store& store = lasting<trace_store>();
    const std::lock_guard lock(store.lock);
    // The number is the one "show trace" prints, counted from 1: index 4 with first_index 3 is
    // packet 2.
    if (store.find(source))
        store.begin(copy, fmt::format("copy of packet {}\n", source.trace_index - store.first_index + 1));
}

}  // namespace fwd
