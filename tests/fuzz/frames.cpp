// Frames from the wire, on any port: each record of the input is one, and its kind is the port. Each input
// is offered one frame at a time, so that each must come to an end of its own. Then it is offered at once,
// each port taking its frames in one burst, by the plain way, without it, and without the input node's plain
// way too, from the same state, and must come to the same frames, punts, counts and learnt addresses every
// way: what the plain way works out once a frame is held to what the two stage nodes do for each packet. Each
// frame is also classified by both ways of the input node, alone and four at a time.
#include <algorithm>
#include <array>

#include "base/clock.h"
#include "fuzz/fuzz_router.h"
#include "support/both_ways.h"
#include "support/input_ways.h"

namespace fwd {

const char* const fuzz_name = "frames";

namespace {

// Whether a way learnt an address again from another place than it had.
bool moves_an_address(const forwarded_ways& seen) {
    constexpr std::array moved = {counter::l2_ingress_mac_move, counter::l2_ingress_mac_move_policed,
                                  counter::l2_ingress_mac_move_skipped, counter::l2_bvi_mac_move_attempt,
                                  counter::l2_mac_move_on_egress_np};
    return std::ranges::any_of(
        std::array{&seen.plain, &seen.two_nodes, &seen.general_input}, [&](const forwarded* way) {
            return std::ranges::any_of(moved, [&](counter which) { return way->counted.contains(which); });
        });
}

}  // namespace

void fuzz_one(bytes_view input) {
    // The statistics export reads every pair of counters at each pass, whatever the frames did, and took
    // half of each input's time; the control target keeps it running.
    [[maybe_unused]] static const bool export_stopped = [] {
        router().run("test dpa stat-thread off");
        return true;
    }();
    const std::vector<fuzz_record> records = fuzz_records(input);
    std::vector<std::pair<u32, frame_bytes>> frames;
    frames.reserve(std::min<size_t>(records.size(), 64));
    for (const fuzz_record& record : records)
        if (frames.size() < 64)
            frames.emplace_back(record.kind, frame_bytes(record.bytes.begin(), record.bytes.end()));
    // As the input node is given them, made once: each is classified several times over.
    std::vector<arriving_frame> arriving;
    arriving.reserve(frames.size());
    for (const auto& [port, frame] : frames) arriving.push_back({sw_if_index_of(router().port(port)), frame});
    plain_frames plain;
    for (arriving_frame& frame : arriving) {
        for (const u8 l2_len : {14, 18}) {
            frame.l2_len = l2_len;
            classify_both_ways(plain, frame);
        }
        frame.l2_len = 14;
    }
    // Four at a time, from each frame on, once the interface of the first is learnt.
    for (size_t at = 0; at + 4 <= arriving.size(); ++at) {
        classify_both_ways(plain, arriving[at]);
        classify_four_both_ways(plain, std::span(arriving).subspan(at).first<4>());
    }

    // The first time, bridges learn the addresses of the input; the clock moves only for what waits for it,
    // so that the aging scan wakes only then. The ways that are compared then start from the same point of
    // the learning's 30-second clock, 120 seconds on, where every address that the frames learnt is due to
    // be stamped again and none is old enough to be forgotten, and from the same state: what a way wrote of
    // the tables is put back before the next, rather than set again by a burst, so each meets the addresses
    // alike. A way moves the clock only for what waits for it too, so that all three stay within the same
    // half minute. The move also fills every policer's bucket: with the clock standing still, the punt
    // policers of flow records, the router's own traffic and fragmentation would give out their first burst
    // and police nearly every punt after it, and the ways would compare policed counts, not the punts whole.
    const auto to_the_same_point = [] {
        const u64 seconds = wall_clock_ns() / 1'000'000'000;
        router().advance(double(30 - seconds % 30 + 120));
    };
    router().begin(input);
    router().offer_frames(frames, false);
    to_the_same_point();
    const forwarded_ways at_once =
        forwarded_each_way([&] { return router().offer_burst(frames); }, &router().cp);
    if (!moves_an_address(at_once)) return expect_same(at_once);
    // The frames of a turn keep their order within each flow, and not across flows: the input node's plain
    // pass hands what it declines to "vek-ingress" before another input node's frames of the same turn,
    // where the pre-lookup would hand it on after them. An address that two flows of the burst bring from
    // two places is learnt in whichever order they come, so such frames are held to each other one at a time.
    expect_same(forwarded_each_way(
        [&] {
            std::vector<outcome> outcomes;
            for (const auto& frame : frames)
                for (outcome& result : router().offer_burst({&frame, 1}))
                    outcomes.push_back(std::move(result));
            return outcomes;
        },
        &router().cp));
}

// Each frame alone, all of them together, and frames of many packets.
std::vector<frame_bytes> fuzz_seeds() {
    std::vector<frame_bytes> seeds = frame_seeds();
    frame_bytes all;
    for (const frame_bytes& seed : seeds) all = all + seed;
    seeds.push_back(all);
    for (const frame_bytes& seed : mixed_frames()) seeds.push_back(seed);
    return seeds;
}

}  // namespace fwd
