// The plain way of "vek-ingress", and the plain routed packet. A routed unicast packet of a racetrack
// pipeline whose every entry on the way asks nothing of it (plain_ip_way, in routed.cpp) is forwarded in
// "vek-ingress" from the line to its port's output node, or with the traffic manager on to "vek-tx" for its
// queue: the TTL, the counts of both stages, the Layer 2 header, the metadata that the port sees. Each fact
// that makes it plain is a predicate of the full path, and each effect a body of it, so that the two ways
// cannot part. The plain label swap (label.h) and cross-connect (circuit.h) have plain ways of their own,
// which share the hand to the port and the frame's order; and so has the plain bridged frame (bridge.h).
//
// A routed IPv4 packet of the normal pipeline, which the input node gives to an interface with features,
// takes the plain way where the interface has no feature on but its access list, and the list's line for the
// packet does no more than count it: the list is searched, and the line found, as the ingress stage does it.
// So does one whose interface has its QoS policy or reverse-path check on as well, where the packet's source
// passes the check and its class can drop no packet: the class counts, polices and marks it as the ingress
// stage does.
// A racetrack packet whose leaf is an SRv6 head end, or leads into a GRE or IP-in-IP tunnel over IPv4 by its
// receive adjacency, takes a plain way of its own from its start (srv6.h, gre.h).
//
// Any other packet, a traced one among them, takes today's way through both stage nodes, from its start; and
// so does every later packet of the frame of a flow one of whose packets was sent across the fabric (or to
// "vek-tx" for the line, or round again), so that none passes a packet of its flow that came before it
// (stage_sender::plain_open). Packets of the frame's other flows keep to the plain way.
#pragma once

#include <limits>
#include <memory>

#include <immintrin.h>

#include "base/frame_memo.h"
#include "dplane/gre/outer_header.h"
#include "dplane/qos/initial.h"
#include "dplane/qos/qos.h"
#include "npu/route.h"
#include "vek/plain/bridge.h"
#include "vek/plain/circuit.h"
#include "vek/plain/egress_way.h"
#include "vek/plain/label.h"
#include "vek/stage.h"

namespace fwd {

// The pipelines that the input node chooses for a packet whose interface has no feature.
FWD_INLINE bool is_ip_racetrack(u32 pipeline) {
    return pipeline == PROT_DECODE_VECTOR_IPV4_RACETRACK || pipeline == PROT_DECODE_VECTOR_IPV6_RACETRACK;
}

// The egress stage's node, under which the plain way counts what it forwards.
vlib_node_runtime_t& egress_node(vlib_main_t& vm);

// Sends on the packets that the plain way of "vek-ingress" forwarded to the line, and counts them under
// "vek-egress" as it would have, once the frame is done.
class passed_on {
public:
    passed_on(vlib_main_t& vm, stage_sender& out) : out(out), egress_(egress_node(vm)) {}
    passed_on(const passed_on&) = delete;
    ~passed_on() {
        out.passed_to_ports(to_outlets_);
        if (const u32 forwarded = forwarded_ + to_outlets_) egress_.count(STAGE_RECEIVED, forwarded);
    }

    // Straight to the output node of the port at hardware index `port`.
    FWD_INLINE bool to_port(u32 index, u32 port) {
        out.to_port(index, port);
        ++forwarded_;
        return true;
    }
    // The same, to the port's output node (stage_sender::port_outlet): one count a packet for both.
    FWD_INLINE bool to_port(vlib_node_runtime_t& outlet, u32 index) {
        out.to_port_uncounted(outlet, index);
        ++to_outlets_;
        return true;
    }
    // The same, counted by the caller, who tells once the frame is done how many it forwarded in all.
    FWD_INLINE bool to_port_told(vlib_node_runtime_t& outlet, u32 index) {
        out.to_port_uncounted(outlet, index);
        return true;
    }
    // All that the frame forwarded, by any way: those that no other way counted went to the ports' output
    // nodes.
    FWD_INLINE void forwarded_in_all(u32 packets) { to_outlets_ = packets - forwarded_; }
    // To "vek-tx", for the traffic manager of its port.
    FWD_INLINE bool to_traffic_manager(u32 index) {
        out.to_traffic_manager(index);
        ++forwarded_;
        return true;
    }

