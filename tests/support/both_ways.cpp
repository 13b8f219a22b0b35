#include "support/both_ways.h"

#include <algorithm>
#include <cctype>

#include "host/detail/graph.h"
#include "host/threads.h"
#include "npu/env.h"
#include "npu/settings.h"
#include "wire/inject_headers.h"

namespace fwd {

namespace {

// Every count that forwarding keeps, summed over the threads.
struct counts {
    std::vector<cp_count> pairs;
    std::vector<u64> single;
    std::map<std::tuple<u32, bool, u32>, u64> nodes;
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

counts read_counts() {
    counts now;
    for (const env_t env : worker_envs()) {
        const auto dual = env->stats.dual;
        if (now.pairs.empty()) now.pairs.resize(dual.size());
        for (size_t n = 0; n < dual.size(); ++n) {
            now.pairs[n].packets += dual[n].pkt_count;
            now.pairs[n].bytes += dual[n].byte_count;
        }
    }
    now.single.resize(num_static_counters);
    for (u32 n = 0; n < num_static_counters; ++n) now.single[n] = dpa_env()->stats.single[n];
    for (const env_t env : worker_envs())
        for (u32 n = 0; n < num_static_counters; ++n) now.single[n] += env->stats.single[n];
    for (u32 node = 0; node < graph_nodes().size(); ++node)
        for (const vlib_worker_thread_t& thread : vlib_worker_threads()) {
            const vlib_node_runtime_t& runtime = thread.vm->node(node);
            for (u32 code = 0; code < runtime.error_counters.size(); ++code)
                now.nodes[counted_as(runtime, node, code)] += runtime.error_counters[code];
            for (u32 code = 0; code < runtime.reason_counters.size(); ++code)
                now.nodes[{node, true, code}] += runtime.reason_counters[code];
            if (runtime.description.name == "vek-egress") now.egress_node_packets += runtime.vectors;
        }
    return now;
}

// A tunnel numbers the packets that it sends: the identification of the outer header, and so its checksum,
// are each packet's own, and go on from one run to the next. The header may stand behind tags. Its checksum
// must still hold for the identification it was given, whichever way wrote it.
frame_bytes without_tunnel_number(frame_bytes frame) {
    size_t ip = 14;
    while (frame.size() >= ip + 20 && is_vlan_tag(load_be<u16>(&frame[ip - 2]))) ip += 4;
    const auto tunnelled = [](u8 protocol) {
        return protocol == IP_PROTO_GRE || protocol == IP_PROTO_IPV4 || protocol == IP_PROTO_IPV6;
    };
    if (frame.size() >= ip + 20 && load_be<u16>(&frame[ip - 2]) == ETHERTYPE_IPV4 &&
        tunnelled(frame[ip + 9])) {
        const size_t header_length = std::min<size_t>(size_t{frame[ip] & 0xfU} * 4, frame.size() - ip);
        u32 sum = 0;
        for (size_t at = 0; at + 1 < header_length; at += 2) sum += load_be<u16>(&frame[ip + at]);
        while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
        EXPECT_EQ(sum, 0xffffU) << "the checksum of a tunnel's outer header";
        for (const size_t at : {4, 5, 10, 11}) frame[ip + at] = 0;
    }
    return frame;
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
    const counts before = read_counts();
    const std::vector<outcome> results = send();
    const counts after = read_counts();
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
                               without_arrival_time(punt.feature_header), punt.packet);
        }
    }
    for (size_t n = 0; n < after.pairs.size(); ++n)
        if (after.pairs[n] != before.pairs[n])
            seen.pairs[u32(n)] = {after.pairs[n].packets - before.pairs[n].packets,
                                  after.pairs[n].bytes - before.pairs[n].bytes};
    for (u32 n = 0; n < num_static_counters; ++n)
        if (after.single[n] != before.single[n])
            seen.counted[counter(n)] = after.single[n] - before.single[n];
    for (const auto& [key, count] : after.nodes) {
        const auto old = before.nodes.find(key);
        const u64 was_counted = old == before.nodes.end() ? 0 : old->second;
        if (count != was_counted) seen.nodes[key] = count - was_counted;
    }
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
