// The packet graph. A node is a function over a frame of buffer indexes that sends each buffer on
// to one of its next slots. It is declared in the file that owns it:
//
//   void classify(vlib_node_runtime_t& node, vlib_frame_t frame) {
//       for (const u32 index : frame) node.enqueue(choose(vlib_get_buffer(index)), index);
//       node.count(RECEIVED, frame.size());
//   }
//   const graph_node classify_node{{
//       .name = "classify",
//       .function = classify,
//       .next = {"error-drop", "rewrite"},
//       .errors = {"packets received"},
//   }};
//
// A node may emit more or fewer buffers than it got, and the graph may have cycles. Buffers that
// take the same path keep their order. "error-drop" counts a buffer under its `error` and frees it;
// "error-punt" counts it and leaves it to whoever holds it. Both read the buffer later in the loop:
// for one that another thread may free by then, call count() and send it nowhere.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/buffer.h"
#include "host/counter.h"

namespace fwd {

struct vlib_main_t;
class vlib_node_runtime_t;

constexpr u32 FRAME_SIZE = 256;
using vlib_frame_t = std::span<const u32>;  // 1 to FRAME_SIZE buffer indexes

// A row of a node's list: an error code and its text, or a next slot and the node that it leads to.
template <class Code>
struct node_row {
    Code code;
    const char* text;
};

// The texts of a node's list, by code or by slot.
template <size_t N>
struct node_list {
    std::array<const char*, N> texts;
    operator std::vector<std::string>() const { return {texts.begin(), texts.end()}; }
};

// A node's list from its rows, which must give the codes from 0 in order, each once: so a code can never
// stand for another's text. A row out of place fails to compile.
template <class Code, size_t N>
consteval node_list<N> node_rows(const node_row<Code> (&rows)[N]) {
    node_list<N> list{};
    for (size_t place = 0; place < N; ++place) {
        if (static_cast<size_t>(rows[place].code) != place)
            throw "a node's rows must give its codes in order";
        list.texts[place] = rows[place].text;
    }
    return list;
}

struct node_description {
    std::string name;
    // An internal node has `function`, which is called for every frame sent to it.
    void (*function)(vlib_node_runtime_t&, vlib_frame_t) = nullptr;
    // An input node has `poll`, which is called once a loop on every thread where the node is
    // polling, and returns how many packets it produced.
    u32 (*poll)(vlib_node_runtime_t&) = nullptr;
    bool polling = true;                   // the state that an input node starts in
    std::vector<std::string> next = {};    // by slot
    std::vector<std::string> errors = {};  // by code; at most 32
    // Why the node's own code dropped or punted packets, in a plug-in's numbering, counted beside the
    // errors by count_reason(). An empty text is a number that is not used. The texts outlive the graph.
    std::span<const std::string> reasons = {};
    std::span<const u8> punt_reasons = {};  // by reason: 1 where the packet was punted, not dropped
    // What a packet's trace shows for this node. The host calls it for each traced buffer before
    // `function` runs, so that no node tests for tracing.
    std::string (*trace)(const vlib_node_runtime_t&, const vlib_buffer_t&) = nullptr;
    bool traces_itself = false;  // for a node that has something to say only afterwards
    bool transmits = false;      // a port's output node: what it takes leaves the graph
    u32 runtime_data = 0;        // tells apart nodes that share a function
};

// Adds a node to the graph for good: from a static object, or later on the main thread.
struct graph_node {
    explicit graph_node(node_description description);
    const u32 index;
};

// A node as one thread sees it. Only that thread uses it, or the main thread under the barrier.
class alignas(64) vlib_node_runtime_t {
public:
    vlib_node_runtime_t(vlib_main_t& thread, u32 node_index, const node_description& node);

