// Sending. A feature describes the frame as headers in front of a stretch of the packet; nothing else
// prepends to a buffer, so this is the one place where the headroom is checked.
#pragma once

#include "npu/drop.h"

namespace fwd {

struct transmit_st {
    bytes_view encap1;  // the headers may lie anywhere, also in the packet's own buffer
    bytes_view encap2;
    const u8* payload;  // in the packet's first buffer
    u32 payload_len;    // over the chain; whatever lies behind is cut off
};

namespace detail {

// A move of the usual header sizes in two loads and two stores, where a call would cost more.
FWD_INLINE void move_header(u8* to, bytes_view from) {
    const auto overlapping_pair = [&]<class Word>(Word) {
        const size_t last = from.size() - sizeof(Word);
        const auto head = load_le<Word>(from.data()), tail = load_le<Word>(from.data() + last);
        store_le<Word>(to, head);
        store_le<Word>(to + last, tail);
    };
    if (from.size() >= 8 && from.size() < 16)
        overlapping_pair(u64{});
    else if (from.size() >= 16 && from.size() <= 32)
        overlapping_pair(static_cast<unsigned __int128>(0));
    else if (!from.empty())
        std::memmove(to, from.data(), from.size());
}

void move_headers(u8* to, bytes_view first, bytes_view second);

}  // namespace detail

// `headers` bytes fit in the buffer's room in front of `place`.
FWD_INLINE bool room_in_front(const vlib_buffer_t& buffer, const u8* place, size_t headers) {
    return place - buffer.room >= ptrdiff_t(headers);
}

// `headers` bytes fit in front of `payload`, which lies in the buffer's data.
FWD_INLINE bool fits_in_front(const vlib_buffer_t& buffer, const u8* payload, size_t headers) {
    return room_in_front(buffer, payload, headers) && payload <= buffer.current() + buffer.current_length;
}

// Turns `buffer` into the frame described. False, with nothing changed, if the headers do not fit.
[[nodiscard]] FWD_INLINE bool transmit_concat(vlib_buffer_t& buffer, const transmit_st& frame) {
    const size_t headers = frame.encap1.size() + frame.encap2.size();
    const u8* const end = buffer.current() + buffer.current_length;
    const ptrdiff_t payload_at = frame.payload - buffer.room;
    if (!fits_in_front(buffer, frame.payload, headers)) [[unlikely]]
        return false;

    u8* const start = buffer.room + (payload_at - headers);
    const size_t in_buffer = end - start, length = headers + frame.payload_len;
    const bool chained = buffer.chained();
    buffer.current_data = static_cast<i16>(start - buffer.data());
    buffer.current_length = static_cast<u16>(chained ? in_buffer : std::min(in_buffer, length));
    if (frame.encap2.empty())
        detail::move_header(start, frame.encap1);
    else
        detail::move_headers(start, frame.encap1, frame.encap2);
    if (chained) [[unlikely]]
        vlib_buffer_truncate(buffer, length);
    return true;
}

// Sends an unchained buffer as the frame of `length` bytes from `start`, whose headers were built in place
// in front of its payload (where fits_in_front said they fit); `within` where the caller knows that the
// buffer holds all of them, so that nothing behind is cut off.
FWD_INLINE void transmit_in_place(vlib_buffer_t& buffer, u8* start, u32 length, vek_disp_e disposition,
                                  bool within = false) {
    const u8* const end = buffer.current() + buffer.current_length;
    buffer.current_data = static_cast<i16>(start - buffer.data());
    buffer.current_length = static_cast<u16>(within ? length : std::min<size_t>(end - start, length));
    vek_buffer(buffer).disposition = disposition;
}
// The same for the packet in hand.
FWD_INLINE packet_disposed transmit_in_place(env_t env, u8* start, u32 length, vek_disp_e disposition) {
    transmit_in_place(*env->vlib_buffer, start, length, disposition);
    return {};
}

// Sends the frame in new buffers, with the packet's metadata, and leaves the packet as it is. A copy
// that cannot be made is counted, and the answer is false. With an offset, the payload starts that much
// further on, which may be in a later buffer.
bool npu_xmit_pkt_keep_gpm(env_t env, const transmit_st& frame, vek_disp_e disposition,
                           u32 payload_offset = 0);

// A frame's header as a copy takes it whole: it ends the 16 bytes, and what stands in front of it is
// written to the room in front of the frame.
using copied_header = std::array<u8, 16>;

// Sends as a copy, with the packet's metadata, the frame of the last `header_length` bytes of `header` in
// front of the `payload_len` bytes from `payload`, as npu_xmit_pkt_keep_gpm would send it. The packet lies
// in one buffer, `payload` in its bytes with room for all of `header` in front of it. A copy that cannot be
// made is counted, and the answer is false.
bool npu_xmit_copy_with_header(env_t env, const copied_header& header, u32 header_length, const u8* payload,
                               u32 payload_len, vek_disp_e disposition);

// Sends the frame: as a copy if the packet is being kept, else in the packet's own buffer. What the
// disposition needs in the metadata (port and queue, punt priority, recycle hint) is set beforehand.
FWD_INLINE packet_disposed transmit(env_t env, const transmit_st& frame, vek_disp_e disposition) {
    if (env->flags.keep_gpm) [[unlikely]]
        npu_xmit_pkt_keep_gpm(env, transmit_st(frame), disposition);  // so that `frame` can stay in registers
    else if (transmit_concat(*env->vlib_buffer, frame)) [[likely]]
        env->metadata().disposition = disposition;
    else
        drop_packet(env, counter::packet_memory_allocation_failure);
    return {};
}

// Room for `length` bytes of headers directly in front of `place` in the packet's buffer, for a step
// that builds them there. If the headroom is too small, the packet is dropped and the answer is null.
inline u8* prepend(env_t env, u8* place, size_t length) {
    if (room_in_front(*env->vlib_buffer, place, length)) return place - length;
    drop_packet(env, counter::packet_memory_allocation_failure);
    return nullptr;
}

}  // namespace fwd
