// How fast a full routing table is taken in: a million IPv4 prefixes, shuffled, one message each over TCP,
// until the last is in force. The counters say how often the worker thread got a turn meanwhile.
#include <filesystem>
#include <future>
#include <random>

#include <benchmark/benchmark.h>

#include "controlplane/control_plane.h"
#include "host/host.h"
#include "host/threads.h"

namespace fwd {
namespace {

struct prefix {
    be32 address;
    u32 length;
};

// Six in ten are /24, as on the Internet.
std::vector<prefix> internet_like_prefixes(size_t count) {
    std::mt19937 random(1);
    std::vector<prefix> prefixes(count);
    for (auto& [address, length] : prefixes) {
        length = random() % 10 < 6 ? 24 : 16 + random() % 8;
        address.set(random() % (224u << 24) & ~0u << (32 - length));
    }
    return prefixes;
}

control_plane* cp;

void load_prefixes(benchmark::State& state) {
    const auto prefixes = internet_like_prefixes(state.range());
    const vlib_main_t& worker = *vlib_worker_threads().back().vm;
    const u64 loops = worker.main_loop_count, barriers = vlib_barrier_sync_count();
    u32 vrf = 0;
    for (auto _ : state) {
        auto sender = std::async(std::launch::async, [&] {
            if (!cp->connected()) cp->connect();
            for (const auto& [address, length] : prefixes)
                cp->insert_prefix(DPA_TREE_IPV4, vrf, bytes_of(address), length, 1);
            cp->sync();
        });
        while (sender.wait_for(std::chrono::seconds(0)) != std::future_status::ready) host_run_once();
        sender.get();
        ++vrf;
    }
    state.SetItemsProcessed(state.iterations() * prefixes.size());
    state.counters["barriers"] = vlib_barrier_sync_count() - barriers;
    state.counters["worker_loops"] = worker.main_loop_count - loops;
}
BENCHMARK(load_prefixes)->Arg(1'000'000)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fwd

int main(int argc, char** argv) {
    using namespace fwd;
    benchmark::Initialize(&argc, argv);
    control_plane plane;
    cp = &plane;

    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / fmt::format("fwd-bench-{}", getpid());
    const maybe_error error =
        host_start({fmt::format("unix {{ root {} }} dpdk {{ no-huge }} cpu {{ superworker 1 }} "
                                "agent {{ hostname 127.0.0.1 port {} sim }}",
                                root.string(), plane.control_port())});
    if (error)
        host_warning("dpa_bench", *error);
    else
        benchmark::RunSpecifiedBenchmarks();
    host_stop();
    std::filesystem::remove_all(root);
    return bool(error);
}
