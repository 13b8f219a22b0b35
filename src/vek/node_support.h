// What the nodes of the packet path have in common.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>
#include <utility>

#include "host/node.h"

namespace fwd {

namespace detail {

// At most FRAME_SIZE buffers.
template <bool Prefetch>
FWD_INLINE void for_each_buffer_of(vlib_frame_t frame, auto ahead, auto step) {
    constexpr size_t far = 8, near = 4, ring = 8;
    static_assert(ring > near && std::has_single_bit(ring));
    using found_t = decltype(ahead(vlib_get_buffer(0)));
    constexpr bool finds = !std::is_void_v<found_t>;
    const size_t size = frame.size();
    const u32* const indexes = frame.data();
    // With `far` more behind the frame's own that ask again for its last, not yet stepped: the look-ahead
    // needs no test.
    std::array<vlib_buffer_t*, FRAME_SIZE + far> buffers;
    vlib_get_buffers(frame, buffers.data());
    if (Prefetch && size) std::fill_n(buffers.begin() + size, far, buffers[size - 1]);

    [[maybe_unused]] std::array<std::conditional_t<finds, found_t, bool>, ring> found;
    if constexpr (finds)
        for (size_t i = 0; i < near && i < size; ++i) found[i] = ahead(*buffers[i]);

    for (size_t i = 0; i < size; ++i) {
        if (Prefetch) {
            const vlib_buffer_t* const later = buffers[i + far];
            __builtin_prefetch(later, 1);
            __builtin_prefetch(later->data(), 1);
        }
        if constexpr (finds) {
            if (i + near < size) found[(i + near) % ring] = ahead(*buffers[i + near]);
            step(*buffers[i], indexes[i], std::as_const(found[i % ring]));
        } else {
            if (i + near < size) ahead(*buffers[i + near]);
            step(*buffers[i], indexes[i]);
        }
    }
}

}  // namespace detail

// Calls `step(buffer, index)` for each packet of a frame. Meanwhile the metadata and first bytes of the
// packets that follow are on their way from memory, and once they have come, `ahead(buffer)` asks for
// the entries that the step of such a packet will read. If it answers what it found on the way there,
// the step gets that too, as `step(buffer, index, found)`: what it found holds for the frame
// (base/frame_memo.h).
// The answers wait in a ring with room for one more than are found ahead, so that a step reads its own
// where it lies. The frame's buffers are found from their indexes all at once, before the first step.
FWD_INLINE void for_each_buffer(vlib_frame_t frame, auto ahead, auto step) {
    // The graph sends at most FRAME_SIZE; a longer run, from elsewhere, goes in pieces.
    for (size_t at = 0; at < frame.size(); at += FRAME_SIZE)
        detail::for_each_buffer_of<true>(frame.subspan(at, std::min<size_t>(FRAME_SIZE, frame.size() - at)),
                                         ahead, step);
}

FWD_INLINE void for_each_buffer(vlib_frame_t frame, auto step) {
    const auto nothing = [](const vlib_buffer_t&) {};
    for_each_buffer(frame, nothing, step);
}

// The same without asking ahead, for a node whose buffers the node before it on the thread has just had.
FWD_INLINE void for_each_warm_buffer(vlib_frame_t frame, auto step) {
    const auto nothing = [](const vlib_buffer_t&) {};
    for (size_t at = 0; at < frame.size(); at += FRAME_SIZE)
        detail::for_each_buffer_of<false>(frame.subspan(at, std::min<size_t>(FRAME_SIZE, frame.size() - at)),
                                          nothing, step);
}

// The parts of a trace: "pkt_id 0 length 60", and "first 128 bytes" with the bytes, from the packet's
// start or, with `from_data`, from where the frame arrived.
std::string trace_identity(const vlib_buffer_t& buffer);
std::string trace_bytes(const vlib_buffer_t& buffer, size_t count = 128, bool from_data = false);

}  // namespace fwd
