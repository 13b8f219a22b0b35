// The router fixture: the real host and plug-in in the test's process, on ring ports, programmed by real
// control messages. The clock stands still until the test moves it. At the end every buffer must be back
// in its pool, and the log must hold no error that the test did not expect.
//
//     TEST_F(Router, PuntsAnExpiredPacketAsItArrived) {
//         cp.route("10.1.0.0/16", cp.path(port1, neighbour));
//         cp.enable_punt(PUNT_TTL_EXCEEDED);
//         const auto frame = udp(port0, "10.0.0.2", "10.1.0.2", {.ttl = 1});
//         EXPECT_THAT(send(port0, frame), Punted(PUNT_TTL_EXCEEDED, frame));
//     }
//
// DPDK starts once in a process, so each test needs a process of its own, as CTest gives it.
#pragma once

#include <memory>

#include "base/frame_memo.h"
#include "support/outcome.h"
#include "tables/common.h"

namespace fwd {

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

class counter_changes;
class ring_port;

struct router_options {
    // Thread roles and their numbers, such as {{"rx0", 1}, {"worker0", 2}, {"tx0", 1}}. With none, the
    // test's own thread does everything.
    std::vector<std::pair<std::string, unsigned>> threads = {};
    std::string agent = {};     // further keys of the "agent" section, such as "tm_enabled"
    std::string sections = {};  // further sections
    unsigned ports = 4;
    unsigned ring_size = 4096;     // of each port, in either direction
    unsigned rx_queues = 1;        // of each port, spread by the IP addresses
    unsigned one_queue_ports = 0;  // the first so many ports have one receive queue, as a device may
    unsigned buffers = 8192;
    // Whether an outcome tells the reasons that rose under the nodes. Reading them takes each settle a look
    // at every node's reasons, which a test that never asks for them can spare.
    bool reasons = true;
};

inline constexpr u64 test_clock_hz = 2'048'000'000;

// Started and connected, with nothing configured.
class BareRouter : public testing::Test {
protected:
    explicit BareRouter(const router_options& options = {});
    ~BareRouter() override;

    // The control plane's record of the fixture's nth port. (The simulated ports have the lowest indexes.)
    cp_port& wired_port(unsigned n);

    // Puts what was written in force, receives the frames, and lets the router finish with them.
    outcome send(const cp_interface& in, const frame_bytes& frame);
    outcome send(const cp_interface& in, const std::vector<frame_bytes>& frames);
    // The same in steps, and for what an inject or the passing of time brings about: all that has
    // happened since the last outcome.
    void offer(const cp_port& in, const frame_bytes& frame);
    outcome settle();

    // Moves the clock, then gives every thread a few turns of its loop. Frames stay in the ports.
    void advance(double seconds);

    // A command's output; it must succeed. Or its error; it must fail.
    std::string run(std::string_view command);
    std::string run_failing(std::string_view command);

    // Counters as they stand now, summed over the threads.
    cp_count counted(u32 stats_ptr) const;
    // The pair of a table entry's counters, `pair` pairs on from the first that the entry points to.
    cp_count counted(hvx_lptr_t counters, u32 pair = 0) const {
        return counted(counters[hvx_lptr_t::index] + pair);
    }
    u64 counted(counter which) const;
    u64 node_errors(std::string_view node, std::string_view error) const;

    std::string log() const;
    // Error lines that contain the text do not fail the test.
    void allow_log_errors(std::string text = {}) { allowed_errors_.push_back(std::move(text)); }

    ring_port& ring_of(const cp_port& port);  // the far end, for a test that includes support/ring_port.h

    const std::string root;  // of the system's fixed files
    control_plane cp;

private:
    void turn(bool read_punts = true);
    bool idle() const;
    void collect(outcome& result);
    std::map<counter, u64> risen_counters(const std::vector<u32>& changed);
    std::map<counter, u64> risen_reasons(const std::vector<u32>& changed);

    std::vector<std::unique_ptr<ring_port>> rings_;
    std::vector<u32> wired_indexes_;            // of the ports of rings_
    std::unique_ptr<counter_changes> settled_;  // what changed since the last settle
    // The counters that it found changed, kept from one settle to the next for their room.
    std::vector<u32> changed_singles_, changed_reasons_;
    std::vector<u64> last_counts_;
    std::map<counter, u64> last_reasons_;  // summed over the nodes and threads
    std::vector<std::string> allowed_errors_;
};

// With a Layer 3 interface on each of four ports: up, with IPv4 and IPv6, in VRF 0.
class Router : public BareRouter {
protected:
    explicit Router(const router_options& options = {});

    cp_interface &port0, &port1, &port2, &port3;
};

// Changes table memory by `write`, behind the agent, as no control plane can; but counts the write as the
// agent counts its own (table_writes), so that no thread goes on with what it learnt of the entries before.
template <class Write>
void write_behind_agent(const Write& write) {
    write();
    table_writes::note();
}

}  // namespace fwd