    stage_sender& out;

private:
    vlib_node_runtime_t& egress_;
    u32 forwarded_ = 0;
    u32 to_outlets_ = 0;  // forwarded, and yet to be counted past "vek-tx"
};

// The head ends whose packets may take a plain way of their own from their start, where their leaf's way is
// not plain.
enum class plain_head_end : u8 { none, srv6, gre };  // srv6.h, gre.h

// Of a GRE head end's way whose packets all take one path, the tunnel and its far end, as the way's first
// packet found them; the way's `egress` is then that of the outer packet (gre.h).
struct plain_tunnel_way {
    const txadj_fields_st* adjacency;  // the tunnel's
    const uidb_egr_st* interface;      // and its interface's
    u32 far_end_leaf_index;
    gre_encap_egr_param_st params;  // but for the payload
    gre_ipv4_outer outer;           // its headers
    // Of the packets that took the way steadily since, yet to be counted with it, their lengths as the
    // tunnel's adjacency counts them (plain_leaf_way::packets counts them).
    u64 length;
};

// What the entries of a leaf make of the way of a plain packet of a family: whether they leave it plain, and
// the way then, found for the first packet of a frame that meets the leaf. The rest of what the predicates
// read is that of a packet just started, alike for every packet, so the verdict holds for the frame
// (base/frame_memo.h); what each packet adds to it (its memo, its header, its length, its queue, the room in
// front) is tested for each. The counts of the packets that took the way are added up here, and written once
// the frame is done.
struct plain_leaf_way {
    u32 leaf_index;
    bool plain;
    plain_head_end head_end;  // not plain, but its packets may take this head end's plain way
    bool met;                 // a packet has taken it, and been counted
    bool steady;  // and its Layer 2 header is built (plain_line_header), or its tunnel, for a later packet
    // Steady, straight to its port, and its queue was not full: what every later packet of the frame that
    // takes it asks of the way alone, in one test.
    bool straight;
    u32 packets;  // that took it since, and are yet to be counted
    u64 length;   // of those, from their network headers on
    plain_egress egress;
    vlib_node_runtime_t* outlet;  // of a plain way to the port, its output node
    u32 room;                     // that a packet needs in front of its network header
    bool tagged;                  // the interface that it leaves by has tags
    plain_line_header header;
};

// The entries that the way of a leaf was found from, and their bytes as they were then: the leaf, its next
// hop and receive adjacency where it has them, the transmit adjacency, the interface that the way leaves by
// and its port. What else the way asks of the tables (the port's maps, the graph's nodes) is counted by
// table_writes, and the queue's fill is asked again each frame. A frame that finds the bytes as they were
// may take the way as an earlier frame found it, whoever wrote the entries since and however.
struct plain_way_sources {
    static constexpr size_t entries = 5;
    const u8* at[entries];  // an entry that the way has none of, at its own bytes below
    const u8* receive_at;   // the receive adjacency, which is shorter
    u8 were[entries][32];   // each entry's
    alignas(16) u8 receive_was[16];

    // Whether every entry holds the bytes that it held.
    FWD_INLINE bool hold() const {
        __m256i differ = _mm256_setzero_si256();
        for (size_t n = 0; n < entries; ++n)
            differ = _mm256_or_si256(
                differ, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at[n])),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(were[n]))));
        const __m128i receive = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(receive_at)),
                                              _mm_load_si128(reinterpret_cast<const __m128i*>(receive_was)));
        return _mm256_testz_si256(differ, differ) && _mm_testz_si128(receive, receive);
    }

    // Whether `other` noted the same entries as this, each where it lies (not their bytes).
    bool same_entries(const plain_way_sources& other) const {
        for (size_t n = 0; n < entries; ++n)
            if (noted(n) != other.noted(n) || (noted(n) && at[n] != other.at[n])) return false;
        const bool receive = receive_at != receive_was;
        return receive == (other.receive_at != other.receive_was) &&
               (!receive || receive_at == other.receive_at);
    }

private:
    bool noted(size_t n) const { return at[n] != were[n]; }
};

