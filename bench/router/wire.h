// The benchmark's two ports: DPDK's null devices, with burst functions of our own in place of theirs.
// Port 0 receives the same frames over and over, and counts what it is sent as astray; port 1 counts what
// it is sent, and keeps samples.
#pragma once

#include "scenario.h"

namespace fwd {

// Once the ports are up, and while no other thread runs.
void start_traffic(const traffic& offered);

// Port 0 receives no more from here on.
void stop_traffic();

u64 frames_received();
u64 frames_sent();
u64 frames_astray();

// When the threads have ended.
std::vector<std::vector<u8>> sent_samples();

}  // namespace fwd
