// "vek-recycle-tx" queues a copy for the worker that its hint names; "vek-recycle-rx" polls that worker's
// queues and feeds "vek-egress".
#include "vek/recycle/recycle.h"

#include "dplane/passes/recycled.h"
#include "npu/thread_layout.h"
#include "vek/node_support.h"
#include "vek/recycle/queues.h"

namespace fwd {

namespace {

enum recycle_error_e : u32 { RECEIVED, QUEUE_FULL };
enum recycle_rx_next_e : u32 { NEXT_EGRESS };  // a recycled packet takes up its egress again

// Each buffer ends either on a queue or in the drop. Once enqueue_remote has succeeded the other
// worker may already be handling the buffer, so all writes to its metadata come before that call.
void recycle_tx_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    recycle_worker_st& own = recycle_worker(node.vm().thread_index);
    for (const u32 index : frame) {
        vek_vnet_buffer_st& metadata = vek_buffer(vlib_get_buffer(index));
        metadata.plu_flags = 0;  // routes may change while the copy waits

        const recycle_hint_st hint = metadata.recycle;
        // A priority of 7 becomes 3, the last queue; unclamped it would index past the four.
        const u32 priority = std::min<u32>(hint.priority, recycle_priorities - 1);
        // A local hint goes to the running thread's own queue, whatever worker it names. The
        // weight is copied into the element here, so the later dequeue reads no metadata.
        const bool queued = hint.is_local
                                ? own.enqueue_local(priority, {index, hint.weight})
                                : recycle_worker(hint.worker).enqueue_remote(priority, {index, hint.weight});
        // A refused buffer still belongs to this node, which must drop it or it would leak.
        if (!queued) node.drop(index, QUEUE_FULL);
    }
    node.count(RECEIVED, frame.size());
}

u32 recycle_rx_node_fn(vlib_node_runtime_t& node) {
    // A thread that is not a worker switches its polling off the first time it gets here.
    if (!config.workers().contains(node.vm().thread_index)) node.set_polling(false);
    recycle_worker_st& own = recycle_worker(node.vm().thread_index);
    // Most of the cost of an idle poll is saved here, as empty() reads two counts and no queue.
    if (own.empty()) return 0;

    u32 buffers[FRAME_SIZE];
    // Bounded both by FRAME_SIZE and by the weight limit of dequeue, so heavy copies come in
    // smaller frames and the rest wait for later polls.
    const vlib_frame_t frame(buffers, own.dequeue(buffers));
    for (const u32 index : frame)
        if (const vlib_buffer_t& buffer = vlib_get_buffer(index); buffer.traced()) node.trace(buffer);
    node.enqueue(NEXT_EGRESS, frame);
    node.count(RECEIVED, frame.size());
    return frame.size();
}

std::string format_recycle_trace(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    const recycle_hint_st hint = vek_buffer(buffer).recycle;
    const u32 feature = recycle_hdr_st::at(buffer.current())[recycle_hdr_st::feature_id];
    std::string text = fmt::format(
        "vek-recycle: {}\nRecycle feature id {}\npriority {}  is_local {:d}  weight {}  worker {}  next_node "
        "{}\n",
        trace_identity(buffer), feature, hint.priority, hint.is_local, hint.weight, hint.worker,
        hint.next_node);
    // Only this feature has a second header, directly behind the recycle header, so the bytes
    // there are read as one only after the test.
    if (feature == RF_REPNODE) {
        const auto& replication = rep_recycle_hdr_st::at(buffer.current() + sizeof(recycle_hdr_st));
        text +=
            fmt::format("Replication header feature id {}\n", replication[rep_recycle_hdr_st::feature_id]);
    }
    return text + trace_bytes(buffer);
}

// It names no next nodes, since its packets leave by the queues and not along the graph.
const graph_node vek_recycle_tx{{.name = "vek-recycle-tx",
                                 .function = recycle_tx_node_fn,
                                 .errors = node_rows<recycle_error_e>({
                                     {RECEIVED, "packets received"},
                                     {QUEUE_FULL, "recycle-tx queue full drop"},
                                 }),
                                 .trace = format_recycle_trace}};

// Registered with a poll function, as its packets come from the queues and no node sends it
// frames. It never fills a queue, so it has no row for QUEUE_FULL.
const graph_node vek_recycle_rx{{.name = "vek-recycle-rx",
                                 .poll = recycle_rx_node_fn,
                                 .next = node_rows<recycle_rx_next_e>({{NEXT_EGRESS, "vek-egress"}}),
                                 .errors = node_rows<recycle_error_e>({{RECEIVED, "packets received"}}),
                                 .trace = format_recycle_trace}};

}  // namespace

void recycle_rx(env_t env) {
    const recycle_hdr_st header = recycle_hdr_st::at(env->pkt_start);
    // Tested before any other field: a header with a nonzero version is dropped without its
    // feature being looked at.
    if (header[recycle_hdr_st::issu_version]) {
        drop_packet(env, counter::issu_version_mismatch);
        return;
    }
    // Set before the replication code runs on the packet.
    env->flags.pkt_recycled = true;
    if (header[recycle_hdr_st::feature_id] != RF_REPNODE) {
        drop_packet(env, counter::recycle_packet_has_unhandled_feature_id);
        return;
    }
    // Replication is the one feature handled; any other id was dropped and counted above.
    process_recycle_replication_node(env);
    // The copies carry on from here and the recycled packet has done its work, so it ends without
    // being counted as a loss.
    drop_packet_no_counter_mcast(env);
}

}  // namespace fwd
