// What the fuzz targets share: a router on which one of every kind of feature, bridge and tunnel is
// programmed, so that a frame from the wire can reach any of them, and the checks that follow each input.
//
// Built with clang's -fsanitize=fuzzer, a target is a fuzzer; built otherwise, it is a program that runs
// the target's seeds and then every kept case below tests/fuzz/<target>/, for CI to replay.
#pragma once

#include <functional>

#include "support/router.h"

namespace fwd {

class FuzzRouter : public Router {
public:
    FuzzRouter();
    void TestBody() override {}

    using BareRouter::cp;
    using BareRouter::root;
    using BareRouter::settle;

    // Sends them all, by the ports' numbers, and lets the router finish with them; then, unless told
    // not to, checks that nothing was lost and that every packet came to an end.
    void offer_frames(const std::vector<std::pair<u32, frame_bytes>>& frames, bool check = true);
    // Lets the router finish with everything, and checks that every buffer came back. Returns the ends
    // that packets came to: frames sent, punts, and the counts of drops and punts.
    u64 finish();

    cp_interface& port(u32 n);
    cp_interface* interfaces[4];
    ring_port* rings[4];

    // What a sound router returns to after each input.
    u64 idle_buffers = 0;
};

// The one router of the process: DPDK starts once.
FuzzRouter& router();

// Reads the input as records of a kind byte, a little-endian 16-bit length and that many bytes (or what
// is left), and makes such records of seeds.
struct fuzz_record {
    u8 kind;
    bytes_view bytes;
};
std::vector<fuzz_record> fuzz_records(bytes_view input);
frame_bytes fuzz_record_bytes(u8 kind, bytes_view bytes);

// The frames that the router's tests send, as records whose kind is the port.
std::vector<frame_bytes> frame_seeds();

// What each target defines: its body, and its seeds, made by the tests' own builders.
void fuzz_one(bytes_view input);
std::vector<frame_bytes> fuzz_seeds();
extern const char* const fuzz_name;

}  // namespace fwd
