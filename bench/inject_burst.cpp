// Bursts of injects against a running fwdhost, as a control plane sends them: inject_burst PORT ROUNDS
// [SIZE]. It listens on PORT for the agent, which must run with `sim`, and sends ROUNDS bursts of SIZE (300)
// ARP requests as fast as its socket takes them, a tenth of a second apart: each an inject that would come
// straight back as a punt, but no punt reason is enabled, so that only the agent's sockets receive. After
// each it prints what the kernel of its network namespace has dropped for full UDP receive buffers so far
// (RcvbufErrors of /proc/net/snmp, which nstat shows as UdpRcvbufErrors); the agent's own counts are in `show
// errors` and `show dpa connection`, for five seconds after the last burst. scripts/loss runs it.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "controlplane/control_plane.h"

namespace {

// The line of names is followed by the line of values.
unsigned long long udp_receive_buffer_errors() {
    std::ifstream snmp("/proc/net/snmp");
    std::vector<std::string> names;
    for (std::string line; std::getline(snmp, line);) {
        if (!line.starts_with("Udp: ")) continue;
        std::istringstream words(line.substr(5));
        if (names.empty()) {
            for (std::string name; words >> name;) names.push_back(name);
            continue;
        }
        for (const std::string& name : names) {
            unsigned long long value = 0;
            words >> value;
            if (name == "RcvbufErrors") return value;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace fwd;
    if (argc != 3 && argc != 4) {
        fmt::print(stderr, "usage: inject_burst PORT ROUNDS [SIZE]\n");
        return 2;
    }
    const int rounds = std::stoi(argv[2]);
    const u32 size = argc == 4 ? u32(std::stoul(argv[3])) : 300;
    control_plane cp({.port = u16(std::stoi(argv[1])), .timeout_seconds = 120});
    cp.connect();
    cp.sync();

    // A request for 10.0.0.2 from 10.0.0.1, broadcast.
    std::vector<u8> arp(60, 0);
    std::fill_n(arp.begin(), 6, 0xff);
    const u8 rest[] = {0x02, 0, 0, 0,    0, 1, 0x08, 0x06, 0, 1,  0x08, 0, 6,
                       4,    0, 1, 0x02, 0, 0, 0,    0,    1, 10, 0,    0, 1};
    std::ranges::copy(rest, arp.begin() + 6);
    arp[38] = 10, arp[41] = 2;
    const punt_hdr_st header = inject_header(PKT_DIR_INJECT_DIAG_LOOPBACK)
                                   .set(punt_hdr_f::punt_reason, PUNT_ARP)
                                   .set(punt_hdr_f::pkt_len, arp.size());

    const unsigned long long before = udp_receive_buffer_errors();
    unsigned long long last = before, short_rounds = 0;
    for (int round = 0; round < rounds; ++round) {
        for (u32 n = 0; n < size; ++n) cp.inject(header, arp);
        for (int wait = 0; wait < 100; ++wait) cp.idle(0.001);
        const unsigned long long dropped = udp_receive_buffer_errors();
        short_rounds += dropped > last;
        fmt::print("burst {}: {} dropped by the kernel\n", round + 1, dropped - last);
        last = dropped;
    }
    fmt::print("{} bursts of {}: the kernel dropped {}, in {} bursts\n", rounds, size, last - before,
               short_rounds);
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) cp.idle(0.01);  // while the agent's counts are read
}
