// One thread's run of the graph. Every node has at most one open frame, which all who send to it fill.
// Frames are dispatched in the order in which they were opened, until none is left.
#include <utility>

#include "base/frame_memo.h"
#include "host/detail/graph.h"

namespace fwd {

namespace {

constexpr u32 LOOPS_PER_WINDOW = 128;

// The statistics want real clocks, even when a test holds the clock of base/clock.h.
u64 time_stamp() { return __builtin_ia32_rdtsc(); }

}  // namespace

struct alignas(cache_line_bytes) vlib_main_t::frame_storage {
    std::array<u32, FRAME_SIZE> buffers;
};

vlib_node_runtime_t::vlib_node_runtime_t(vlib_main_t& thread, u32 node_index, const node_description& node)
    : vm_(thread),
      description(node),
      index(node_index),
      runtime_data(node.runtime_data),
      error_counters(node.errors.size()),
      reason_counters(node.reasons.size()),
      trace_budget_(graph_nodes()[node_index].trace_budget) {}

void vlib_node_runtime_t::open_frame() {
    if (vm_.spare_frames_.empty())
        vm_.spare_frames_.push_back(std::make_unique<vlib_main_t::frame_storage>());
    cursor_ = vm_.spare_frames_.back()->buffers.data();
    limit_ = cursor_ + FRAME_SIZE;
    vm_.pending_.push_back({this, std::move(vm_.spare_frames_.back())});
    vm_.spare_frames_.pop_back();
}

void vlib_node_runtime_t::accept(std::span<const u32> buffers) {
    while (!buffers.empty()) {
        if (cursor_ == limit_) open_frame();
        const size_t count = std::min<size_t>(buffers.size(), limit_ - cursor_);
        cursor_ = std::copy_n(buffers.data(), count, cursor_);
        buffers = buffers.subspan(count);
    }
}

void vlib_node_runtime_t::drop(u32 buffer, u32 code) {
    vlib_get_buffer(buffer).error = error(code);
    vm_.node(ERROR_DROP_NODE).accept(buffer);
}

void vlib_node_runtime_t::drop(std::span<const u32> buffers, u32 code) {
    for (const u32 buffer : buffers) drop(buffer, code);
}

void vlib_node_runtime_t::set_polling(bool polling) {
    if (polling == (std::ranges::count(vm_.polling_, this) != 0)) return;
    if (polling)
        vm_.polling_.push_back(this);
    else
        std::erase(vm_.polling_, this);
    vm_.polling_changed_ = true;
}

vlib_main_t::vlib_main_t(u32 index) : thread_index(index) {}
vlib_main_t::~vlib_main_t() = default;

void vlib_main_t::update_graph(u32 node_index) {
    const std::deque<node_entry>& entries = graph_nodes();
    for (u32 index = nodes_.size(); index < entries.size(); index++) {
        const node_description& description = entries[index].description;
        nodes_.push_back(std::make_unique<vlib_node_runtime_t>(*this, index, description));
        nodes_.back()->set_polling(description.poll && description.polling);
    }
    std::vector<vlib_node_runtime_t*>& slots = node(node_index).next_;
    slots.clear();
    for (const u32 next : entries[node_index].next) slots.push_back(&node(next));
}

// One reading of the counter ends a node's time and begins the next one's.
void vlib_main_t::account(vlib_node_runtime_t& node, u32 vectors) {
    const u64 now = time_stamp();
    if (vectors) {
        node.calls += 1;
        node.vectors += vectors;
        node.clocks += now - last_stamp_;
        window.node_calls += 1;
        window.vectors += vectors;
    }
    last_stamp_ = now;
}

u32 vlib_main_t::poll(vlib_node_runtime_t& input) {
    const u32 produced = input.description.poll(input);
    account(input, produced);
    return produced;
}

void vlib_main_t::dispatch_pending() {
    const turn_scope turn;  // what a frame leaves for the frames after it holds until the graph runs dry
    // By position, since the list grows as the nodes run. A frame's storage leaves the list as it runs.
    for (size_t position = 0; position < pending_.size(); position++) {
        auto [node, storage] = std::move(pending_[position]);
        vlib_frame_t frame = storage->buffers;
        if (node->limit_ == frame.data() + FRAME_SIZE) {  // it is still open
            frame = frame.first(node->cursor_ - frame.data());
            node->cursor_ = node->limit_ = nullptr;
        }
        if (tracing.load(std::memory_order_relaxed)) [[unlikely]]
            node->trace_frame(frame);
        {
            const frame_scope scope;  // what the node finds for its frame holds for none after it
            node->description.function(*node, frame);
        }
        account(*node, frame.size());
        spare_frames_.push_back(std::move(storage));
    }
    pending_.clear();
    ++graph_drains;
}

bool vlib_main_t::frames_pending_onward() const {
    // Those yet to run are the last ones, which still hold their storage.
    for (auto frame = pending_.rbegin(); frame != pending_.rend() && frame->frame; ++frame)
        if (frame->node->index != ERROR_DROP_NODE && !frame->node->description.transmits) return true;
    return false;
}

bool vlib_main_t::run_graph(void (*callback)(vlib_main_t&)) {
    const u32 calls_before = window.node_calls;
    if (std::exchange(polling_changed_, false)) this_loop_ = polling_;
    last_stamp_ = time_stamp();

    // Each input's packets go all the way while they are still in the cache.
    for (vlib_node_runtime_t* const input : this_loop_) {
        poll(*input);
        dispatch_pending();
    }
    if (callback) callback(*this);
    dispatch_pending();

    const bool moved = window.node_calls != calls_before;
    main_loop_count += 1;
    if (main_loop_count % LOOPS_PER_WINDOW == 0) last_window = std::exchange(window, {});
    return moved;
}

}  // namespace fwd
