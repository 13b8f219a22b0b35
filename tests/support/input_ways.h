// The input node's two ways held to each other. A frame as the device layer hands it over is classified
// from the same buffer by the general way and by the plain way in each of its shapes, which must come to the
// same buffer, its fields, metadata and bytes alike, and the same next node; or decline it and leave the
// buffer as it was.
//
//     plain_frames plain;  // one for a run of frames, as the node keeps it for a frame
//     EXPECT_TRUE(classify_both_ways(plain, {sw_if_index(port0), arriving(port0, packet)}));
#pragma once

#include "support/frames.h"
#include "vek/plain/input.h"

namespace fwd {

class cp_interface;

// What the input node is given.
struct arriving_frame {
    u32 sw_if_index;
    frame_bytes bytes;
    u8 l2_len = sizeof(ether_hdr);
    i16 current_data = 0;        // the Layer 2 header, if the device layer has stepped over it
    u16 in_further_buffers = 0;  // of a chain, beyond these bytes
};

// Whether the plain way took the frame. Where the two differ the test fails, and says where.
bool classify_both_ways(plain_frames& plain, const arriving_frame& frame);

// Whether the plain way took four frames at once (plain_frames::take_four_ipv4). If it did, each must come to
// what the general way does and the plain way does of it by itself; if not, all four are left as they were.
bool classify_four_both_ways(plain_frames& plain, std::span<const arriving_frame, 4> frames);

u32 sw_if_index_of(const cp_interface& interface);

}  // namespace fwd
