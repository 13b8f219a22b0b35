#include "support/input_ways.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "controlplane/interface.h"
#include "host/format.h"

namespace fwd {

namespace {

// The buffer as the last packet left it, but for what the device layer wrote: in one of a few buffers made
// once, each a heap block of its own, so that a write past one still lands in a guard. A fresh buffer for
// each of the dozens that an input's frames are classified in had cost the fuzz target 7 % of its time in the
// allocator and in faults on fresh memory. A slot holds one buffer at a time.
constexpr size_t slots = 7;
vlib_buffer_t& buffer_of(const arriving_frame& frame, u8 left_over, size_t slot) {
    static const auto made = [] {
        std::array<std::unique_ptr<vlib_buffer_t>, slots> buffers;
        for (auto& buffer : buffers) buffer = std::make_unique<vlib_buffer_t>();
        return buffers;
    }();
    vlib_buffer_t& buffer = *made.at(slot);
    std::memset(static_cast<void*>(&buffer), left_over, sizeof(vlib_buffer_t));
    const size_t size = std::min<size_t>(frame.bytes.size(), BUFFER_DATA_SIZE);
    std::copy_n(frame.bytes.begin(), size, buffer.data());
    buffer.current_data = frame.current_data;
    buffer.current_length = u16(size - frame.current_data);
    buffer.flags = 0;
    buffer.total_length_not_including_first_buffer = frame.in_further_buffers;
    buffer.l2_len = frame.l2_len;
    buffer.sw_if_index[RX] = frame.sw_if_index;
    return buffer;
}

bytes_view bytes_of(const vlib_buffer_t& buffer, size_t offset, size_t size) {
    return {reinterpret_cast<const u8*>(&buffer) + offset, size};
}

// Whether two buffers are alike, the padding too (both were filled alike); where they are not, the test fails
// and says where, of the frame that `shown` describes. The description, the frame in hexadecimal, is made
// only then: made for every frame, it had taken a quarter of the fuzz target's time.
template <class Describe>
void expect_alike(const vlib_buffer_t& got, const vlib_buffer_t& against, const Describe& shown) {
    const size_t whole = sizeof(vlib_buffer_t);
    if (std::ranges::equal(bytes_of(got, 0, whole), bytes_of(against, 0, whole))) return;
    constexpr size_t fields = offsetof(vlib_buffer_t, opaque), metadata = sizeof(vlib_buffer_t::opaque);
    EXPECT_EQ(format_hex_bytes(bytes_of(got, 0, fields)), format_hex_bytes(bytes_of(against, 0, fields)))
        << "the buffer's fields of " << shown();
    EXPECT_EQ(format_hex_bytes(bytes_of(got, fields, metadata)),
              format_hex_bytes(bytes_of(against, fields, metadata)))
        << "the metadata of " << shown();
    ADD_FAILURE() << "the buffer of " << shown();
}

std::string shown(const arriving_frame& frame, const char* how, bool taken) {
    return "interface " + std::to_string(frame.sw_if_index) + ", l2_len " + std::to_string(frame.l2_len) +
           how + ", current_data " + std::to_string(frame.current_data) + ", " +
           std::to_string(frame.in_further_buffers) + " bytes further, taken " + std::to_string(taken) +
           ":\n" + format_hex_bytes(frame.bytes);
}

// The buffers that two fillings leave in the fields that neither way writes, so that a field that one way
// leaves alone cannot hold by chance what the other writes.
constexpr u8 left_overs[] = {0xa5, 0x5a};

// Whether the plain way took the frame by the loop of one shape, having come to what the general way does.
template <l2_shape Shape>
bool classified_alike(plain_frames& plain, const arriving_frame& frame) {
    bool taken = false;
    for (const u8 left_over : left_overs) {
        vlib_buffer_t &general = buffer_of(frame, left_over, 0),
                      &plain_buffer = buffer_of(frame, left_over, 1);
        const vekinput_next_t expected = classify_frame(general);
        vekinput_next_t next = plain.classify<Shape>(plain_buffer);
        taken = next != VEKINPUT_NEXT_DROP;
        if (!taken) next = expected;
        const char* const how = Shape == l2_shape::bare ? " (bare)" : "";
        EXPECT_EQ(next, expected) << "the next node of " << shown(frame, how, taken);
        expect_alike(plain_buffer, taken ? general : buffer_of(frame, left_over, 2),
                     [&] { return shown(frame, how, taken); });
    }
    return taken;
}

}  // namespace

bool classify_both_ways(plain_frames& plain, const arriving_frame& frame) {
    // The bare shape takes what the other does of a frame without tags, from the same state, whatever the
    // frames before it were.
    plain_frames before = plain;
    const bool taken = classified_alike<l2_shape::any>(plain, frame);
    const bool bare = classified_alike<l2_shape::bare>(before, frame);
    EXPECT_EQ(bare, taken && frame.l2_len == sizeof(ether_hdr))
        << "the bare shape, of interface " << frame.sw_if_index << ", l2_len " << int(frame.l2_len) << ":\n"
        << format_hex_bytes(frame.bytes);
    return taken;
}

bool classify_four_both_ways(plain_frames& plain, std::span<const arriving_frame, 4> frames) {
    bool taken = false;
    for (const u8 left_over : left_overs) {
        std::array<vlib_buffer_t*, 4> lanes;
        for (size_t lane = 0; lane < 4; ++lane) lanes[lane] = &buffer_of(frames[lane], left_over, lane);
        plain_frames alone = plain;  // each frame by itself, from the same state
        taken = plain.take_four_ipv4(lanes.data());
        for (size_t lane = 0; lane < 4; ++lane) {
            const arriving_frame& frame = frames[lane];
            // Literals: a text made for each frame was an allocation, which the sanitizers make costly.
            constexpr const char* lanes_of_four[] = {" (lane 0 of four)", " (lane 1 of four)",
                                                     " (lane 2 of four)", " (lane 3 of four)"};
            const char* const how = lanes_of_four[lane];
            vlib_buffer_t &general = buffer_of(frame, left_over, 4),
                          &by_itself = buffer_of(frame, left_over, 5);
            const vekinput_next_t expected = classify_frame(general);
            const vekinput_next_t next = alone.classify<l2_shape::bare>(by_itself);
            if (taken) {
                EXPECT_EQ(plain.ipv4_next(), expected) << "the next node of " << shown(frame, how, taken);
                EXPECT_EQ(next, expected) << "the next node by itself of " << shown(frame, how, taken);
                expect_alike(*lanes[lane], general, [&] { return shown(frame, how, taken); });
            } else {
                expect_alike(*lanes[lane], buffer_of(frame, left_over, 6),
                             [&] { return shown(frame, how, taken); });
            }
        }
    }
    return taken;
}

u32 sw_if_index_of(const cp_interface& interface) {
    return port_maps.uidb_index_to_sw_if_index[interface.uidb_index];
}

}  // namespace fwd
