// The body of "vek-ingress" and "vek-egress": each packet is dispatched to the forwarding code of its
// kind, runs its further passes, and leaves with its copies by their dispositions.
#pragma once

#include "base/frame_memo.h"
#include "dplane/passes/multipass.h"
#include "npu/drop.h"
#include "vek/line_out.h"
#include "vek/node_support.h"
#include "vek/recycle/recycle.h"
#include "wire/ip.h"
#include "wire/mpls.h"

namespace fwd {

// Then the ports' output nodes, by hardware index.
enum stage_next_e : u32 { STAGE_NEXT_FAB, STAGE_NEXT_VEKTX, STAGE_NEXT_VEK_RECYCLE_TX, STAGE_NEXT_PORTS };
enum stage_error_e : u32 { STAGE_RECEIVED, STAGE_NO_DISPOSITION, STAGE_UNSUPPORTED_DISPOSITION, STAGE_DROP };

// The node that takes a packet with a fabric header, and the text of the drop, differ from one stage to
// another; their rows are filled in for each.
inline std::vector<std::string> stage_next(const std::string& fabric) {
    std::vector<std::string> names = node_rows<stage_next_e>({
        {STAGE_NEXT_FAB, ""},
        {STAGE_NEXT_VEKTX, "vek-tx"},
        {STAGE_NEXT_VEK_RECYCLE_TX, "vek-recycle-tx"},
    });
    names[STAGE_NEXT_FAB] = fabric;
    return names;
}

inline std::vector<std::string> stage_errors(const std::string& name) {
    std::vector<std::string> texts = node_rows<stage_error_e>({
        {STAGE_RECEIVED, "packets received"},
        {STAGE_NO_DISPOSITION, "no packet disposition"},
        {STAGE_UNSUPPORTED_DISPOSITION, "unsupported packet disposition"},
        {STAGE_DROP, ""},
    });
    texts[STAGE_DROP] = name + " drop";
    return texts;
}

// `fabric` is the node that takes a packet with a fabric header.
inline node_description stage_node(const std::string& name,
                                   void (*function)(vlib_node_runtime_t&, vlib_frame_t),
                                   const std::string& fabric,
                                   decltype(node_description::trace) trace = nullptr) {
    return {.name = name,
            .function = function,
            .next = stage_next(fabric),
            .errors = stage_errors(name),
            .reasons = counter_names(),
            .punt_reasons = counter_is_punt(),
            .trace = trace,
            .traces_itself = !trace};
}

// What a packet that the stage sends across the fabric becomes for the stage that takes it.
FWD_INLINE void cross_fabric(vek_vnet_buffer_st& metadata) { metadata.dst_format = DST_FORMAT_FABRIC; }

// What the plain way of "vek-ingress" answers in place of a port's hardware index for a packet that it has
// not forwarded. (A plain number: as an optional index, its two parts went to memory in two stores and came
// back in one load, which had to wait for both.)
inline constexpr u32 not_forwarded = ~0U;

// The flow of a packet as it comes to "vek-ingress", as far as the input node's decode shows it: its port,
// and the addresses of its IP header or the top label of its stack. Two packets of one flow as the host
// knows it (which it keeps on one worker by the IP addresses, the labels or else the MAC addresses) always
// have the same; so do all other frames of a port.
FWD_INLINE u32 flow_of(const vlib_buffer_t& buffer) {
    const baf_hdr_ing_st& header = vek_buffer(buffer).baf_hdr;
    const bytes_view network = skip(buffer.bytes(), header[baf_f::l3_offset]);
    u32 key = header[baf_f::baf_port];
    switch (header[baf_f::l3_type]) {
    case bufhdr_l3_type_ipv4_e:
        if (const auto* const ip = header_in<ipv4_hdr_st>(network))
            key = __builtin_ia32_crc32di(key, u64{ip->src.raw} << 32 | ip->dst.raw);
        break;
    case bufhdr_l3_type_ipv6_e:
        if (const auto* const ip = header_in<ipv6_hdr_st>(network))
            for (const u8* const half : {&ip->src[0], &ip->src[8], &ip->dst[0], &ip->dst[8]})
                key = __builtin_ia32_crc32di(key, load_le<u64>(half));
        break;
    case bufhdr_l3_type_mpls_e:
        if (const auto* const top = header_in<mpls_hdr_st>(network))
            key = __builtin_ia32_crc32si(key, top->label());
        break;
    default: break;
    }
    return key;
}

// The flows that a stage has sent on by a way that may reach their port through further nodes, and so
// after a packet that it sends straight to the port from now on: a later packet of such a flow must take
// a way as long, to keep its place behind. A flow is known by a key of 32 bits, of which
// the holds keep 256 buckets; two flows that share one only hold each other back too.
class flow_holds {
public:
    FWD_INLINE bool any() const { return any_; }
    FWD_INLINE bool hold_back(u32 key) const {
        const u32 bucket = spread(key);
        return any_ && (words_[bucket >> 6] >> (bucket & 63) & 1);
    }
    FWD_INLINE void hold(u32 key) {
        if (!any_) words_ = {}, any_ = true;
        const u32 bucket = spread(key);
        words_[bucket >> 6] |= u64{1} << (bucket & 63);
    }
    // Every flow, where working out each one's would cost more than holding them all back.
    void hold_all() {
        words_.fill(~u64{0});
        any_ = true;
    }

private:
    // So that small keys, such as ports, spread too.
    FWD_INLINE static u32 spread(u32 key) { return (key * 0x9E3779B1) >> 24; }

