/*
 * Walks a chain of replication nodes and recycles one copy of the packet for each, behind a header
 * that names the node and carries the kind's state, so that `replicate_recycled_copy` can serve it
 * later.
 */
#include "dplane/replication/engine.h"

namespace fwd {

bool detail::multi_packet_recycle(env_t env, u32 next, rep_feature_id_e kind, bytes_view rep_feature_state) {
    const recycle_queue_e queue = env->flags.critical_priority ? HVX_QUEUE_RPLC_HIGH : HVX_QUEUE_RPLC_LOW;

    std::array<u8, sizeof(rep_recycle_hdr_st) + max_rep_feature_state> data{};
    auto& header = rep_recycle_hdr_st::at(data.data()).set(rep_recycle_hdr_st::feature_id, kind);
    const bytes_view feature_data{data.begin(), std::copy(rep_feature_state.begin(), rep_feature_state.end(),
                                                          data.begin() + sizeof header)};

    for (u32 nodes = 0; next; ++nodes) {
        if (nodes == max_copies) {  // the chain runs in a circle
            drop_packet(env, counter::drop_due_to_invalid_table_content);
            return false;
        }
        const repnode_st* const node = read_repnode(env, next);
        if (!node) return false;

        // `feature_data` views the same bytes as `header`, so the element must be set before each
        // `recycle`; the kind and its state stay as first written.
        header.set(rep_recycle_hdr_st::element, next);
        plat_set_recycle_hint(env, queue, false, (*node)[repnode_st::highwater_mark], 0, 0);
        recycle(env, RF_REPNODE, feature_data, env->pkt_start, env->curr_pkt_len);
        next = (*node)[repnode_st::next];
    }
    return true;
}

}  // namespace fwd
