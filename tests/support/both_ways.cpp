#include "support/both_ways.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "base/clock.h"
#include "dplane/l2/bridge/mac_table.h"
#include "host/detail/graph.h"
#include "host/threads.h"
#include "npu/env.h"
#include "npu/settings.h"
#include "support/counter_changes.h"
#include "support/written_words.h"
#include "tables/memory.h"
#include "tables/policer/records.h"
#include "wire/inject_headers.h"

namespace fwd {

namespace {

// Which of the traffic manager's nodes takes a packet out of its queue, the one it entered by or the one that
// polls in the background, depends on how the packets came to it in frames, which the plain way changes: what
// the two dequeued is one count, under the first.
std::tuple<u32, bool, u32> counted_as(const vlib_node_runtime_t& runtime, u32 node, u32 code) {
    static const auto dequeued = [](const vlib_node_runtime_t& of, u32 error) {
        return error < of.description.errors.size() && of.description.errors[error] == "packets dequeued";
    };
    if (runtime.description.name != "vek-tm-bg-deq" || !dequeued(runtime, code)) return {node, false, code};
    for (u32 other = 0; other < graph_nodes().size(); ++other) {
        const vlib_node_runtime_t& tm = runtime.vm().node(other);
        if (tm.description.name == "vek-tm")
            for (u32 error = 0; error < tm.description.errors.size(); ++error)
                if (dequeued(tm, error)) return {other, false, error};
    }
    return {node, false, code};
}

// What "vek-egress" was given, on every thread.
u64 egress_node_packets() {
    static const u32 egress = vlib_node_by_name("vek-egress");
    u64 total = 0;
    for (const vlib_worker_thread_t& thread : vlib_worker_threads()) total += thread.vm->node(egress).vectors;
    return total;
}

// Every count that forwarding keeps, of every thread: hundreds of thousands, of which a frame changes a
// few, so what changed is found by the pages written. The router is idle while they are read.
counter_changes& counts() {
    static counter_changes changes(
        {counter_part::single, counter_part::pair, counter_part::node_error, counter_part::node_reason});
    return changes;
}

// The static policers' buckets, which punts draw on and time fills: the clock stands still, so the way that
// ran first would take a burst that the ways after it never saw, and they would police what it passed. Each
// way gives back what its traffic took, the buckets and the time each was last filled at, of every policer
// whose settings did not change meanwhile: one that the control plane wrote keeps what it was given. Few
// pages change, so a reader watches them (support/written_words.h).
class policer_buckets {
public:
    policer_buckets() {
        constexpr str_numbers_en table = STATIC_POLICER_STR;
        const table_row& row = table_of(table);
        const bytes_span bytes =
            table_bytes(row.map, convert_index_to_ptr(table, 0),
                        u64{table_index_bound(table, table_memory.lite)} * row.entry_size);
        if (row.entry_size != sizeof(record) || bytes.empty()) return;
        words_ = {reinterpret_cast<u64*>(bytes.data()), bytes.size() / sizeof(u64)};
        reader_ = std::make_unique<written_words>(words_, false, vlib_worker_threads().size() > 1);
    }

    // Before a way: what it is to give back.
    void hold() {
        if (reader_) reader_->look([](size_t, u64, u64) {});
    }
    void give_back() {
        if (!reader_) return;
        constexpr size_t words_per_record = sizeof(record) / sizeof(u64);
        std::map<size_t, std::vector<std::pair<size_t, u64>>> taken;  // by record, its state as it was
        std::set<size_t> written;                                     // records whose settings changed
        reader_->look([&](size_t word, u64 was, u64) {
            if (is_state(word % words_per_record))
                taken[word / words_per_record].emplace_back(word, was);
            else
                written.insert(word / words_per_record);
        });
        for (const auto& [policer, state] : taken)
            if (!written.contains(policer))
                for (const auto& [word, was] : state) words_[word] = was;
    }

private:
    using record = policer_read_response_type_st;
    static bool is_state(size_t word) {
        const size_t offset = word * sizeof(u64);
        return offset == offsetof(record, last_update_time) || offset == offsetof(record, current_bucket) ||
               offset == offsetof(record, extended_bucket);
    }

    std::span<u64> words_;
    std::unique_ptr<written_words> reader_;
};

policer_buckets& buckets() {
    static policer_buckets held;
    return held;
}

// The state that forwarding leaves in the tables, put back after each way so that the next starts from the
// same: the bridges' addresses, their places and the queue of free ones, the learn counts, the policers'
// buckets. Every word of table memory is watched (support/written_words.h), so whatever a way wrote is put
// back, and the count of addresses in use with them. What a way wrote of the MAC table is told, as it left
// it, for the ways to be held to the same addresses.
class held_tables {
public:
    held_tables() {
        const bool others_write = vlib_worker_threads().size() > 1;
        for (const bytes_span map : {table_memory.mmap_memory, table_memory.mmap_memory_24b}) {
            const std::span<u64> words{reinterpret_cast<u64*>(map.data()), map.size() / sizeof(u64)};
            maps_.push_back({words, std::make_unique<written_words>(words, false, others_write)});
        }
        const u8* const first = hash_memory<u8>(mac_table.vbase);
        const size_t bytes = size_t{mac_table.max_entries} * sizeof(stored_mac);
        if (first && hash_memory<u8>(mac_table.vbase, bytes)) {
            macs_from_ = size_t(first - table_memory.mmap_memory.data()) / sizeof(u64);
            macs_to_ = macs_from_ + bytes / sizeof(u64);
        }
    }

