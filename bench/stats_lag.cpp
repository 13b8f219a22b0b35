// The statistics export as a control plane sees it, against a running fwdhost: stats_lag PORT SECONDS.
// It listens on PORT for the agent, gives its first port an interface, and injects a frame out of it every
// 1.37 seconds. Each frame raises the counters of the port and of the inject; what it prints is how late the
// agent's records of the one inject counter came, by their time stamps and on arrival, and how far apart the
// port's reports, which open each pass, and the last message of each pass arrived. scripts/stats-lag runs it.
#include <chrono>
#include <deque>

#include <fmt/format.h>

#include "controlplane/control_plane.h"
#include "tables/counters.h"

namespace {

using namespace fwd;

constexpr double event_interval = 1.37;

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct spread {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    std::string text() const {
        if (values.empty()) return "none";
        std::vector<double> sorted = values;
        std::ranges::sort(sorted);
        return fmt::format("min {:.3f} median {:.3f} max {:.3f} s ({})", sorted.front(),
                           sorted[sorted.size() / 2], sorted.back(), sorted.size());
    }
};

// Apart from each other, with the first left out: the first pass began before the connection.
spread gaps(const std::vector<double>& times) {
    spread gaps;
    for (size_t n = 2; n < times.size(); ++n) gaps.add(times[n] - times[n - 1]);
    return gaps;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "usage: stats_lag PORT SECONDS\n");
        return 2;
    }
    const double seconds = std::stod(argv[2]);
    control_plane cp({.port = u16(std::stoi(argv[1])), .timeout_seconds = 120});
    cp.connect();
    const cp_interface& out = cp.add_interface(cp.port(0));
    cp.sync();
    const u32 watched = u32(counter::inject_to_port);
    std::vector<u8> frame(60, 0);
    std::fill_n(frame.begin(), 6, 0xff);
    frame[6] = 0x02, frame[12] = 0x88, frame[13] = 0xb5;  // a local experimental type, broadcast

    std::deque<double> unreported;  // the times of the injects that no record has counted yet
    spread stamp_lag, arrival_lag;
    std::vector<double> nic_arrivals, pass_ends;
    const double start = now_seconds();
    double next_event = start + 1;
    u64 injected = 0;
    for (double now = start; now < start + seconds; now = now_seconds()) {
        if (now >= next_event) {
            cp.inject(out, frame);
            unreported.push_back(now);
            ++injected;
            next_event += event_interval;
        }
        cp.idle(std::min(0.002, std::max(0.0, next_event - now)));
        const double arrived = now_seconds();
        if (!cp.take(DPA_NIC_STATS).empty()) nic_arrivals.push_back(arrived);
        for (const cp_message& message : cp.take(DPA_DUAL_STATS)) {
            pass_ends.push_back(arrived);
            for (u32 i = 0;; ++i) {
                const auto record = message.view().item<dpa_dual_stats_t, dpa_dual_sub_stat_t>(i);
                if (!record) break;
                if (u32{record->index} != watched || record->bytes != 0) continue;
                for (u64 n = 0; n < record->packets && !unreported.empty(); ++n) {
                    stamp_lag.add(double(record->milliseconds) / 1e3 - unreported.front());
                    arrival_lag.add(arrived - unreported.front());
                    unreported.pop_front();
                }
            }
        }
    }
    // A pass sends its records in one message unless it has more than fit, so close messages are one pass.
    std::vector<double> passes;
    for (const double end : pass_ends)
        if (passes.empty() || end - passes.back() > 1) passes.push_back(end);

    fmt::print("{} injects over {:.0f} s, {} not reported at the end\n", injected, seconds,
               unreported.size());
    fmt::print("record stamped after its event:     {}\n", stamp_lag.text());
    fmt::print("record arrived after its event:     {}\n", arrival_lag.text());
    fmt::print("port reports (pass starts) apart:   {}\n", gaps(nic_arrivals).text());
    fmt::print("last messages (pass ends) apart:    {}\n", gaps(passes).text());
}