// What the receiving interface of a frame's plain packets asks of them. Of a packet that the input node gave
// the normal pipeline, the interface may ask no more than its access list, or than that, its QoS policy and
// its reverse-path check (routed.cpp).
struct plain_interface {
    static constexpr u32 none = ~0U;
    u32 uidb_index = none;
    const uidb_ing_st* in = nullptr;
    bool takes_normal = false;    // the normal pipeline's packets, but for what their own headers ask
    bool takes_featured = false;  // the same, with its policy or its check on
    bool acl = false;             // and searches its list for them
    acl_info_st acl_list{};       // which is this
    bool qos = false;             // classifies them by its policy
    bool source = false;          // looks up their sources
    bool urpf = false;            // and checks them
    u16 vrf = 0;                  // in which the normal pipeline routes them
};

// The receiving interface of a frame's plain packets, what the frame found of its features, and what the
// packets add to its counts.
struct plain_input : plain_interface {
    // The leaf of the source that the check has last let through in the frame.
    frame_memo<u32, bool, 0> passing_sources;
    // The class of the policy's line last met in the frame, by the line's result and the port's number and
    // satellite bit, of which it follows alone.
    frame_memo<u64, qos_ing_class, 0> qos_classes;
    u32 packets = 0;
    u64 frame_bytes = 0, packet_bytes = 0;

    // A packet of `frame_length` bytes, `packet_length` of them from its network header on.
    FWD_INLINE void add(u32 frame_length, i32 packet_length) {
        packets += 1;
        frame_bytes += frame_length;
        packet_bytes += packet_length;
    }

    // Begins the packets of another interface.
    void take(const plain_interface& interface) {
        static_cast<plain_interface&>(*this) = interface;
        passing_sources.clear();
        qos_classes.clear();
        packets = 0;
        frame_bytes = packet_bytes = 0;
    }
};

// What the ingress stage does to a packet that a head end takes from its start (srv6.h, gre.h), as it does
// it: the class that the fabric header would carry to the egress stage, the network header and the TTL; and
// the counts of the receiving interface, added up in `input`.
template <class Header>
FWD_INLINE void take_in_at_head_end(env_t env, Header& ip, plain_input& input) {
    env->internal_qos_info = {
        .info16 = initial_internal_qos(ip.traffic_class(), received_drop_eligible(env)).info16};
    env->tunnel_marking_performed = false;
    env->network_start = start_of(ip);
    ip.decrement_ttl();
    input.add(env->curr_pkt_len, env->length_from(start_of(ip)));
}

// What the entries of an interface that a frame's routed ways leave by make of the way out
// (find_plain_egress_way): a large table's leaves each have an adjacency of their own, but lead to few
// interfaces, whose way out the frame finds once for each.
struct plain_found_way_out {
    bool plain;
    plain_way_out way;
    u32 l2_length;
};
using plain_ways_out = frame_memo<u32, plain_found_way_out, 3>;  // by the interface's index, plus one

// A plain way that a thread's frames found afresh for an IPv6 leaf, kept from frame to frame for the
// packets of the leaf that later frames leave to find their own: a large table's frame meets more leaves
// than it keeps ways for, but its leaves come back frame after frame. One line holds all that a later packet
// of the leaf asks of its way and does by it, its counts among them, so that the packet reads no entry: a
// way that leaves straight for its port, with its Layer 2 header built (plain_line_header). IPv4 packets
// take none: the test for one costs the racetrack's IPv4 loop as many instructions as its steady way saves.
struct alignas(64) plain_known_way {
    std::array<u8, 16> bytes;           // of its Layer 2 header (plain_line_header)
    vlib_node_runtime_t* outlet;        // the port's output node
    const wred_q_tbl_result_st* queue;  // the port's default queue, whose fill each packet asks
    u32 leaf_index;                     // whose way it is; 0 in a slot of none
    u32 sw_if_index;
    u32 queue_id;
    u32 pair;            // the adjacency's counter pair (adjacency_stats_ptr)
    u32 interface_pair;  // the interface's
    u32 queue_stats;     // the port's queue's counts (dflt_q_stats_ptr)
    u16 mtu;
    u16 port_id;
    u8 room;  // that a packet needs in front of its network header
    u8 l2_length;
};
static_assert(sizeof(plain_known_way) == 64);

