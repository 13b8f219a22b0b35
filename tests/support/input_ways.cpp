#include "support/input_ways.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "controlplane/interface.h"
#include "host/format.h"

namespace fwd {

namespace {

// The buffer as the last packet left it, but for what the device layer wrote.
std::unique_ptr<vlib_buffer_t> buffer_of(const arriving_frame& frame, u8 left_over) {
    auto buffer = std::make_unique<vlib_buffer_t>();
    std::memset(static_cast<void*>(buffer.get()), left_over, sizeof(vlib_buffer_t));
    const size_t size = std::min<size_t>(frame.bytes.size(), BUFFER_DATA_SIZE);
    std::copy_n(frame.bytes.begin(), size, buffer->data());
    buffer->current_data = frame.current_data;
    buffer->current_length = u16(size - frame.current_data);
    buffer->flags = 0;
    buffer->total_length_not_including_first_buffer = frame.in_further_buffers;
    buffer->l2_len = frame.l2_len;
    buffer->sw_if_index[RX] = frame.sw_if_index;
    return buffer;
}

bytes_view bytes_of(const vlib_buffer_t& buffer, size_t offset, size_t size) {
    return {reinterpret_cast<const u8*>(&buffer) + offset, size};
}

// Whether the plain way took the frame by the loop of one shape, having come to what the general way does.
template <l2_shape Shape>
bool classified_alike(plain_frames& plain, const arriving_frame& frame) {
    bool taken = false;
    // Twice, so that a field that one way leaves alone cannot hold by chance what the other writes.
    for (const u8 left_over : {0xa5, 0x5a}) {
        const std::unique_ptr<vlib_buffer_t> general = buffer_of(frame, left_over),
                                             plain_buffer = buffer_of(frame, left_over);
        const vekinput_next_t expected = classify_frame(*general);
        vekinput_next_t next = plain.classify<Shape>(*plain_buffer);
        taken = next != VEKINPUT_NEXT_DROP;
        const std::unique_ptr<vlib_buffer_t> untouched = taken ? nullptr : buffer_of(frame, left_over);
        const vlib_buffer_t& against = taken ? *general : *untouched;
        if (!taken) next = expected;

        const auto shown = [&] {
            return "interface " + std::to_string(frame.sw_if_index) + ", l2_len " +
                   std::to_string(frame.l2_len) + (Shape == l2_shape::bare ? " (bare)" : "") +
                   ", current_data " + std::to_string(frame.current_data) + ", " +
                   std::to_string(frame.in_further_buffers) + " bytes further, taken " +
                   std::to_string(taken) + ":\n" + format_hex_bytes(frame.bytes);
        };
        EXPECT_EQ(next, expected) << "the next node of " << shown();
        const size_t whole = sizeof(vlib_buffer_t);  // padding too: both were filled alike
        if (std::ranges::equal(bytes_of(*plain_buffer, 0, whole), bytes_of(against, 0, whole))) continue;
        // Where they differ, shown by part.
        constexpr size_t fields = offsetof(vlib_buffer_t, opaque), metadata = sizeof(vlib_buffer_t::opaque);
        EXPECT_EQ(format_hex_bytes(bytes_of(*plain_buffer, 0, fields)),
                  format_hex_bytes(bytes_of(against, 0, fields)))
            << "the buffer's fields of " << shown();
        EXPECT_EQ(format_hex_bytes(bytes_of(*plain_buffer, fields, metadata)),
                  format_hex_bytes(bytes_of(against, fields, metadata)))
            << "the metadata of " << shown();
        ADD_FAILURE() << "the buffer of " << shown();
    }
    return taken;
}

}  // namespace

bool classify_both_ways(plain_frames& plain, const arriving_frame& frame) {
    const bool taken = classified_alike<l2_shape::any>(plain, frame);
    // The bare shape takes what the other does of a frame without tags, from the same state.
    const bool bare = classified_alike<l2_shape::bare>(plain, frame);
    EXPECT_EQ(bare, taken && frame.l2_len == sizeof(ether_hdr))
        << "the bare shape, of interface " << frame.sw_if_index << ", l2_len " << int(frame.l2_len) << ":\n"
        << format_hex_bytes(frame.bytes);
    return taken;
}

u32 sw_if_index_of(const cp_interface& interface) {
    return port_maps.uidb_index_to_sw_if_index[interface.uidb_index];
}

}  // namespace fwd
