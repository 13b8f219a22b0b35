// The benchmark's ports: DPDK's null devices, with burst functions of our own in place of theirs. Each
// input receives the same frames over and over, and counts what it is sent as astray; each output counts
// what it is sent, by thread, and keeps samples.
#pragma once

#include "scenario.h"

namespace fwd {

// An input, by its DPDK name, and the MAC that frames for the router carry there.
struct bench_input {
    std::string name;
    mac_addr_t mac;
};

inline constexpr size_t max_outputs = 4;

// Once the ports are up, and while no other thread runs. Each input receives the frames offered, with
// the first input's MAC replaced by its own.
void start_traffic(const traffic& offered, std::span<const bench_input> inputs,
                   std::span<const std::string> outputs);

// Port 0 receives no more from here on.
void stop_traffic();

u64 frames_received();
u64 frames_sent();
u64 frames_astray();

// The frames that each thread sent by the nth output.
std::vector<u64> sent_by_thread(size_t output);

// A frame sent, and the output that it left by.
struct sample {
    size_t output;
    std::vector<u8> bytes;
};

// When the threads have ended.
std::vector<sample> sent_samples();

}  // namespace fwd