// The known ways of the IPv6 leaves, one slot a leaf by its index, of which a slot holds the way of the
// last leaf that took it; a leaf's way is found in its slot's one line, or not at all. It holds until a
// table is written (table_writes, which every writer of the entries that a way is found from counts):
// thread_memo empties it then.
class plain_known_ways {
public:
    static constexpr u32 slots = 4093;  // a prime

    // The way of the leaf, or null; null for leaf 0, which no slot holds.
    FWD_INLINE const plain_known_way* find(u32 leaf_index) const {
        const plain_known_way& way = ways_[slot_of_leaf(leaf_index)];
        return way.leaf_index == leaf_index && leaf_index ? &way : nullptr;
    }
    // Asks for the line of the leaf's slot, ahead of a find: only ever a guess.
    FWD_INLINE void ask_for(u32 leaf_index) const { __builtin_prefetch(&ways_[slot_of_leaf(leaf_index)]); }
    // Whether any slot holds a way.
    FWD_INLINE bool any() const { return taken_ != 0; }
    // The slot of the leaf, to be written whole, its leaf last.
    plain_known_way& slot_of(u32 leaf_index) {
        const u32 slot = slot_of_leaf(leaf_index);
        if (!ways_[slot].leaf_index) taken_slots_[taken_++] = u16(slot);
        ways_[slot].leaf_index = 0;
        return ways_[slot];
    }
    // Empties the slots taken (thread_memo).
    void clear(bool) {
        for (u32 taken = 0; taken < taken_; ++taken) ways_[taken_slots_[taken]].leaf_index = 0;
        taken_ = 0;
    }

private:
    // By the leaf's index, modulo a prime: leaves that the agent gives indices at a like distance apart, as
    // it lays entries out, take slots apart, up to as many as there are slots.
    FWD_INLINE static u32 slot_of_leaf(u32 leaf_index) { return leaf_index % slots; }

    plain_known_way ways_[slots]{};
    u16 taken_slots_[slots];
    u32 taken_ = 0;
};

// The ways of a family's plain packets in a frame, one for each leaf that the frame meets, kept in the order
// met (frame_memo). The ways taken lie together from the first, on lines that every frame uses, so that a
// frame that meets leaf after leaf, as a million routes give it, writes no line that its walk has pushed out
// to memory; and the counts are written once, for the ways taken, when the frame is done. A frame that has
// given up taking ways, or keeps none after frames that mostly met new leaves (memo_backoff), leaves the
// packets of the leaves that it has not met to find their ways afresh, as one alone would.
template <class Family>
class plain_ways {
    // The index of the leaf that the way of no leaf, which holds every place that no leaf holds, answers
    // to (the memo's Key{}): that of the memo that found no route, whose way is not plain.
    static constexpr u32 no_leaf = 0;

public:
    using memo = frame_memo<u32, plain_leaf_way, 8, 256>;

    // `across_frames` for the node whose frames may take the ways that the thread's frame before found,
    // where no entry that they were found from has changed since (plain_way_sources): those of a frame that
    // found every way that it met plain, and kept them to its end.
    explicit plain_ways(bool across_frames)
        : backoff_(memo_backoff_of<plain_ways>()),
          keeps_(backoff_.keeps()),
          across_(across_frames),
          kept_(kept_of(across_frames)) {
        // The count of writes is taken before any way of the frame is found, so that a write counted while
        // the frame finds its ways leaves them to the next frame to find afresh.
        const u64 written = table_writes::count();
        if (!across_ || !keeps_ || !kept_.holds || kept_.written != written || !still_hold()) [[unlikely]] {
            kept_.ways.clear(keeps_);
            kept_.ways.values()[0] = {.leaf_index = no_leaf, .plain = false};
        }
        kept_.written = written;
        noting_ = across_ && kept_.keepable;
        kept_.holds = false;
        if (Family::is_v6 && across_) known_ = &known_of().in_frame();
    }

