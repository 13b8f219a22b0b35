#include "npu/transmit.h"

namespace fwd {

namespace {

// Appends the payload from the source's chain, buffer by buffer.
bool append_payload(vlib_buffer_t& copy, const vlib_buffer_t& source, const transmit_st& frame,
                    size_t offset) {
    const u8* const end = source.current() + source.current_length;
    if (frame.payload < source.room || frame.payload > end) return false;

    size_t wanted = frame.payload_len;
    bytes_view piece{frame.payload, end};
    for (const vlib_buffer_t* next = source.next();; next = next->next()) {
        const size_t passed = std::min(piece.size(), offset);
        offset -= passed;
        piece = piece.subspan(passed, std::min(piece.size() - passed, wanted));
        if (!vlib_buffer_append(copy, piece)) return false;
        wanted -= piece.size();
        if (!wanted || !next) return true;
        piece = next->bytes();
    }
}

vlib_buffer_t* make_copy(const vlib_buffer_t& source, const transmit_st& frame, u32 payload_offset) {
    vlib_buffer_t* const copy = vlib_buffer_alloc();
    if (!copy) return nullptr;

    // The payload keeps its place in the buffer, so that the copy has the headroom that the packet has.
    copy->current_data =
        std::clamp<ptrdiff_t>(frame.payload - source.data(), -BUFFER_HEADROOM, BUFFER_DATA_SIZE);
    transmit_st in_copy = frame;
    in_copy.payload = copy->current();
    if (append_payload(*copy, source, frame, payload_offset) && transmit_concat(*copy, in_copy)) return copy;
    vlib_buffer_free(*copy);
    return nullptr;
}

}  // namespace

void detail::move_headers(u8* to, bytes_view first, bytes_view second) {
    // Either block may lie where the other is going.
    u8 saved[BUFFER_HEADROOM + BUFFER_DATA_SIZE];
    move_header(saved, first);
    move_header(to + first.size(), second);
    move_header(to, {saved, first.size()});
}

bool npu_xmit_pkt_keep_gpm(env_t env, const transmit_st& frame, vek_disp_e disposition, u32 payload_offset) {
    vlib_buffer_t* const copy =
        env->new_buffer_count < max_copies ? make_copy(*env->vlib_buffer, frame, payload_offset) : nullptr;
    if (!copy) {
        count_drop(env, counter::packet_memory_allocation_failure);
        return false;
    }
    vlib_buffer_copy_metadata(*copy, *env->vlib_buffer);
    vek_buffer(*copy).disposition = disposition;
    env->new_buffers[env->new_buffer_count++] = vlib_buffer_index(*copy);
    return true;
}

bool npu_xmit_copy_with_header(env_t env, const copied_header& header, u32 header_length, const u8* payload,
                               u32 payload_len, vek_disp_e disposition) {
    const vlib_buffer_t& source = *env->vlib_buffer;
    vlib_buffer_t* const copy = env->new_buffer_count < max_copies ? vlib_buffer_alloc() : nullptr;
    if (!copy) [[unlikely]] {
        count_drop(env, counter::packet_memory_allocation_failure);
        return false;
    }
    // At the payload's own place, as make_copy puts it, and no more of it than the packet's buffer holds.
    const ptrdiff_t at = payload - source.data();
    const u32 in_buffer = std::min<u32>(payload_len, source.current() + source.current_length - payload);
    u8* const place = copy->data() + at;
    std::memcpy(place - header.size(), header.data(), header.size());
    std::memcpy(place, payload, in_buffer);
    copy->current_data = static_cast<i16>(at - header_length);
    copy->current_length = static_cast<u16>(header_length + in_buffer);

    vlib_buffer_copy_metadata(*copy, source);
    vek_buffer(*copy).disposition = disposition;
    env->new_buffers[env->new_buffer_count++] = vlib_buffer_index(*copy);
    return true;
}

}  // namespace fwd