    std::array<u64, 4> words_;  // once any_
    bool any_ = false;
};

// Which packets of a frame a stage's sender keeps in order: those of one flow, for "vek-ingress", which
// knows each packet's flow from the frame that came; those for one port, for "vek-egress", where a
// packet's way parts from the others' only on its way to the port.
enum class kept_in_order : u8 { by_flow, by_port };

// One run of a thread's graph may bring a stage more than one frame (a worker takes up to two from its
// inbox at once, and a packet's later pass may bring it round again), and the packets that a later one
// sends straight to a port would go out before those that an earlier one sent by a longer way, while
// those are still on it. So a stage's holds last while its earlier packets may be on their way: for the
// frame that made them, and then as long as frames are to run in this run of the graph that may carry
// packets on towards a port. Each thread keeps its own.
// The input node's plain pass keeps holds of its own, of the flows that it sent on through the pre-lookup
// (vek/input/pass.h).
enum class holds_kept : u8 { ingress, egress, input };

FWD_INLINE flow_holds& holds_of_turn(holds_kept kept, const vlib_main_t& vm) {
    struct of_stages {
        std::array<flow_holds, 3> held;
        void clear(bool) { held = {}; }
    };
    static thread_local thread_memo<of_stages, for_the_turn> holds;
    flow_holds& held = holds.in_frame().held[u8(kept)];
    if (held.any() && !vm.frames_pending_onward()) [[unlikely]]
        held = {};
    return held;
}

// Sends on the packets of one frame of a stage. A packet for the line whose way is straight to its port
// goes there unless it is traced, for then the trace shows "vek-tx" as it always does, or a packet of its
// flow has gone to "vek-tx" before it; those that go straight are counted for "vek-tx" once the frame is
// done.
class stage_sender {
public:
    stage_sender(vlib_node_runtime_t& node, kept_in_order order)
        : node_(node),
          held_(holds_of_turn(order == kept_in_order::by_flow ? holds_kept::ingress : holds_kept::egress,
                              node.vm())),
          plain_on_(!plane_settings.two_stage_nodes),
          none_held_(plain_on_ && !held_.any()),
          by_port_(order == kept_in_order::by_port) {}
    stage_sender(const stage_sender&) = delete;
    ~stage_sender() {
        if (past_vek_tx_) count_past_vek_tx(node_.vm(), past_vek_tx_);
    }

    // The packet in hand, and the copies that it makes, are of the flow of `key` (flow_of). For a stage
    // kept in order by flow, before the packet is forwarded.
    FWD_INLINE void take_flow(u32 key) { flow_ = key; }

    FWD_INLINE void pass_on(vlib_buffer_t& buffer, u32 index) {
        vek_vnet_buffer_st& metadata = vek_buffer(buffer);
        const vek_disp_e disposition = metadata.disposition;
        if (disposition == DISP_TO_FAB) {
            cross_fabric(metadata);
            node_.enqueue(STAGE_NEXT_FAB, index);
            hold(flow_);
        } else if (disposition == DISP_TO_LINE) {
            to_line(buffer, index);
        } else if (disposition == DISP_PUNT || disposition == DISP_PUNT_TPA) {
            node_.enqueue(STAGE_NEXT_VEKTX, index);
        } else if (disposition == DISP_RECYCLE) {
            metadata.dst_format = DST_FORMAT_RECYCLE;
            node_.enqueue(STAGE_NEXT_VEK_RECYCLE_TX, index);
            hold(flow_);
        } else {
            node_.drop(index, disposition == DISP_DROP      ? STAGE_DROP
                              : disposition == DISP_NOT_SET ? STAGE_NO_DISPOSITION
                                                            : STAGE_UNSUPPORTED_DISPOSITION);
        }
    }

    [[gnu::noinline]] void pass_on_copies(env_t env) {
        for (const u32 index : std::span(env->new_buffers).first(env->new_buffer_count))
            pass_on(vlib_get_buffer(index), index);
    }