    // The way of the leaf, taken if the frame has not met it; null once the frame has given up taking
    // ways, or if it keeps none.
    FWD_INLINE plain_leaf_way* of(env_view env, const stage_sender& out, u32 leaf_index) {
        if (plain_leaf_way* const way = kept_.ways.find(leaf_index)) [[likely]]
            return way;
        return taken(env, out, leaf_index);
    }
    // The same in two steps: the way of the leaf if the frame has met it, or null; and straight after a
    // find that gave null, the way taken, of the packet in hand.
    FWD_INLINE plain_leaf_way* find(u32 leaf_index) { return kept_.ways.find(leaf_index); }
    // The slot of the leaf's way, if the frame has taken it, else 0: a note that the lookup keeps beside the
    // leaf for the frame's later packets of it (look_up), which the way in that slot then serves as a find
    // would. The frame's ways keep their slots to its end.
    FWD_INLINE u8 slot_of_leaf(u32 leaf_index) const {
        static_assert(memo::slots <= 256);
        return u8(kept_.ways.slot_holding(leaf_index));
    }
    FWD_INLINE plain_leaf_way& in_slot(u8 slot) { return kept_.ways.in_slot(slot); }
    FWD_INLINE plain_leaf_way* taken(env_view env, const stage_sender& out, u32 leaf_index) {
        return kept_.ways.gave_up() ? nullptr : take(env, out, leaf_index);
    }
    // The way of the leaf found afresh for one packet, where the frame keeps none for it; it holds until the
    // next is found so. An IPv6 plain way that leaves straight for its port is known from then on, where
    // the frame's node takes ways across frames.
    plain_leaf_way& afresh(env_t env, const stage_sender& out, u32 leaf_index);
    // The known way of the leaf, for a packet that the frame leaves to find its own (gave_up), or null.
    FWD_INLINE const plain_known_way* known(u32 leaf_index) const {
        return known_ ? known_->find(leaf_index) : nullptr;
    }
    // Whether the frame leaves each packet of a leaf that it has not met to find its own way.
    FWD_INLINE bool gave_up() const { return kept_.ways.gave_up(); }
    // Asks for the known way of the leaf, ahead of a packet that may take it, where the thread knows any:
    // and answers whether it has asked, where a packet of a known way reads none of its leaf's entries.
    FWD_INLINE bool ask_for_known(u32 leaf_index) const {
        if (!Family::is_v6 || !known_ || !known_->any()) return false;
        known_->ask_for(leaf_index);
        return true;
    }
    // Whether the frame has found the way of the leaf, or as a guess, is likely to have: while its packets
    // find the ways that it has found, it does not search for the leaf's (frame_memo::likely_holds). Not
    // for `no_leaf`. A frame that takes no plain way of the family, as one of an interface with features,
    // asks no further.
    FWD_INLINE bool likely_knows(u32 leaf_index) const { return kept_.ways.likely_holds(leaf_index); }
    // Whether the frame keeps the ways of the leaves that it meets, or leaves each packet to find its own.
    FWD_INLINE bool keeps() const { return keeps_; }
    // The receiving interface of a packet, and what the frame's plain packets add to its counts; null if
    // the interface has no entry.
    FWD_INLINE plain_input* input(env_t env, u32 uidb_index) {
        if (input_.uidb_index != uidb_index) [[unlikely]]
            return take_input(env, uidb_index);
        return &input_;
    }
    // Writes the counts of the frame's plain packets, and tells the thread's next frames how this one fared.
    void count(env_t env);
    // Whether a way that the frame has taken may be a plain head end.
    FWD_INLINE bool meets_head_ends() const { return head_ends_; }
    // The tunnel of a way of the frame, where it is a GRE head end's. Apart from the ways, whose size it
    // would add to.
    FWD_INLINE plain_tunnel_way& tunnel_of(const plain_leaf_way& way) {
        return kept_.tunnels[kept_.ways.slot_of(way)];
    }

private:
    // The ways of a thread's frames, and beside them by slot what each frame keeps apart.
    struct kept_ways {
        memo ways;
        plain_tunnel_way tunnels[memo::slots];
        plain_way_sources sources[memo::slots];
        bool holds = false;  // for the thread's next frame, as far as the ways' own entries say
        // The frame before met only ways that may be kept, as a frame of plain traffic does: only then
        // does the next note what its ways were found from (sources), which one that meets other ways
        // would note for nothing.
        bool keepable = false;
        u64 written = 0;  // table_writes::count() before they were found
    };
    static thread_memo<plain_known_ways, until_tables_written>& known_of() {
        static thread_local thread_memo<plain_known_ways, until_tables_written> known;
        return known;
    }
    // Keeps the way just found afresh, `alone_`, where it may be known.
    FWD_COLD void know(env_t env, u32 leaf_index);
    // Not in the thread's own storage, which a plug-in has little of.
    static kept_ways& kept_of(bool across_frames) {
        static thread_local std::unique_ptr<kept_ways> for_frame, from_frame_to_frame;
        std::unique_ptr<kept_ways>& kept = across_frames ? from_frame_to_frame : for_frame;
        if (!kept) [[unlikely]]
            kept = std::make_unique<kept_ways>();
        return *kept;
    }
    // Whether the ways that the frame before kept still hold; and their queues' fill as it is now.
    bool still_hold();

