// What the fuzz targets share: a router on which one of every kind of feature, bridge and tunnel is
// programmed, so that a frame from the wire can reach any of them, and the checks that follow each input.
//
// Built with clang's -fsanitize=fuzzer, a target is a fuzzer; built otherwise, it is a program that runs
// the target's seeds and then every kept case below tests/fuzz/<target>/, for CI to replay.
#pragma once

#include <functional>
#include <optional>
#include <span>

#include "support/router.h"

namespace fwd {

class FuzzRouter : public Router {
public:
    FuzzRouter();
    void TestBody() override {}

    using BareRouter::advance;
    using BareRouter::cp;
    using BareRouter::root;
    using BareRouter::run;

    // Starts an input. Fills the room of every free buffer with the canary, a pattern of 16 bytes, and
    // passes packets made of it through the punt path's staging and out of a port, so that from now on a
    // run of its bytes in what comes out was another packet's or was never written: a finding, unless the
    // input holds such a run itself.
    void begin(bytes_view input);
    // The fixture's, and looks for the canary in what came out: frames sent, mirrored and intercepted,
    // punts and flow samples.
    outcome settle();

    // Sends them one at a time, by the ports' numbers, lets the router finish with each, and checks that
    // it came to an end of its own. Answers what came of them. Unless `clock_moves`, the clock stands still
    // between frames that leave nothing waiting for it.
    std::vector<outcome> offer_frames(const std::vector<std::pair<u32, frame_bytes>>& frames,
                                      bool clock_moves = true);
    // Sends them all at once, so that each port takes those of its own in one burst, lets the router finish
    // with them, and checks that they came to as many ends. Answers what came of them. The clock moves only
    // if a packet waits for it.
    std::vector<outcome> offer_burst(std::span<const std::pair<u32, frame_bytes>> frames);
    // Sends one inject datagram by that priority, lets the router finish with it, and checks that each
    // packet that it was taken in as came to an end. What is refused is counted or logged, and so ends.
    void offer_inject(bytes_view datagram, punt_priority priority);
    // Lets the router finish with everything, and checks that every buffer came back. Returns the ends
    // that packets came to: frames sent, punts, and the counts of drops and punts. Given how many buffers
    // were in use before the packets came, and every one of them is back, no packet waits for the clock:
    // it moves on without a turn, and what it brings about comes out with the next packets; or, unless
    // `clock_moves`, it stands still.
    u64 finish(std::optional<u32> in_use_before = {}, bool clock_moves = true);

    cp_interface& port(u32 n);
    cp_interface* interfaces[4];
    ring_port* rings[4];

    static constexpr mac_addr_t bvi_mac{2, 0, 0, 0, 0xb0, 1};  // of the bridge domain's routed interface

    // What a sound router returns to after each input.
    u64 idle_buffers = 0;

private:
    void program_overlays();
    void program_oam(cp_interface& attached, cp_interface& other);

    bool canary_in_input_ = false;
    u32 offered_ = 0;                     // frames of this input so far
    std::vector<outcome> last_outcomes_;  // of finish(), to show with a finding
};

// Whether the bytes hold 8 bytes of the canary in a row, at any phase.
bool holds_canary(bytes_view bytes);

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
// Frames of many packets, as the plain way's tests send them: of both families, with TTLs that run out,
// options, classes and lengths about an MTU of 576, to many routes, from port3, which has no feature, and
// from port0, which has them all.
std::vector<frame_bytes> mixed_frames();

// What each target defines: its body, and its seeds, made by the tests' own builders.
void fuzz_one(bytes_view input);
std::vector<frame_bytes> fuzz_seeds();
extern const char* const fuzz_name;

}  // namespace fwd