    // Straight to the output node of the port at hardware index `port`, past "vek-tx".
    FWD_INLINE void to_port(u32 index, u32 port) {
        node_.enqueue(STAGE_NEXT_PORTS + port, index);
        ++past_vek_tx_;
    }
    // The same, to the port's output node as port_outlet found it.
    FWD_INLINE vlib_node_runtime_t& port_outlet(u32 port) const {
        return node_.next(STAGE_NEXT_PORTS + port);
    }
    FWD_INLINE void to_port(vlib_node_runtime_t& outlet, u32 index) {
        outlet.accept(index);
        ++past_vek_tx_;
    }
    // The same, for a caller that counts the packets that it sends so and adds them (passed_to_ports).
    FWD_INLINE void to_port_uncounted(vlib_node_runtime_t& outlet, u32 index) { outlet.accept(index); }
    FWD_INLINE void passed_to_ports(u32 packets) { past_vek_tx_ += packets; }

    // To "vek-tx", which gives it to its port's traffic manager: as every packet for the line goes while the
    // traffic manager is on, the packet passes none that "vek-tx" is yet to take from this frame.
    FWD_INLINE void to_traffic_manager(u32 index) { node_.enqueue(STAGE_NEXT_VEKTX, index); }

    // Whether the plain way may send the packet straight to its port: it is on (the benchmark and the tests
    // turn it off with `two_stage_nodes`), and no packet of its flow has yet been sent on by a way that may
    // reach the port through further nodes. Until one has, one test a packet, and the flow is not worked out.
    FWD_INLINE bool plain_open(const vlib_buffer_t& buffer) const {
        return none_held_ || flow_unheld(buffer);
    }
    // The same for the packet in hand, whose flow is taken.
    FWD_INLINE bool plain_open() const { return none_held_ || (plain_on_ && !held_.hold_back(flow_)); }
    // Whether it is open to every packet, for a caller that holds no flow while it sends (the input node's
    // pass, whose plain ways go straight to the ports or to "vek-tx" for the traffic manager): then one test
    // a frame in place of one a packet.
    FWD_INLINE bool plain_open_to_all() const { return none_held_; }

private:
    FWD_COLD bool flow_unheld(const vlib_buffer_t& buffer) const {
        return plain_on_ && !held_.hold_back(flow_of(buffer));
    }

    FWD_INLINE void to_line(vlib_buffer_t& buffer, u32 index) {
        const line_choice line = choose_line(buffer);
        if (line.way != line_way::port || buffer.traced() ||
            (held_.any() && held_.hold_back(line_key(buffer)))) [[unlikely]] {
            hold(line_key(buffer));
            return node_.enqueue(STAGE_NEXT_VEKTX, index);
        }
        to_port(index, line.next);
    }

    FWD_INLINE u32 line_key(const vlib_buffer_t& buffer) const {
        return by_port_ ? vek_buffer(buffer).port_index : flow_;
    }

    FWD_INLINE void hold(u32 key) {
        held_.hold(key);
        none_held_ = false;
    }

    vlib_node_runtime_t& node_;
    u32 past_vek_tx_ = 0;
    u32 flow_ = 0;
    flow_holds& held_;  // this turn's
    bool plain_on_;
    bool none_held_;  // and the plain way is on: the one test of a packet until a flow is held
    bool by_port_;
};

// `Format` is what the stage expects in front of a packet, and `Dispatch` forwards such a packet, with what
// the node found ahead of it. This runs the packet's step and its further passes, and sends on its copies;
// the packet is left with its disposition, to be sent on.
template <dst_format_e Format, auto Dispatch>
FWD_INLINE void run_step(stage_sender& out, env_t env, vlib_buffer_t& buffer, const auto&... found) {
    start_packet(env, buffer);
    if (const dst_format_e format = vek_buffer(buffer).dst_format; format == Format) [[likely]]
        Dispatch(env, found...);
    else if (format == DST_FORMAT_RECYCLE)
        recycle_rx(env);
    else
        drop_packet(env, counter::packet_did_not_match_known_distribution_formats);

    if (env->flags.do_multipass) [[unlikely]]
        multipass_process(env);
    if (env->new_buffer_count) [[unlikely]]
        out.pass_on_copies(env);
}

// The same, and sends on the packet.
template <dst_format_e Format, auto Dispatch>
FWD_INLINE void run_stage(stage_sender& out, env_t env, vlib_buffer_t& buffer, u32 index,
                          const auto&... found) {
    run_step<Format, Dispatch>(out, env, buffer, found...);
    out.pass_on(buffer, index);
}

}  // namespace fwd