    plain_leaf_way* take(env_view env, const stage_sender& out, u32 leaf_index);
    plain_input* take_input(env_t env, u32 uidb_index);
    static void count(env_t env, const plain_leaf_way& way, const plain_tunnel_way& tunnel);
    FWD_COLD static void count_tunnel(env_t env, const plain_leaf_way& way, const plain_tunnel_way& tunnel);
    void count_input(env_t env);

    memo_backoff& backoff_;
    bool keeps_;  // ways, in this frame
    bool across_;
    bool noting_;        // the sources of the ways that the frame takes
    bool noted_ = true;  // and each way that it took was read after its sources' bytes (take)
    bool head_ends_ = false;
    plain_input input_;
    kept_ways& kept_;
    plain_leaf_way alone_;
    plain_ways_out ways_out_;
    plain_known_ways* known_ = nullptr;  // of IPv6, for a node that takes ways across frames
};

// The nodes that forward plain packets: "vek-ingress", and the input node's plain pass
// (vek/input/pass.h). Each calls a copy of its own of the routed packet's way, which it has in line as the
// one caller of that copy.
enum class plain_caller : u8 { ingress, input };

// The plain packets of one frame of "vek-ingress", or of the input node's plain pass.
class plain_packets {
public:
    // `across_frames` as for plain_ways.
    plain_packets(vlib_main_t& vm, stage_sender& out, env_t env, bool across_frames = false)
        : sent_(vm, out), env_(env), v4_(across_frames), v6_(across_frames) {}
    plain_packets(const plain_packets&) = delete;
    ~plain_packets() {
        v4_.count(env_);
        v6_.count(env_);
        bridged_.count(env_);
    }

    // Forwards the packet if it is plain, and answers whether it did. If not, it has done nothing that
    // forwarding or the agent can see. A plain packet of any kind is in one buffer, and not traced.
    // `Caller` is the node's own, so that each node's frame loop has the routed packet's way in line. The
    // input node's pass gives only packets that its decode has just taken from the line.
    // The input node's pass gives too where the slot of an IPv4 packet's way lies as its lookup noted it
    // (plain_ways::slot_of_leaf), or 0; read for an IPv4 packet alone. It asks itself first whether the
    // plain way is open to the packet (stage_sender::plain_open), of the sender that it holds in hand.
    template <plain_caller Caller = plain_caller::ingress>
    FWD_INLINE bool forwards(env_t env, vlib_buffer_t& buffer, u32 index, const u8* way_slot = nullptr) {
        const vek_vnet_buffer_st& metadata = vek_buffer(buffer);
        if ((Caller != plain_caller::input && !sent_.out.plain_open(buffer)) ||
            buffer.flags & (BUFFER_TRACED | BUFFER_NEXT_PRESENT) ||
            (Caller != plain_caller::input && metadata.dst_format != DST_FORMAT_LINE))
            return false;
        const u32 pipeline = metadata.baf_hdr[baf_f::rt_result];
        if (pipeline == PROT_DECODE_VECTOR_IPV4_RACETRACK)
            return forward<ipv4_family, Caller>(env, buffer, index, v4_,
                                                Caller == plain_caller::input ? *way_slot : 0) ||
                   (v4_.meets_head_ends() && head_end(env, buffer, index, v4_));
        if (pipeline == PROT_DECODE_VECTOR_IPV6_RACETRACK)
            return forward<ipv6_family, Caller>(env, buffer, index, v6_, 0) ||
                   (v6_.meets_head_ends() && head_end(env, buffer, index, v6_));
        // The input node's pass takes routed packets alone: the other kinds keep one caller each.
        if constexpr (Caller == plain_caller::ingress) {
            if (pipeline == PROT_DECODE_VECTOR_MPLS_NORMAL) return swapped(env, buffer, index);
            if (pipeline == PROT_DECODE_VECTOR_VPWS_RACETRACK)
                return to_port<forward_plain_cross_connect>(env, buffer, index);
            if (pipeline == PROT_DECODE_VECTOR_VPLS_RACETRACK) return bridged(env, buffer, index);
        }
        if (pipeline == PROT_DECODE_VECTOR_IPV4_NORMAL) {  // most interfaces with features decline it here
            const plain_input* const input = v4_.input(env, metadata.baf_hdr[baf_f::uidb_index]);
            if (!input) return false;
            if (input->takes_normal) [[likely]]
                return forward_normal(env, buffer, index);
            return input->takes_featured && forward_featured(env, buffer, index);
        }
        if constexpr (Caller == plain_caller::ingress)
            if (pipeline == PROT_DECODE_VECTOR_VPWS_NORMAL) [[unlikely]]
                return to_port<forward_plain_retagged_cross_connect>(env, buffer, index);
        return false;
    }

