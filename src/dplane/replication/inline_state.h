// What lets every copy start from the same packet. A copy may change the packet's flags, its start and
// its length, and rewrite its headers as far as the IP checksum; it must leave the payload alone.
#pragma once

#include "npu/env.h"

namespace fwd {

// Lives while the copies of one node are made. A copy may start a replication of its own.
class inline_replication_state_st {
public:
    FWD_INLINE explicit inline_replication_state_st(env_t env)
        : env_(env), nested_(env->flags.inline_rep_in_progress) {
        env->flags.inline_rep_in_progress = true;
        flags_ = env->flags;
        flags2_ = env->flags2;
        pkt_start_ = env->pkt_start;
        curr_pkt_len_ = env->curr_pkt_len;
        network_start_ = env->network_start;
        l2_start_ = env->l2_start;
        l3_raw_hash_ = env->l3_raw_hash;

        // Always as many bytes, which is quicker than asking how many matter; never past the buffer.
        header_place_ = std::min(pkt_start_, env->vlib_buffer->data() + BUFFER_DATA_SIZE - sizeof header_);
        std::memcpy(header_, header_place_, sizeof header_);
    }
    inline_replication_state_st(const inline_replication_state_st&) = delete;
    FWD_INLINE ~inline_replication_state_st() { env_->flags.inline_rep_in_progress = nested_; }

    FWD_INLINE void restore_inline_state() const {
        std::memcpy(header_place_, header_, sizeof header_);
        env_->flags = flags_;
        env_->flags2 = flags2_;
        env_->pkt_start = pkt_start_;
        env_->curr_pkt_len = curr_pkt_len_;
        env_->network_start = network_start_;
        env_->l2_start = l2_start_;
        env_->l3_raw_hash = l3_raw_hash_;
    }

private:
    env_t env_;
    bool nested_;
    common_flags2_st flags2_;
    common_flags_st flags_;
    u8 *pkt_start_, *network_start_, *l2_start_, *header_place_;
    u32 curr_pkt_len_, l3_raw_hash_;
    // The most that is needed: a Layer 2 fabric header (34), a frame's header (38) and IPv4's (20).
    u8 header_[96];
};

}  // namespace fwd
