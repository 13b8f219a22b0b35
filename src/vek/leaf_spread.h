// How widely the last frames of a family on a thread spread over their leaves. A frame of a small table
// meets a few leaves many times, and the plain way keeps a way for each (plain_ways); one of a large table
// meets a new leaf nearly every packet, so that the ways are bookkeeping for nothing. It is only ever a
// guess about the next frame: it chooses how a frame is worked, never what becomes of a packet.
#pragma once

#include "base/types.h"

namespace fwd {

class leaf_spread {
public:
    // Whether the frames have lately met a new leaf nearly every packet.
    bool wide() const { return wide_frames_ != 0; }

    // A frame that kept ways found that it met new leaf after new leaf: the next ones keep none. One in
    // `probe_every` keeps them again, to see whether the traffic has changed.
    void met_leaf_after_leaf() { wide_frames_ = probe_every - 1; }
    // A frame that kept ways and found them of use.
    void met_leaves_again() { wide_frames_ = 0; }
    // A frame that kept none.
    void kept_no_ways() {
        if (wide_frames_) --wide_frames_;
    }

    static constexpr u8 probe_every = 16;

private:
    u8 wide_frames_ = 0;  // still to come, of those that keep no ways
};

// This thread's, for the family.
template <class Family>
leaf_spread& leaf_spread_of() {
    static thread_local leaf_spread spread;
    return spread;
}

}  // namespace fwd
