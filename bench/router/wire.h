// The benchmark's two ports: DPDK's null devices, with burst functions of our own in place of theirs.
// Port 0 receives the same frames over and over; port 1 counts what it is sent, and keeps samples.
#pragma once

#include "scenario.h"

namespace fwd {

// Once the ports are up, and while no other thread runs.
void start_traffic(const traffic& offered);

u64 frames_received();
u64 frames_sent();

// When the threads have ended.
std::vector<std::vector<u8>> sent_samples();

}  // namespace fwd