    // Before the first way: what the others are to start from.
    void hold() {
        for (const auto& [words, reader] : maps_) reader->look([](size_t, u64, u64) {});
        in_use_ = l2fib_entries_in_use;
    }

    // After a way: each word that it wrote as it was. The reader finds them changed back at the next look,
    // which holds them.
    void give_back(std::map<size_t, u64>& learnt) {
        for (bool main = true; const auto& [words, reader] : maps_) {
            const auto put_back = [&](size_t word, u64 was, u64 is) {
                if (main && word >= macs_from_ && word < macs_to_) learnt[word - macs_from_] = is;
                words[word] = was;
            };
            // By reference: its captures are more than the visitor holds without an allocation.
            reader->look(std::ref(put_back));
            main = false;
        }
        l2fib_entries_in_use = in_use_;
    }

private:
    struct map {
        std::span<u64> words;
        std::unique_ptr<written_words> reader;
    };
    std::vector<map> maps_;
    size_t macs_from_ = 0, macs_to_ = 0;  // the words of the MAC table's entries in the main map
    u32 in_use_ = 0;
};

held_tables& held() {
    static held_tables tables;
    return tables;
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
frame_bytes without_tunnel_number(const punt_hdr_st& header, frame_bytes packet) {
    const size_t ip = header[punt_hdr_f::network_start_offset];
    if (packet.size() < ip + 20 || packet[ip] >> 4 != 4) return packet;
    return without_tunnel_number_at(std::move(packet), ip);
}

// A timing packet is punted with the time at which it arrived, which moves on from one run to the next.
frame_bytes without_arrival_time(frame_bytes feature_header) {
    if (feature_header.size() == rx_timestamp_hdr_st::size || feature_header.size() == ipsla_hdr_st::size)
        std::fill(feature_header.begin(), feature_header.end(), 0);
    return feature_header;
}

// With `tables`, the tables are held before the way and given back after it, and the policers' buckets
// with them. `counts_looked_at`: nothing has run since the way before it ended with a look at the counts.
forwarded forwarded_from(way taken, const sender& send, held_tables* tables, bool counts_looked_at = false) {
    const bool two_nodes_were = std::exchange(plane_settings.two_stage_nodes, taken != way::plain),
               general_was = std::exchange(plane_settings.general_input, taken == way::general_input);
    if (!counts_looked_at) counts().look([](const counter_change&) {});  // what came before
    tables ? tables->hold() : buckets().hold();
    const u64 egress_before = egress_node_packets(), ticks_before = clock_ticks();
    std::vector<outcome> results = send();
    const u64 egress_after = egress_node_packets();
    forwarded seen;
    tables ? tables->give_back(seen.learnt) : buckets().give_back();
    // The scan that ages the addresses goes on from where it stopped, so where a way moved the clock, each
    // way's scan may have visited other places of the table.
    if (clock_ticks() != ticks_before) seen.learnt.clear();
    plane_settings.two_stage_nodes = two_nodes_were;
    plane_settings.general_input = general_was;

    for (outcome& result : results) {  // taken apart, not copied
        for (sent_frame& frame : result.sent)
            seen.sent.emplace(frame.port, without_tunnel_number(std::move(frame.bytes)));
        for (auto& [port, metadata] : result.sent_metadata) seen.metadata.emplace(port, std::move(metadata));
        for (cp_punt& punt : result.punts) {
            const bytes_view header = bytes_of(punt.header);
            seen.punts.emplace(u8(punt.priority), frame_bytes(header.begin(), header.end()),
                               without_arrival_time(std::move(punt.feature_header)),
                               without_tunnel_number(punt.header, std::move(punt.packet)));
        }
    }
    // What each rose by, over the threads; one that sums to no change is then left out.
    counts().look([&](const counter_change& change) {
        const u64 risen = change.is - change.was;
        switch (change.part) {
        case counter_part::single: seen.counted[counter(change.index)] += risen; break;
        case counter_part::pair:
            (change.packets ? seen.pairs[change.index].packets : seen.pairs[change.index].bytes) += risen;
            break;
        case counter_part::node_error:
            seen.nodes[counted_as(vlib_worker_threads()[0].vm->node(change.node), change.node,
                                  change.index)] += risen;
            break;
        case counter_part::node_reason: seen.nodes[{change.node, true, change.index}] += risen; break;
        }
    });
    std::erase_if(seen.counted, [](const auto& single) { return single.second == 0; });
    seen.egress_node_packets = egress_after - egress_before;
    return seen;
}

}  // namespace

forwarded forwarded_by(way taken, const sender& send) { return forwarded_from(taken, send, nullptr); }

forwarded_ways forwarded_each_way(const sender& send, control_tables* from_one_state) {
    held_tables* const tables = from_one_state ? &held() : nullptr;
    // Kept from one call to the next: a copy of the places into it takes the room of the last.
    static control_tables::taken_places taken;
    if (from_one_state) taken = from_one_state->taken();
    // Each way ends with a look at the counts, and only the control plane's own record of its places is
    // given back before the next begins: that look is the next one's start.
    const auto taken_way = [&](way which, bool counts_looked_at) {
        forwarded seen = forwarded_from(which, send, tables, counts_looked_at);
        if (from_one_state) from_one_state->give_back(taken);
        return seen;
    };
    forwarded_ways seen;
    seen.general_input = taken_way(way::general_input, false);
    seen.two_nodes = taken_way(way::two_nodes, true);
    seen.plain = taken_way(way::plain, true);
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
    EXPECT_EQ(with.learnt, without.learnt) << "the bridges' addresses";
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