    // For the input node's pass, once its frame is done: how many of its packets it forwarded, which the
    // ways of its racetrack packets to the ports' output nodes do not count themselves.
    FWD_INLINE void forwarded_in_all(u32 packets) { sent_.forwarded_in_all(packets); }

    // Writes the counts of the frame's plain swaps, once it is done: for "vek-ingress", whose frames alone
    // meet them, so that the input node's pass has nothing more to do at its frame's end.
    FWD_INLINE void count_swaps() {
        if (swaps_) swaps_->count(env_);
    }

    // The IPv4 ways, whose slots the input node's pass has its lookup note.
    const plain_ways<ipv4_family>& v4_ways() const { return v4_; }
    // Whether the frame keeps the ways of the family's leaves (plain_ways::keeps).
    FWD_INLINE bool keeps_ways(bool v6) const { return v6 ? v6_.keeps() : v4_.keeps(); }
    // Asks, ahead of a routed packet's step, for the first paths of its leaf, whose member the flow hash
    // will choose; but not where the frame is likely to have found the leaf's way (plain_ways::likely_knows),
    // and a plain packet of it reads none of them; nor where the thread knows ways of the family's leaves
    // (plain_known_ways), whose slot it asks for instead. Only ever a guess: any buffer may be given.
    FWD_INLINE void ask_for_paths(const vlib_buffer_t& buffer) const {
        const vek_vnet_buffer_st& memo = vek_buffer(buffer);
        const u32 leaf_index = memo_leaf_index(memo);
        if (!leaf_index ||
            (memo.plu_flags & PLU_V4_FWD ? v4_.likely_knows(leaf_index) : v6_.likely_knows(leaf_index)))
            return;
        if (memo.plu_flags & PLU_V4_FWD ? v4_.ask_for_known(leaf_index) : v6_.ask_for_known(leaf_index))
            return;
        const ip_ufib_leaf_st* const leaf = table_entry<IP_LEAF_STR>(leaf_index);
        if (!leaf || leaf->has_exception()) return;
        if ((*leaf)[leaf_f::recursive])
            prefetch_entry<R_LDI_STR>((*leaf)[leaf_f::r_fwd::rldi_ptr]);
        else if (!(*leaf)[leaf_f::fast_switch])
            prefetch_entry<NR_LDI_STR>((*leaf)[leaf_f::nr_fwd::nrldi_ptr]);
    }

private:
    // The pipeline by which a routed packet entered, and for the normal one whether its interface has the
    // features that take_featured() sees to.
    enum class routed_entry : u8 { racetrack, normal, featured };

