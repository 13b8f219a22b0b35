// Frames from the wire, on any port: each record of the input is one, and its kind is the port. Each input
// is forwarded by the plain way, without it, and without the input node's plain way too, from
// the same state, and must come to the same frames, punts and counts every way. Each frame is also
// classified by both ways of the input node.
#include "base/clock.h"
#include "fuzz/fuzz_router.h"
#include "support/both_ways.h"
#include "support/input_ways.h"

namespace fwd {

const char* const fuzz_name = "frames";

void fuzz_one(bytes_view input) {
    std::vector<std::pair<u32, frame_bytes>> frames;
    for (const fuzz_record& record : fuzz_records(input))
        if (frames.size() < 64)
            frames.emplace_back(record.kind, frame_bytes(record.bytes.begin(), record.bytes.end()));
    // The first time, bridges learn the addresses of the input. Each run then starts at the same point of
    // the learning's 30-second clock and 120 seconds on, once every address that the last run learnt is due
    // to be stamped again and none is old enough to be forgotten: so the two that count meet them alike.
    const auto offer = [&] {
        const u64 seconds = wall_clock_ns() / 1'000'000'000;
        router().advance(double(30 - seconds % 30 + 120));
        router().begin(input);
        return router().offer_frames(frames);
    };
    plain_frames plain;
    for (const auto& [port, frame] : frames)
        for (const u8 l2_len : {14, 18})
            classify_both_ways(plain, {sw_if_index_of(router().port(port)), frame, l2_len});

    offer();
    expect_same(forwarded_each_way(offer));
}

// Each frame alone, and all of them together.
std::vector<frame_bytes> fuzz_seeds() {
    std::vector<frame_bytes> seeds = frame_seeds();
    frame_bytes all;
    for (const frame_bytes& seed : seeds) all = all + seed;
    seeds.push_back(all);
    return seeds;
}

}  // namespace fwd
