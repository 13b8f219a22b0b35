// "vek-input": finds a frame's interface, decodes the frame into its ingress header and chooses its
// pipeline. IP packets go on to the prefix pre-lookup, bridged frames to the MAC pre-lookup, all others to
// "vek-ingress". The three direct nodes are the same, for the frames that the device layer has already told
// apart.
#include "vek/plain/input.h"

#include "base/text.h"
#include "host/startup.h"
#include "npu/settings.h"
#include "vek/node_support.h"

namespace fwd {

namespace {

enum vekinput_error_t : u32 { RECEIVED, NO_CONFIG, SOURCE_MAC_MISMATCH, IPV4_LENGTH_ERROR, DROP };

constexpr auto input_next = node_rows<vekinput_next_t>({
    {VEKINPUT_NEXT_DROP, "error-drop"},
    {VEKINPUT_NEXT_VEKINGRESS, "vek-ingress"},
    {VEKINPUT_NEXT_VEKPLU_V4_FWD_ING, "vek-plu-v4-fwd-ing"},
    {VEKINPUT_NEXT_VEKPLU_V4_REV_ING, "vek-plu-v4-rev-ing"},
    {VEKINPUT_NEXT_VEKPLU_V6_FWD_ING, "vek-plu-v6-fwd-ing"},
    {VEKINPUT_NEXT_VEKPLU_V6_REV_ING, "vek-plu-v6-rev-ing"},
    {VEKINPUT_NEXT_VEKPLU_L2_ING, "vek-plu-l2-ing"},
});

// The last three are counted by no step of this node today; they keep their places in "show errors".
constexpr auto input_errors = node_rows<vekinput_error_t>({
    {RECEIVED, "packets received"},
    {NO_CONFIG, "No config for input interface"},
    {SOURCE_MAC_MISMATCH, "Source mac mismatch"},
    {IPV4_LENGTH_ERROR, "IPV4 length error"},
    {DROP, "Vek-input Drop"},
});

void vekinput_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame);

std::string format_vekinput_trace(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    const auto& eth = header_at<ether_hdr>(buffer.data());
    return fmt::format(
        "vek-input: sw_if_index {}  incoming l2_len {}  incoming current {}\n"
        "             dst {}  src {}  ethertype 0x{:04x}\n{}",
        buffer.sw_if_index[RX], buffer.l2_len, buffer.current_data, mac_text(eth.dst), mac_text(eth.src),
        eth.type.value(), trace_bytes(buffer, 128, true));
}

node_description input_node(std::string name) {
    return {.name = std::move(name),
            .function = vekinput_node_fn,
            .next = input_next,
            .errors = input_errors,
            .trace = format_vekinput_trace};
}

const graph_node vek_input{input_node("vek-input")};
const graph_node direct_v4{input_node("vek-input-direct-v4")};
const graph_node direct_v6{input_node("vek-input-direct-v6")};
const graph_node direct_mpls{input_node("vek-input-direct-mpls")};

// The plain frames at the front of a frame, which for plain traffic is all of it, by a loop of their own that
// keeps what it carries in registers, for the shape of Layer 2 header that the first of them has. Untagged
// frames go four at a time while all four are plain IPv4 frames of one interface: a group that is not is
// taken one at a time, and the groups go on only if its frames came to IPv4's slot after all, as those are
// where the first of an interface is learnt. Returns how many there were.
template <l2_shape Shape>
FWD_INLINE size_t classify_plain_run(std::span<vlib_buffer_t* const> buffers, size_t size,
                                     plain_frames& plain, vlib_frame_runs& out) {
    constexpr size_t ahead = 8, group = 4;
    size_t position = 0, run = 0;
    u32 slot = INVALID_INDEX;  // no slot, so that a frame not plain is tested only where the slot changes
    const auto look_ahead = [&] {
        __builtin_prefetch(buffers[position + ahead], 1);
        __builtin_prefetch(buffers[position + ahead]->data(), 1);
    };
    // Whether the frame at `position` is plain, counted in the run of its slot if so.
    const auto take_one = [&]() __attribute__((always_inline)) {
        const vekinput_next_t next = plain.classify<Shape>(*buffers[position]);
        if (next != slot) [[unlikely]] {
            if (next == VEKINPUT_NEXT_DROP) return false;
            out.send(run, position, slot);
            run = position;
            slot = next;
        }
        return true;
    };
    if constexpr (Shape == l2_shape::bare) {
        while (position + group <= size) {
#pragma GCC unroll 4
            for (size_t lane = 0; lane < group; ++lane) {
                __builtin_prefetch(buffers[position + ahead + lane], 1);
                __builtin_prefetch(buffers[position + ahead + lane]->data(), 1);
            }
            if (plain.take_four_ipv4(&buffers[position])) [[likely]] {
                if (plain.ipv4_next() != slot) [[unlikely]] {
                    out.send(run, position, slot);
                    run = position;
                    slot = plain.ipv4_next();
                }
                position += group;
                continue;
            }
            for (const size_t end = position + group; position < end; ++position)
                if (!take_one()) {
                    out.send(run, position, slot);
                    return position;
                }
            if (slot != plain.ipv4_next()) break;
        }
    }
    for (; position < size; ++position) {
        look_ahead();
        if (!take_one()) break;
    }
    out.send(run, position, slot);
    return position;
}

FWD_INLINE size_t classify_plain_front(vlib_frame_t frame, plain_frames& plain, vlib_frame_runs& out) {
    constexpr size_t ahead = 8;
    const size_t size = std::min<size_t>(frame.size(), FRAME_SIZE);
    if (!size) [[unlikely]]
        return 0;
    // With `ahead` more behind the frame's own that ask again for its last: the look-ahead needs no test.
    std::array<vlib_buffer_t*, FRAME_SIZE + ahead> buffers;
    vlib_get_buffers(frame.first(size), buffers.data());
    std::fill_n(buffers.begin() + size, ahead, buffers[size - 1]);
    if (buffers[0]->l2_len == sizeof(ether_hdr)) [[likely]]
        return classify_plain_run<l2_shape::bare>(buffers, size, plain, out);
    return classify_plain_run<l2_shape::any>(buffers, size, plain, out);
}

template <bool TryPlain>
FWD_INLINE void classify_all(vlib_node_runtime_t& node, vlib_frame_t frame, vlib_node_runtime_t& counted_on) {
    vlib_frame_runs out(node, frame);
    plain_frames* const kept = TryPlain ? &plain_frames::of_thread() : nullptr;
    plain_frames plain = TryPlain ? *kept : plain_frames{};
    size_t position = TryPlain ? classify_plain_front(frame, plain, out) : 0;
    for_each_buffer(frame.subspan(position), [&](vlib_buffer_t& buffer, u32 index) {
        vekinput_next_t next = TryPlain ? plain.classify(buffer) : VEKINPUT_NEXT_DROP;
        if (next == VEKINPUT_NEXT_DROP) [[unlikely]]
            next = classify_frame(buffer);
        if (next != VEKINPUT_NEXT_DROP) [[likely]]
            out.send(position, next);
        else
            counted_on.drop(index, NO_CONFIG);
        ++position;
    });
    if constexpr (TryPlain) plain.keep_in(*kept);
}

// The benchmark and the tests send every frame the general way with `general_input`, read once a frame.
void vekinput_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    vlib_node_runtime_t& counted_on = node.vm.node(vek_input);
    if (plane_settings.general_input)
        classify_all<false>(node, frame, counted_on);
    else
        classify_all<true>(node, frame, counted_on);
    counted_on.count(RECEIVED, frame.size());
}

maybe_error vekinput_init() {
    ethernet_register_l2_input("vek-input");
    return {};
}

const startup_function init{startup_stage::init, vekinput_init};

}  // namespace

}  // namespace fwd
