// What the nodes of the packet path have in common.
#pragma once

#include <array>
#include <bit>
#include <type_traits>
#include <utility>

#include "host/node.h"

namespace fwd {

// Calls `step(buffer, index)` for each packet of a frame. Meanwhile the metadata and first bytes of the
// packets that follow are on their way from memory, and once they have come, `ahead(buffer)` asks for
// the entries that the step of such a packet will read. If it answers what it found on the way there,
// the step gets that too, as `step(buffer, index, found)`: no table changes while a frame is forwarded.
// The answers wait in a ring with room for one more than are found ahead, so that a step reads its own
// where it lies.
FWD_INLINE void for_each_buffer(vlib_frame_t frame, auto ahead, auto step) {
    constexpr size_t far = 8, near = 4, ring = 8;
    static_assert(ring > near && std::has_single_bit(ring));
    using found_t = decltype(ahead(vlib_get_buffer(0)));
    constexpr bool finds = !std::is_void_v<found_t>;
    [[maybe_unused]] std::array<std::conditional_t<finds, found_t, bool>, ring> found;
    if constexpr (finds)
        for (size_t i = 0; i < near && i < frame.size(); ++i)
            found[i] = ahead(vlib_get_buffer(frame.data()[i]));

    for (size_t i = 0; i < frame.size(); ++i) {
        if (i + far < frame.size()) {
            const vlib_buffer_t& later = vlib_get_buffer(frame.data()[i + far]);
            __builtin_prefetch(&later, 1);
            __builtin_prefetch(later.data(), 1);
        }
        const u32 index = frame.data()[i];
        if constexpr (finds) {
            if (i + near < frame.size())
                found[(i + near) % ring] = ahead(vlib_get_buffer(frame.data()[i + near]));
            step(vlib_get_buffer(index), index, std::as_const(found[i % ring]));
        } else {
            if (i + near < frame.size()) ahead(vlib_get_buffer(frame.data()[i + near]));
            step(vlib_get_buffer(index), index);
        }
    }
}

FWD_INLINE void for_each_buffer(vlib_frame_t frame, auto step) {
    const auto nothing = [](const vlib_buffer_t&) {};
    for_each_buffer(frame, nothing, step);
}

// The parts of a trace: "pkt_id 0 length 60", and "first 128 bytes" with the bytes, from the packet's
// start or, with `from_data`, from where the frame arrived.
std::string trace_identity(const vlib_buffer_t& buffer);
std::string trace_bytes(const vlib_buffer_t& buffer, size_t count = 128, bool from_data = false);

}  // namespace fwd