    // Sends one buffer, or any number, to a next slot. A slot that was never filled is an error.
    FWD_INLINE void enqueue(u32 slot, u32 buffer) { next_[slot]->accept(buffer); }
    // The node of a next slot, which accept() then sends to as enqueue() does; for a node that sends many
    // buffers to one slot.
    FWD_INLINE vlib_node_runtime_t& next(u32 slot) { return *next_[slot]; }
    void enqueue(u32 slot, std::span<const u32> buffers) { next_[slot]->accept(buffers); }

    // Sends buffers to "error-drop", to be counted under one of this node's errors.
    void drop(u32 buffer, u32 code);
    void drop(std::span<const u32> buffers, u32 code);

    // The value for a buffer's `error` field that stands for one of this node's errors.
    u16 error(u32 code) const { return static_cast<u16>(index << ERROR_CODE_BITS | code); }
    void count(u32 code, u64 amount = 1) { error_counters[code] += amount; }
    // Counts the buffer in hand under one of the node's reasons; the buffer's trace, if it has one,
    // ends with it. A number beyond the reasons is not counted.
    void count_reason(u32 reason, const vlib_buffer_t& buffer);

    // Queues buffers for this very node; it runs later in the same loop.
    FWD_INLINE void accept(u32 buffer) {
        if (cursor_ == limit_) [[unlikely]]
            open_frame();
        *cursor_++ = buffer;
    }
    void accept(std::span<const u32> buffers);

    // For input nodes: offers new packets to "trace add".
    void trace_new(std::span<const u32> buffers) {
        if (trace_budget_.load(std::memory_order_relaxed)) [[unlikely]]
            start_traces(buffers);
    }
    // Adds one more entry to the trace of a buffer that is traced().
    void trace(const vlib_buffer_t& buffer);
    // The same for a node that traces itself.
    void trace(const vlib_buffer_t& buffer, const std::string& shown);

    void set_polling(bool polling);

    static constexpr u32 ERROR_CODE_BITS = 5;

    // The node's thread; as const as the node, so that what only reads a node cannot run its thread.
    FWD_INLINE vlib_main_t& vm() { return vm_; }
    FWD_INLINE const vlib_main_t& vm() const { return vm_; }

private:
    friend struct vlib_main_t;
    void open_frame();
    void start_traces(std::span<const u32> buffers);
    void trace_frame(vlib_frame_t frame);

    u32* cursor_ = nullptr;  // the unused part of the frame being filled for this node
    u32* limit_ = nullptr;
    std::vector<vlib_node_runtime_t*> next_;
    vlib_main_t& vm_;

public:
    const node_description& description;
    const u32 index;
    const u32 runtime_data;
    std::vector<thread_counter> error_counters;
    std::vector<thread_counter> reason_counters;  // by reason
    thread_counter calls, vectors, clocks;        // of the calls that had packets

private:
    std::atomic<u32>& trace_budget_;  // shared by all threads
};

// Sends on the buffers of a frame by runs: buffers that stand together in the frame and go to one slot
// are queued in one copy once the run ends, rather than one by one. Every buffer that a node sends to a
// slot must then go through here, in the frame's order, so that the slot keeps that order; a buffer that
// is sent elsewhere (a drop, a punt queue) only ends the run that it interrupts. The last run goes when
// this ends, before the node returns.
class vlib_frame_runs {
public:
    vlib_frame_runs(vlib_node_runtime_t& node, vlib_frame_t frame) : node_(node), frame_(frame) {}
    vlib_frame_runs(const vlib_frame_runs&) = delete;
    ~vlib_frame_runs() { send_run(); }

    // The buffer at `position` of the frame goes to `slot`.
    FWD_INLINE void send(size_t position, u32 slot) { send(position, position + 1, slot); }
    // Those from `begin` up to `end`, as if one by one.
    FWD_INLINE void send(size_t begin, size_t end, u32 slot) {
        if (begin == end) return;
        if (slot != slot_ || begin != end_) [[unlikely]] {
            send_run();
            start_ = begin;
            slot_ = slot;
        }
        end_ = end;
    }

private:
    // In line, so that the run's bounds can stay in registers through the node's loop.
    FWD_INLINE void send_run() {
        if (end_ != start_) node_.enqueue(slot_, frame_.subspan(start_, end_ - start_));
    }

