#include "support/both_ways.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/detail/graph.h"
#include "host/threads.h"
#include "npu/env.h"
#include "npu/settings.h"
#include "wire/inject_headers.h"

namespace fwd {

namespace {

// Every count that forwarding keeps, as each thread has it. The router is idle while they are read. They are
// copied as they lie and compared a block at a time, since they run to hundreds of thousands and few change.
struct counts {
    std::vector<std::vector<u64>> pairs;  // of each worker, its bytes and packets by statistics pointer
    std::vector<u64> single;
    std::vector<u64> nodes;  // in the order of each_node_count
    u64 egress_node_packets = 0;
};

// Which of the traffic manager's nodes takes a packet out of its queue, the one it entered by or the one that
// polls in the background, depends on how the packets came to it in frames, which the plain way changes: what
// the two dequeued is one count, under the first.
std::tuple<u32, bool, u32> counted_as(const vlib_node_runtime_t& runtime, u32 node, u32 code) {
    static const auto dequeued = [](const vlib_node_runtime_t& of, u32 error) {
        return error < of.description.errors.size() && of.description.errors[error] == "packets dequeued";
    };
    if (runtime.description.name != "vek-tm-bg-deq" || !dequeued(runtime, code)) return {node, false, code};
    for (u32 other = 0; other < graph_nodes().size(); ++other) {
        const vlib_node_runtime_t& tm = runtime.vm.node(other);
        if (tm.description.name == "vek-tm")
            for (u32 error = 0; error < tm.description.errors.size(); ++error)
                if (dequeued(tm, error)) return {other, false, error};
    }
    return {node, false, code};
}

// Visits each node's errors and reasons on each thread, always in the same order.
template <class Visit>
void each_node_count(const Visit& visit) {
    for (u32 node = 0; node < graph_nodes().size(); ++node)
        for (const vlib_worker_thread_t& thread : vlib_worker_threads()) {
            const vlib_node_runtime_t& runtime = thread.vm->node(node);
            for (u32 code = 0; code < runtime.error_counters.size(); ++code)
                visit(runtime, node, false, code, u64(runtime.error_counters[code]));
            for (u32 code = 0; code < runtime.reason_counters.size(); ++code)
                visit(runtime, node, true, code, u64(runtime.reason_counters[code]));
        }
}

// Into the same room each time: a fresh copy of the pairs would fault in megabytes of pages.
void read_counts(counts& now) {
    static_assert(sizeof(dual_64b_stats_st) == 2 * sizeof(u64));
    now.pairs.resize(worker_envs().size());
    for (size_t n = 0; n < worker_envs().size(); ++n) {
        const auto dual = worker_envs()[n]->stats.dual;
        now.pairs[n].resize(2 * dual.size());
        std::memcpy(now.pairs[n].data(), static_cast<const void*>(dual.data()), dual.size_bytes());
    }
    now.single.resize(num_static_counters);
    for (u32 n = 0; n < num_static_counters; ++n) now.single[n] = dpa_env()->stats.single[n];
    for (const env_t env : worker_envs())
        for (u32 n = 0; n < num_static_counters; ++n) now.single[n] += env->stats.single[n];
    now.nodes.clear();
    each_node_count(
        [&](const vlib_node_runtime_t&, u32, bool, u32, u64 value) { now.nodes.push_back(value); });
    now.egress_node_packets = 0;
    for (u32 node = 0; node < graph_nodes().size(); ++node)
        for (const vlib_worker_thread_t& thread : vlib_worker_threads())
            if (thread.vm->node(node).description.name == "vek-egress")
                now.egress_node_packets += thread.vm->node(node).vectors;
}

// What each pair rose by, summed over the threads.
void add_pairs_risen(std::map<u32, cp_count>& risen, const std::vector<u64>& before,
                     const std::vector<u64>& after) {
    constexpr size_t block = 64;  // words
    for (size_t from = 0; from < after.size(); from += block) {
        const size_t to = std::min(after.size(), from + block);
        if (std::memcmp(&before[from], &after[from], (to - from) * sizeof(u64)) == 0) continue;
        for (size_t word = from; word < to; word += 2)
            if (after[word] != before[word] || after[word + 1] != before[word + 1]) {
                cp_count& pair = risen[u32(word / 2)];
                pair.bytes += after[word] - before[word];
                pair.packets += after[word + 1] - before[word + 1];
            }
    }
}

// A tunnel numbers the packets that it sends: the identification of the outer header, and so its checksum,
// are each packet's own, and go on from one run to the next. Whether its checksum holds for the
// identification it was given is kept in its place, for the ways to agree on: a header that the router only
// routed keeps a checksum that was wrong when it came, each way alike. `ip` is where the header would be.
frame_bytes without_tunnel_number_at(frame_bytes packet, size_t ip) {
    const auto tunnelled = [](u8 protocol) {
        return protocol == IP_PROTO_GRE || protocol == IP_PROTO_IPV4 || protocol == IP_PROTO_IPV6;
    };
    if (packet.size() >= ip + 20 && tunnelled(packet[ip + 9])) {
        const size_t header_length = std::min<size_t>(size_t{packet[ip] & 0xfU} * 4, packet.size() - ip);
        u32 sum = 0;
        for (size_t at = 0; at + 1 < header_length; at += 2) sum += load_be<u16>(&packet[ip + at]);
        while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
        for (const size_t at : {4, 5, 10, 11}) packet[ip + at] = 0;
        packet[ip + 10] = sum != 0xffff;
    }
    return packet;
}

// Of a frame sent, whose IPv4 header may stand behind tags.
frame_bytes without_tunnel_number(frame_bytes frame) {
    size_t ip = 14;
    while (frame.size() >= ip + 20 && is_vlan_tag(load_be<u16>(&frame[ip - 2]))) ip += 4;
    if (frame.size() < ip + 20 || load_be<u16>(&frame[ip - 2]) != ETHERTYPE_IPV4) return frame;
    return without_tunnel_number_at(std::move(frame), ip);
}

// Of a packet punted, where its header says that its network header starts: a tunnel's packet that its
// own way out punts, as one too long for the path, carries the number too.
frame_bytes without_tunnel_number(const cp_punt& punt) {
    const size_t ip = punt.header[punt_hdr_f::network_start_offset];
    frame_bytes packet(punt.packet.begin(), punt.packet.end());
    if (packet.size() < ip + 20 || packet[ip] >> 4 != 4) return packet;
    return without_tunnel_number_at(std::move(packet), ip);
}

// A timing packet is punted with the time at which it arrived, which moves on from one run to the next.
frame_bytes without_arrival_time(frame_bytes feature_header) {
    if (feature_header.size() == rx_timestamp_hdr_st::size || feature_header.size() == ipsla_hdr_st::size)
        std::fill(feature_header.begin(), feature_header.end(), 0);
    return feature_header;
}

}  // namespace

forwarded forwarded_by(way taken, const sender& send) {
    const bool two_nodes_were = std::exchange(plane_settings.two_stage_nodes, taken != way::plain),
               general_was = std::exchange(plane_settings.general_input, taken == way::general_input);
    static counts before, after;  // one call at a time
    read_counts(before);
    const std::vector<outcome> results = send();
    read_counts(after);
    plane_settings.two_stage_nodes = two_nodes_were;
    plane_settings.general_input = general_was;

    forwarded seen;
    for (const outcome& result : results) {
        for (const sent_frame& frame : result.sent)
            seen.sent.emplace(frame.port, without_tunnel_number(frame.bytes));
        for (const auto& [port, metadata] : result.sent_metadata) seen.metadata.emplace(port, metadata);
        for (const cp_punt& punt : result.punts) {
            const bytes_view header = bytes_of(punt.header);
            seen.punts.emplace(u8(punt.priority), frame_bytes(header.begin(), header.end()),
                               without_arrival_time(punt.feature_header), without_tunnel_number(punt));
        }
    }
    for (size_t n = 0; n < after.pairs.size(); ++n)
        add_pairs_risen(seen.pairs, before.pairs[n], after.pairs[n]);
    for (u32 n = 0; n < num_static_counters; ++n)
        if (after.single[n] != before.single[n])
            seen.counted[counter(n)] = after.single[n] - before.single[n];
    size_t at = 0;
    each_node_count([&](const vlib_node_runtime_t& runtime, u32 node, bool reason, u32 code, u64) {
        const u64 was = before.nodes[at], is = after.nodes[at];
        ++at;
        if (is != was)
            seen.nodes[reason ? std::tuple{node, true, code} : counted_as(runtime, node, code)] += is - was;
    });
    seen.egress_node_packets = after.egress_node_packets - before.egress_node_packets;
    return seen;
}

forwarded_ways forwarded_each_way(const sender& send) {
    forwarded_ways seen;
    seen.general_input = forwarded_by(way::general_input, send);
    seen.two_nodes = forwarded_by(way::two_nodes, send);
    seen.plain = forwarded_by(way::plain, send);
    return seen;
}

void PrintTo(const cp_count& count, std::ostream* out) { *out << count.packets << "/" << count.bytes; }

void expect_same(const forwarded& with, const forwarded& without) {
    EXPECT_EQ(with.sent, without.sent) << "the frames sent";
    EXPECT_EQ(with.metadata, without.metadata) << "the metadata of the buffers sent";
    EXPECT_EQ(with.punts, without.punts) << "the punts";
    EXPECT_EQ(with.counted, without.counted) << "the static counters";
    EXPECT_EQ(with.pairs, without.pairs) << "the pairs of counters";
    EXPECT_EQ(with.nodes, without.nodes) << "the nodes' errors and reasons";
}

void expect_same(const forwarded_ways& seen) {
    {
        SCOPED_TRACE("the plain way against the two nodes");
        expect_same(seen.plain, seen.two_nodes);
    }
    SCOPED_TRACE("the general input against the plain");
    expect_same(seen.general_input, seen.two_nodes);
    EXPECT_EQ(seen.general_input.egress_node_packets, seen.two_nodes.egress_node_packets);
}

std::string edge_case_name(std::string_view words) {
    std::string name(words);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(u8(c)); }, '_');
    return name;
}

}  // namespace fwd