    template <class Family, plain_caller Caller>
    bool forward(env_t env, vlib_buffer_t& buffer, u32 index, plain_ways<Family>& ways, u8 way_slot);
    // The body of forward() and its sisters of the normal pipeline, in line in each (routed.cpp).
    template <class Family, routed_entry Entry, plain_caller Caller>
    FWD_INLINE bool forward_routed(env_t env, vlib_buffer_t& buffer, u32 index, plain_ways<Family>& ways,
                                   u8 way_slot = 0);
    // Its part once the packet's way is found, for a way that is `Straight` (plain_leaf_way::straight) or
    // any other.
    template <class Family, routed_entry Entry, bool Straight, plain_caller Caller>
    FWD_INLINE bool forward_by_way(env_t env, vlib_buffer_t& buffer, u32 index, typename Family::header& ip,
                                   plain_input& input, plain_leaf_way& way);
    // The same for a racetrack's IPv4 packet of a straight way, before its environment is started.
    template <class Family, plain_caller Caller>
    FWD_INLINE bool forward_steadily(env_t env, vlib_buffer_t& buffer, u32 index, typename Family::header& ip,
                                     plain_input& input, plain_leaf_way& way);
    // The same for a racetrack's IPv6 packet that takes the known way of its leaf, before its environment is
    // started; false, having done nothing, if the packet asks more of its way than it knows.
    template <class Family, plain_caller Caller>
    FWD_INLINE bool forward_known(env_t env, vlib_buffer_t& buffer, u32 index, typename Family::header& ip,
                                  plain_input& input, const plain_known_way& way);
    // The packet by the known way of its leaf (forward_known), where the frame leaves it to find its way
    // and the thread knows it. Out of line, so that the frame's loop stays small for the frames that keep
    // their ways.
    template <class Family, plain_caller Caller>
    [[gnu::noinline]] bool by_known_way(env_t env, vlib_buffer_t& buffer, u32 index,
                                        typename Family::header& ip, plain_input& input,
                                        const plain_ways<Family>& ways);
    // Declines a packet whose environment forward_routed() had not yet started, having started it: what a
    // packet declined leaves for the steps after.
    FWD_COLD static bool start_declined(env_t env, vlib_buffer_t& buffer) {
        start_packet(env, buffer);
        return false;
    }
    // Out of line, so that the racetrack's way stays in the frame's loop.
    [[gnu::noinline]] bool forward_normal(env_t env, vlib_buffer_t& buffer, u32 index);
    [[gnu::noinline]] bool forward_featured(env_t env, vlib_buffer_t& buffer, u32 index);
    // Out of line too: the racetrack packet that forward() has just declined, if its leaf's way, not plain,
    // may be a plain head end (srv6.h, gre.h).
    template <class Family>
    [[gnu::noinline]] bool head_end(env_t env, vlib_buffer_t& buffer, u32 index, plain_ways<Family>& ways);
    // The SRv6 head end's, once the packet's receiving interface and its leaf's way, `leaf_way`, are found.
    template <class Family>
    [[gnu::noinline]] bool srv6_head_end(env_t env, vlib_buffer_t& buffer, u32 index, plain_input& input,
                                         const plain_leaf_way& leaf_way);
    // And the GRE head end's apart, so that the SRv6 head end's keeps its registers.
    template <class Family>
    [[gnu::noinline]] bool gre_head_end(env_t env, vlib_buffer_t& buffer, u32 index, plain_ways<Family>& ways,
                                        plain_input& input, plain_leaf_way& leaf_way);
    // A kind whose plain way leads straight to a port, by `Forward` (circuit.h).
    template <u32 (*Forward)(env_t, vlib_buffer_t&)>
    bool to_port(env_t env, vlib_buffer_t& buffer, u32 index);
    // The same of the bridged frame, whose way keeps what the frame's bridged frames share.
    bool bridged(env_t env, vlib_buffer_t& buffer, u32 index);
    // And of the label swap, whose ways the thread keeps for the frame (label.h).
    bool swapped(env_t env, vlib_buffer_t& buffer, u32 index);

    passed_on sent_;
    env_t env_;
    plain_ways<ipv4_family> v4_;
    plain_ways<ipv6_family> v6_;
    plain_bridged_frames bridged_;
    plain_swaps* swaps_ = nullptr;  // once the frame has met a swap
};

}  // namespace fwd