    vlib_node_runtime_t& node_;
    const vlib_frame_t frame_;
    size_t start_ = 0, end_ = 0;
    u32 slot_ = INVALID_INDEX;
};

// A thread's graph and main loop.
struct alignas(64) vlib_main_t {
    explicit vlib_main_t(u32 index);
    ~vlib_main_t();

    const u32 thread_index;
    thread_counter main_loop_count;
    // How often the graph has run dry: whatever a node was given before it, it has sent on.
    u64 graph_drains = 0;
    // Whether a frame yet to run, after the one running now, is for a node that may send packets on
    // through the graph: any but a port's output node and "error-drop". If none is, every packet that a
    // node sent on earlier in this run of the graph has left, or waits at a port behind the ones before it.
    bool frames_pending_onward() const;

    // Work done in the current run of 128 loops, and in the one before. A call counts only if it
    // had packets.
    struct loop_window {
        u32 vectors = 0;
        u32 node_calls = 0;
    } window, last_window;

    thread_counter aggregate_rx_packets;  // taken from devices by this thread

    vlib_node_runtime_t& node(u32 index) { return *nodes_[index]; }
    vlib_node_runtime_t& node(const graph_node& node) { return *nodes_[node.index]; }
    const vlib_node_runtime_t& node(u32 index) const { return *nodes_[index]; }
    const vlib_node_runtime_t& node(const graph_node& node) const { return *nodes_[node.index]; }

    // Calls an input node once, whether or not it is polling. For a thread role's callback.
    u32 poll(const graph_node& input) { return poll(node(input)); }

    // The host's own.
    bool run_graph(void (*callback)(vlib_main_t&));  // one loop; says whether any packet moved
    void update_graph(u32 node_index);               // takes over new nodes, and this one's slots
    bool has_polling_nodes() const { return !polling_.empty(); }

private:
    friend class vlib_node_runtime_t;
    struct frame_storage;
    struct pending_frame {
        vlib_node_runtime_t* node;
        std::unique_ptr<frame_storage> frame;
    };

    u32 poll(vlib_node_runtime_t& input);
    void dispatch_pending();
    void account(vlib_node_runtime_t& node, u32 vectors);

    std::vector<std::unique_ptr<vlib_node_runtime_t>> nodes_;
    std::vector<vlib_node_runtime_t*> polling_, this_loop_;
    bool polling_changed_ = false;
    std::vector<pending_frame> pending_;
    std::vector<std::unique_ptr<frame_storage>> spare_frames_;
    u64 last_stamp_ = 0;
};

// Whether any buffer may be traced: lets a node that held buffers back skip looking at each.
bool vlib_tracing();

// INVALID_INDEX when there is no such node.
u32 vlib_node_by_name(std::string_view name);

// Wires a next slot on every thread and returns it. Without a slot, the one that already leads to
// `next` or else a new one. Slots skipped over lead to "error-drop". Main thread only, from the
// init functions on; takes the barrier.
u32 vlib_node_add_next_with_slot(u32 node, u32 next, u32 slot = INVALID_INDEX);
u32 vlib_node_add_named_next_with_slot(u32 node, std::string_view next, u32 slot = INVALID_INDEX);

// The sum over all threads of a node's error counter, or else of its reason, named by its text.
u64 vlib_error_count(std::string_view node, std::string_view error);

// A counter of a node that is not 0, summed over all threads: one of its errors, or one of the reasons
// for which its code dropped or punted packets. A packet counted under a reason is counted under an error
// too (its node's drop, or the punt of the node that sent it on), so the reasons add no packets.
struct vlib_error_row {
    std::string_view node, text;
    u64 count;
    bool reason;
    bool punt = false;  // a reason for which packets were punted
};
// Node by node, each node's errors and then its reasons. The texts outlive the graph.
std::vector<vlib_error_row> vlib_error_rows();

}  // namespace fwd
