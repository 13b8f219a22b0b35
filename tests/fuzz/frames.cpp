// Frames from the wire, on any port: each record of the input is one, and its kind is the port.
#include "fuzz/fuzz_router.h"

namespace fwd {

const char* const fuzz_name = "frames";

void fuzz_one(bytes_view input) {
    router().begin(input);
    std::vector<std::pair<u32, frame_bytes>> frames;
    for (const fuzz_record& record : fuzz_records(input))
        if (frames.size() < 64)
            frames.emplace_back(record.kind, frame_bytes(record.bytes.begin(), record.bytes.end()));
    router().offer_frames(frames);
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
