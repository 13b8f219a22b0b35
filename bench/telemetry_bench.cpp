// What an answer to DPDK's telemetry costs the main loop, endpoint by endpoint: a client asks over the
// socket, as a collector does, on a router of two ports with a hundred VLANs on each and ten thousand routes
// (FWD_TELEMETRY_BENCH_VLANS sets the VLANs of each port). `pollers` has three clients ask for the interfaces
// as fast as they are answered, and gives the longest turn of the main loop meanwhile: what a port's receive
// ring must hold.
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <rte_eal.h>

#include "base/clock.h"
#include "controlplane/control_plane.h"
#include "host/host.h"
#include "host/telemetry.h"

namespace fwd {
namespace {

// Has the process id in its name, so that two runs at once do not share it. Removed only after the
// host has stopped.
std::filesystem::path runtime;

// Takes one message, cut to 16 KiB if it is longer. A failed recv gives -1, which becomes an empty
// string.
std::string receive(int client) {
    std::string reply(16 << 10, '\0');
    reply.resize(std::max<ssize_t>(recv(client, reply.data(), reply.size(), 0), 0));
    return reply;
}

// As dpdk-telemetry.py asks: one request, one answer.
std::string ask(int client, std::string_view request) {
    send(client, request.data(), request.size(), 0);
    return receive(client);
}

int connect_client() {
    const int client = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    // The rest of the address is zero, and the copy leaves the last byte of the path alone, so the
    // path stays terminated.
    sockaddr_un address{.sun_family = AF_UNIX};
    (std::filesystem::path(rte_eal_get_runtime_dir()) / "dpdk_telemetry.v2")
        .string()
        .copy(address.sun_path, sizeof address.sun_path - 1);
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    // Read here, or the first ask would take it for its answer and each later answer would be one
    // behind.
    receive(client);  // the greeting
    return client;
}

// Times the round trip that the client sees, and reports beside it what the main loop itself spent
// on each answer, from the host's own totals before and after.
void answer(benchmark::State& state, const char* request) {
    const int client = connect_client();
    if (client < 0) return state.SkipWithError("no telemetry socket");
    const telemetry_cost before = telemetry_main_loop_cost();
    size_t bytes = 0;
    for (auto _ : state) {
        // The client blocks until it has its answer, so it runs on another thread while this one
        // turns the main loop.
        auto reply = std::async(std::launch::async, [&] { return ask(client, request); });
        while (reply.wait_for(std::chrono::seconds(0)) != std::future_status::ready) host_run_once();
        bytes = reply.get().size();
    }
    close(client);
    const telemetry_cost after = telemetry_main_loop_cost();
    // Ticks to microseconds, then shared among the answers: 6,000,000 ticks over 1,000 answers at
    // 3 GHz are 2,000 us in all, or 2 us each.
    state.counters["main_loop_us"] =
        double(after.ticks - before.ticks) / clock_hz() * 1e6 / double(after.answers - before.answers);
    state.counters["bytes"] = double(bytes);
}

// The clients ask from threads of their own, while this thread alone turns the main loop and times
// each turn.
void pollers(benchmark::State& state) {
    std::atomic<bool> stop{false};
    std::atomic<u64> answers{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < 3; n++)
        threads.emplace_back([&] {
            const int client = connect_client();
            // The flag is looked at between requests only, so a client that is waiting for an
            // answer does not see it.
            while (client >= 0 && !stop.load()) {
                ask(client, "/fwdplane/interfaces");
                answers++;
            }
            close(client);
        });
    // Kept over all the iterations, since the worst turn is wanted and not a mean.
    double longest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
            const auto turn = std::chrono::steady_clock::now();
            host_run_once();
            longest = std::max(
                longest,
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - turn).count());
        }
    }
    stop = true;
    // A client may still wait in recv when the flag is set. It needs its answer before it can end,
    // and the joins below would wait for it with nobody turning the loop.
    for (int turns = 0; turns < 1000; turns++) host_run_once();  // the last questions
    for (std::thread& thread : threads) thread.join();
    state.counters["longest_turn_us"] = longest;
    // An iteration lasts about a second, so answers per iteration are answers per second: 6,000
    // over 3 iterations give 2,000.
    state.counters["answers_per_s"] = double(answers) / double(state.iterations());
}

}  // namespace
}  // namespace fwd

int main(int argc, char** argv) {
    using namespace fwd;
    benchmark::Initialize(&argc, argv);
    // Made before the host starts, because the agent's configuration below takes its port from it.
    control_plane plane;
    runtime = std::filesystem::temp_directory_path() / fmt::format("fwd-bench-{}", getpid());
    std::filesystem::create_directories(runtime);
    // Set before host_start, since DPDK chooses its runtime directory as it starts, and
    // connect_client looks for the socket there.
    setenv("RUNTIME_DIRECTORY", runtime.c_str(), 1);
    // With no-rx the null devices deliver no packets, so received traffic adds nothing to the
    // turns of the main loop.
    const maybe_error error = host_start(
        {fmt::format("unix {{ root {} }} dpdk {{ no-huge vdev net_null0,no-rx=1 vdev net_null1,no-rx=1 }} "
                     "cpu {{ superworker any }} agent {{ hostname 127.0.0.1 port {} sim }}",
                     runtime.string(), plane.control_port())});
    if (error) {
        host_warning("telemetry_bench", *error);
    } else {
        auto programmed = std::async(std::launch::async, [&] {
            plane.connect();
            const cp_interface& first = plane.add_interface(plane.port(0));
            const cp_interface& second = plane.add_interface(plane.port(1));
            const char* const vlans = std::getenv("FWD_TELEMETRY_BENCH_VLANS");
            // VLANs count from 1 on both ports. A setting of 0, or one that is no number, gives
            // none.
            for (u16 vlan = 1; vlan <= (vlans ? std::atoi(vlans) : 100); vlan++) {
                plane.add_vlan(first, vlan);
                plane.add_vlan(second, vlan);
            }
            const cp_path path = plane.path(first, {2, 0, 0, 0, 0, 1});
            for (u32 route = 0; route < 10'000; route++)
                plane.route(fmt::format("10.{}.{}.0/24", route >> 8, route & 255), path);
            plane.sync();
        });
        while (programmed.wait_for(std::chrono::seconds(0)) != std::future_status::ready) host_run_once();
        // Throws here whatever the programming threw, so that nothing is measured on a router that
        // is only half set up.
        programmed.get();
        for (const char* request :
             {"/fwdhost/errors", "/fwdhost/ports", "/fwdhost/threads", "/fwdplane/tables",
              "/fwdplane/interfaces", "/fwdplane/stats_export", "/fwdplane/recycle"})
            benchmark::RegisterBenchmark(request, answer, request)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("pollers", pollers)
            ->Iterations(3)
            ->UseRealTime()
            ->Unit(benchmark::kSecond);
        benchmark::RunSpecifiedBenchmarks();
    }
    host_stop();
    std::filesystem::remove_all(runtime);
    return bool(error);
}
