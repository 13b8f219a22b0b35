// What became of the frames that a test sent, and the matchers for it.
#pragma once

#include <map>

#include <gmock/gmock.h>

#include "controlplane/control_plane.h"
#include "support/frames.h"
#include "tables/counters.h"

namespace fwd {

struct sent_frame {
    sent_frame(u32 port_index, frame_bytes frame) : port(port_index), bytes(padded(std::move(frame))) {}
    sent_frame(const cp_interface& out, frame_bytes frame) : sent_frame(out.port->index, std::move(frame)) {}

    u32 port;
    frame_bytes bytes;

    bool operator==(const sent_frame&) const = default;
};

struct outcome {
    std::vector<sent_frame> sent;                            // for each port, in the order in which they left
    std::vector<std::pair<u32, frame_bytes>> sent_metadata;  // by port: what each buffer's metadata said
    std::vector<cp_punt> punts;
    std::map<counter, u64> counted;  // the static counters that rose, and by how much
    std::map<counter, u64> reasons;  // those that rose under a node, for "show errors" and traces

    std::vector<frame_bytes> sent_on(const cp_interface& out) const;
};

void PrintTo(const sent_frame& frame, std::ostream* out);
void PrintTo(const cp_punt& punt, std::ostream* out);
void PrintTo(const outcome& result, std::ostream* out);
void PrintTo(counter which, std::ostream* out);

// Exactly this frame, or these in any order, left; and nothing was punted.
testing::Matcher<const outcome&> Sent(const cp_interface& out, const frame_bytes& frame);
testing::Matcher<const outcome&> Sent(const std::vector<sent_frame>& frames);

// Nothing left, and there was one punt for that reason (of exactly these bytes).
testing::Matcher<const outcome&> Punted(hvx_punt_reason reason);
testing::Matcher<const outcome&> Punted(hvx_punt_reason reason, const frame_bytes& packet);

// Nothing left and nothing was punted (and that counter rose by one, and under a node).
testing::Matcher<const outcome&> Vanished();
testing::Matcher<const outcome&> Dropped(counter why);

// To be combined with the others by AllOf.
testing::Matcher<const outcome&> Counted(counter which, u64 times = 1);

}  // namespace fwd
