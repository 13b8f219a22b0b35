// Starting DPDK, and the memory that comes with it.
#include <cstring>
#include <filesystem>
#include <map>

#include <malloc.h>
#include <sched.h>

#include <rte_cycles.h>
#include <rte_eal.h>
#include <rte_errno.h>
#include <rte_log.h>
#include <rte_malloc.h>
#include <rte_memory.h>

#include "base/clock.h"
#include "base/files.h"
#include "base/pages.h"
#include "host/detail/lasting.h"
#include "host/detail/lifecycle.h"
#include "host/detail/settings.h"
#include "host/device.h"
#include "host/memory.h"
#include "host/startup.h"

namespace fwd {

namespace {

// Without huge pages: for rings, drivers and the pool's bookkeeping.
constexpr size_t SMALL_HEAP_MIB = 64;

bool started;
maybe_error start_failure;

// During start-up DPDK's log is kept back, so that a failure can be told in one sentence.
struct {
    FILE* stream;
    char* text;
    size_t size;
    size_t reported;
} held_log;

using mapping_sizes = std::map<void*, size_t>;

bool huge_pages_are_free() {
    std::error_code ignored;
    for (const auto& size : std::filesystem::directory_iterator("/sys/kernel/mm/hugepages", ignored))
        if (read_file(size.path() / "free_hugepages").value_or("0\n") != "0\n") return true;
    return false;
}

size_t available_memory() {
    const std::string text = read_file("/proc/meminfo").value_or("");
    for (unformat_input_t in(text); !in.at_end(); in.word())
        if (size_t kib = 0; in.match("MemAvailable:", kib)) return kib << 10;
    return SIZE_MAX;
}

// DPDK is given the main thread as its one lcore, on the cores that it has already.
std::string main_lcore() {
    cpu_set_t cores;
    sched_getaffinity(0, sizeof cores, &cores);
    std::string list;
    for (unsigned core = 0; core < CPU_SETSIZE; core++)
        if (CPU_ISSET(core, &cores)) list += fmt::format("{}{}", list.empty() ? "" : ",", core);
    return fmt::format("--lcores=0@({})", list);
}

// Virtual devices are not among these: they are probed one by one, to know which of them fails.
std::vector<std::string> eal_arguments() {
    // The host serves the telemetry socket itself (telemetry.cpp).
    std::vector<std::string> arguments{"fwdhost", main_lcore(), "--log-level=*:error", "--no-telemetry"};
    if (settings().no_huge) {
        // A buffer may not cross a small page there, which doubles what a pool takes.
        const size_t pool_bytes = settings().has_pci() ? 2 * buffer_pool_bytes() : buffer_pool_bytes() / 64;
        arguments.insert(arguments.end(), {"--no-huge", "--no-shconf",
                                           fmt::format("-m{}", SMALL_HEAP_MIB + (pool_bytes >> 20))});
    } else {
        arguments.emplace_back("--in-memory");
    }
    if (!settings().has_pci()) arguments.emplace_back("--no-pci");
    for (const device_setting& device : settings().devices)
        if (device.is_pci) arguments.push_back("--allow=" + device.arguments);
    // Last, so that they may change what came before.
    arguments.insert(arguments.end(), settings().eal_arguments.begin(), settings().eal_arguments.end());
    return arguments;
}

maybe_error start_eal() {
    if (!settings().no_huge && !huge_pages_are_free())
        return failure(
            "this machine has no free huge pages: reserve some, or add no-huge to the dpdk section");

    // The kernel would grant it all, and end the process when the buffers are written.
    if (settings().no_huge && buffer_pool_bytes() > available_memory())
        return failure(
            "{} packet buffers need {} MiB, but only {} MiB are free: lower num-mbufs in the dpdk section",
            buffers_per_pool(), buffer_pool_bytes() >> 20, available_memory() >> 20);

    place_main_thread();
    held_log.stream = open_memstream(&held_log.text, &held_log.size);
    rte_openlog_stream(held_log.stream);
    std::vector<std::string> arguments = eal_arguments();
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    if (rte_eal_init(int(argv.size()), argv.data()) < 0) {
        // What DPDK refused is the section's keys together, eal's above all, and it does not say which.
        const int error = rte_errno;
        return config_section_failure("dpdk", fmt::format("DPDK did not start{}: {}; check the dpdk section",
                                                          dpdk_complaint(), rte_strerror(error)));
    }
    started = true;
    set_clock_hz(rte_get_tsc_hz());
    return probe_devices();
}

}  // namespace

// Enough for every queue of the host's to be full at once, and as many again as a busy plug-in holds.
u32 buffers_per_pool() {
    if (settings().num_mbufs) return settings().num_mbufs;
    const u32 threads = vlib_worker_threads().size();
    u32 count = 16384 + 2048 * threads;
    // No more queues than threads to poll them, or the start refuses rx-queues before it needs these.
    const u32 queues = std::min(settings().rx_queues, threads);
    for (const device_setting& device : settings().devices)
        count +=
            1024 * queues + (device.is_pci ? (1024 + MAX_PENDING_PACKETS) * threads : MAX_PENDING_PACKETS);
    return count;
}

maybe_error dpdk_start() {
    if (!started && !start_failure) start_failure = start_eal();
    return start_failure;
}

const maybe_error& dpdk_start_failure() { return start_failure; }

std::string dpdk_complaint() {
    if (!held_log.stream) return {};
    std::fflush(held_log.stream);
    const std::string_view fresh(held_log.text + held_log.reported, held_log.size - held_log.reported);
    held_log.reported = held_log.size;
    return fresh.empty() ? "" : fmt::format(" ({})", fresh.substr(0, fresh.find('\n')));
}

void release_dpdk_log() {
    if (!held_log.stream) return;
    rte_openlog_stream(stderr);
    std::fclose(std::exchange(held_log.stream, nullptr));
    std::free(held_log.text);
}

std::uintptr_t dpdk_memory_start() {
    std::uintptr_t lowest = UINTPTR_MAX;
    const auto visit = [](const rte_memseg_list* list, void* result) {
        auto& address = *static_cast<std::uintptr_t*>(result);
        address = std::min(address, reinterpret_cast<std::uintptr_t>(list->base_va));
        return 0;
    };
    if (started) rte_memseg_list_walk(visit, &lowest);
    return started ? lowest : 0;
}

void* dpdk_allocate(size_t size, size_t align, int socket) {
    if (started && !settings().no_huge) return rte_zmalloc_socket(nullptr, size, align, socket);
    void* const memory = map_pages(size).data();
    if (memory) lasting<mapping_sizes>()[memory] = size;
    return memory;
}

void dpdk_free(void* memory) {
    if (const auto mapping = lasting<mapping_sizes>().extract(memory))
        unmap_pages({static_cast<u8*>(memory), mapping.mapped()});
    else
        rte_free(memory);
}

void heap_set_validation(bool on) { mallopt(M_PERTURB, on ? 0xA5 : 0); }

void heap_validate() {
    malloc_trim(0);  // merges the free chunks, checking their links as it goes
    for (int socket = 0; started && socket < RTE_MAX_NUMA_NODES; socket++) {
        rte_malloc_socket_stats statistics;
        rte_malloc_get_socket_stats(socket, &statistics);
    }
}

}  // namespace fwd
