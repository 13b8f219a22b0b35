// "vek-input": finds a frame's interface, decodes the frame into its ingress header and chooses its
// pipeline. IP packets go on to the prefix pre-lookup, bridged frames to the MAC pre-lookup, all others to
// "vek-ingress"; but a plain routed packet is looked up and forwarded here, by the plain pass
// (vek/input/pass.h). The three direct nodes are the same, for the frames that the device layer has already
// told apart.
#include "vek/plain/input.h"

#include "base/text.h"
#include "host/startup.h"
#include "npu/settings.h"
#include "vek/input/pass.h"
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

// A run of the frame's buffers, from `begin` up to `end`, to `slot`.
FWD_INLINE void send_run(vlib_frame_runs& out, size_t begin, size_t end, u32 slot,
                         std::span<vlib_buffer_t* const>) {
    out.send(begin, end, slot);
}
FWD_INLINE void send_run(input_pass& out, size_t begin, size_t end, u32 slot,
                         std::span<vlib_buffer_t* const>) {
    if (begin != end) out.send(begin, end, slot);
}

// The plain frames at the front of a frame, which for plain traffic is all of it, by a loop of their own that
// keeps what it carries in registers, for the shape of Layer 2 header that the first of them has. Untagged
// frames go four at a time while all four are plain IPv4 frames of one interface: a group that is not is
// taken one at a time, and the groups go on only if its frames came to IPv4's slot after all, as those are
// where the first of an interface is learnt. Returns how many there were. `Out` takes the runs: a
// vlib_frame_runs, or the plain pass.
template <l2_shape Shape, class Out>
FWD_INLINE size_t classify_plain_run(std::span<vlib_buffer_t* const> buffers, size_t size,
                                     plain_frames& plain, Out& out) {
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
            send_run(out, run, position, slot, buffers);
            run = position;
            slot = next;
        }
        return true;
    };
    if constexpr (Shape == l2_shape::bare) {
        while (position + group <= size) {
            if (plain.take_four_ipv4(&buffers[position])) [[likely]] {
                if (plain.ipv4_next() != slot) [[unlikely]] {
                    send_run(out, run, position, slot, buffers);
                    run = position;
                    slot = plain.ipv4_next();
                }
                position += group;
                // The slot stays IPv4's while the fours go on, the interface learnt the same. A four that is
                // not all plain is asked again above, and then taken one at a time.
                const plain_frames::ipv4_way way = plain.ipv4_fours();
                while (position + group <= size) {
                    if (!plain_frames::take_four_ipv4(way, &buffers[position])) [[unlikely]]
                        break;
                    position += group;
                }
                continue;
            }
            for (const size_t end = position + group; position < end; ++position)
                if (!take_one()) {
                    send_run(out, run, position, slot, buffers);
                    return position;
                }
            if (slot != plain.ipv4_next()) break;
        }
    }
    for (; position < size; ++position) {
        look_ahead();
        if (!take_one()) break;
    }
    send_run(out, run, position, slot, buffers);
    return position;
}

// `buffers` has room for `ahead` more behind the frame's own, which ask again for its last: the
// look-ahead needs no test.
template <class Out>
FWD_INLINE size_t classify_plain_front(vlib_frame_t frame, plain_frames& plain, Out& out,
                                       input_pass::frame_buffers& buffers) {
    constexpr size_t ahead = input_pass::room_ahead;
    const size_t size = std::min<size_t>(frame.size(), FRAME_SIZE);
    if (!size) [[unlikely]]
        return 0;
    vlib_get_buffers(frame.first(size), buffers.data());
    std::fill_n(buffers.begin() + size, ahead, buffers[size - 1]);
    if (buffers[0]->l2_len == sizeof(ether_hdr)) [[likely]]
        return classify_plain_run<l2_shape::bare>(buffers, size, plain, out);
    return classify_plain_run<l2_shape::any>(buffers, size, plain, out);
}

// The frame's packets from `position` on, one by one: out of line, so that the loop of the plain frames
// keeps its registers, and one copy serves every caller.
template <bool TryPlain>
[[gnu::noinline]] void classify_rest(vlib_frame_t frame, size_t position, plain_frames& plain,
                                     vlib_frame_runs& out, vlib_node_runtime_t& counted_on) {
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
}

template <bool TryPlain>
FWD_INLINE void classify_all(vlib_node_runtime_t& node, vlib_frame_t frame, vlib_node_runtime_t& counted_on) {
    vlib_frame_runs out(node, frame);
    plain_frames* const kept = TryPlain ? &plain_frames::of_thread() : nullptr;
    plain_frames plain = TryPlain ? *kept : plain_frames{};
    input_pass::frame_buffers buffers;
    const size_t position = TryPlain ? classify_plain_front(frame, plain, out, buffers) : 0;
    classify_rest<TryPlain>(frame, position, plain, out, counted_on);
    if constexpr (TryPlain) plain.keep_in(*kept);
}

// The same, with the frame's plain routed packets forwarded here (vek/input/pass.h).
FWD_INLINE void classify_and_forward(vlib_node_runtime_t& node, vlib_frame_t frame,
                                     vlib_node_runtime_t& counted_on) {
    vlib_frame_runs out(node, frame);
    input_pass pass(node, frame, out);
    plain_frames& kept = plain_frames::of_thread();
    plain_frames plain = kept;
    size_t position = classify_plain_front(frame, plain, pass, pass.buffers());
    // A frame whose first packet is not plain is seldom plain after it, as one of a group's, and takes
    // the way of the nodes.
    if (position == 0) [[unlikely]] {
        classify_rest<true>(frame, position, plain, out, counted_on);
        plain.keep_in(kept);
        return pass.passed_over();
    }
    if (position < frame.size()) [[unlikely]]
        for_each_buffer(frame.subspan(position), [&](vlib_buffer_t& buffer, u32 index) {
            pass.buffers()[position] = &buffer;
            if (const vekinput_next_t next = plain.classify(buffer); next != VEKINPUT_NEXT_DROP)
                pass.send(position, position + 1, next);
            else if (const vekinput_next_t general = classify_frame(buffer); general != VEKINPUT_NEXT_DROP)
                pass.send(position, position + 1, general, false);
            else
                counted_on.drop(index, NO_CONFIG);
            ++position;
        });
    plain.keep_in(kept);
    pass.forward();
}

// The benchmark and the tests send every frame the general way with `general_input`, and leave the plain
// frames to the pre-lookup and the stage nodes with `two_stage_nodes`, read once a frame.
void vekinput_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    vlib_node_runtime_t& counted_on = node.vm().node(vek_input);
    if (plane_settings.general_input)
        classify_all<false>(node, frame, counted_on);
    else if (plane_settings.two_stage_nodes || frame.size() > FRAME_SIZE) [[unlikely]]
        classify_all<true>(node, frame, counted_on);
    else
        classify_and_forward(node, frame, counted_on);
    counted_on.count(RECEIVED, frame.size());
}

maybe_error vekinput_init() {
    ethernet_register_l2_input("vek-input");
    return {};
}

const startup_function init{startup_stage::init, vekinput_init};

}  // namespace

}  // namespace fwd
