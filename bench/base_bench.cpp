// What a line of the agent log costs its writer: formatting, the stamp, the rotator's lock and the write,
// into a file under a root of its own.
#include <filesystem>

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include "base/files.h"
#include "base/log.h"

namespace fwd {
namespace {

void log_line(benchmark::State& state) {
    const std::string root =
        fmt::format("{}/fwd-log-bench-{}", std::filesystem::temp_directory_path().string(), getpid());
    set_file_root(root);
    dpa_log_init(false);
    u64 number = 0;
    for (auto _ : state) {
        log_info("line {} of a busy log, which is about as long as those of the hash debugging\n", number++);
        // Below the rotation mark, so that the size stays out of it.
        if (number % 50'000 == 0) std::filesystem::resize_file(rooted_path(dpa_log_path), 0);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(log_line);

}  // namespace
}  // namespace fwd

BENCHMARK_MAIN();
