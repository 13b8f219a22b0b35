// Starting DPDK, and the memory that comes with it.
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <rte_cycles.h>
#include <rte_eal.h>
#include <rte_errno.h>
#include <rte_log.h>
#include <rte_malloc.h>
#include <rte_memory.h>
#include <rte_pdump.h>

#include "base/clock.h"
#include "base/files.h"
#include "base/pages.h"
#include "host/detail/lasting.h"
#include "host/detail/lifecycle.h"
#include "host/detail/settings.h"
#include "host/device.h"
#include "host/memory.h"
#include "host/parse.h"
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

// Those reserved and free, and those that the kernel may add on demand, as DPDK counts them.
bool huge_pages_are_free() {
    const auto count = [](const std::filesystem::path& file) {
        u64 pages = 0;
        const std::string text = read_file(file).value_or("0");
        parse_integer(std::string_view(text).substr(0, text.find('\n')), pages);
        return pages;
    };
    std::error_code ignored;
    for (const auto& size : std::filesystem::directory_iterator("/sys/kernel/mm/hugepages", ignored)) {
        const std::filesystem::path& at = size.path();
        if (count(at / "free_hugepages") > count(at / "resv_hugepages") ||
            count(at / "nr_overcommit_hugepages") > count(at / "surplus_hugepages"))
            return true;
    }
    return false;
}

bool huge_pages_are_mounted() {
    const std::string mounts = read_file("/proc/mounts").value_or("");
    return mounts.find(" hugetlbfs ") != mounts.npos;
}

// The prefix of DPDK's files, which the tools that attach to the host name. Two hosts of one machine
// have two: from the command socket, which no two share and which stays the same over a restart, so that
// DPDK reuses and tidies the files of the last run; else from the process.
constexpr std::string_view PROCESS_PREFIX = "fwd-pid";

std::string file_prefix() {
    if (!settings().file_prefix.empty()) return settings().file_prefix;
    if (settings().cli_socket.empty()) return fmt::format("{}{}", PROCESS_PREFIX, getpid());
    const std::string path = std::filesystem::absolute(settings().cli_socket).lexically_normal();
    u32 hash = 2166136261;  // FNV-1a
    for (const char c : path) hash = (hash ^ u8(c)) * 16777619;
    return fmt::format("fwd-{:08x}", hash);
}

// DPDK leaves its files behind when the host ends. They go with the host, and those of a host that ended
// without a word (its process is gone, and no primary holds the lock on its configuration) at the next start.
pid_t files_owner;

bool configuration_is_locked(const std::filesystem::path& folder) {
    const int fd = open((folder / "config").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    close(fd);
    return locked;
}

// DPDK names each huge page file PREFIXmap_N in its mount's folder. The pages are the kernel's again once
// the files and the process have gone.
void remove_huge_page_files(const std::string& prefix) {
    std::istringstream mounts(read_file("/proc/mounts").value_or(""));
    for (std::string device, folder, type, rest;
         mounts >> device >> folder >> type && std::getline(mounts, rest);) {
        if (type != "hugetlbfs") continue;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            const std::string name = entry.path().filename();
            u64 number = 0;
            if (name.starts_with(prefix + "map_") &&
                parse_integer(std::string_view(name).substr(prefix.size() + 4), number))
                std::filesystem::remove(entry.path(), ignored);
        }
    }
}

void remove_files_of_ended_hosts(const std::filesystem::path& all_prefixes) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(all_prefixes, ignored)) {
        const std::string name = entry.path().filename();
        u64 pid = 0;
        if (!name.starts_with(PROCESS_PREFIX) ||
            !parse_integer(std::string_view(name).substr(PROCESS_PREFIX.size()), pid) || pid > INT32_MAX)
            continue;
        const bool gone = kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (!gone || configuration_is_locked(entry.path())) continue;
        remove_huge_page_files(name);
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

void remove_own_files() {
    if (getpid() != files_owner) return;  // a child that a fork made: they are its parent's
    const std::filesystem::path folder = rte_eal_get_runtime_dir();
    if (!settings().no_huge) remove_huge_page_files(folder.filename());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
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
        arguments.insert(arguments.end(),
                         {"--no-huge", fmt::format("-m{}", SMALL_HEAP_MIB + (pool_bytes >> 20))});
    }
    // A configuration that DPDK's tools (dpdk-dumpcap, dpdk-proc-info) attach to as secondaries.
    arguments.push_back("--file-prefix=" + file_prefix());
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
    if (!settings().no_huge && !huge_pages_are_mounted())
        return failure(
            "no hugetlbfs is mounted: mount one (mount -t hugetlbfs nodev /dev/hugepages), or add no-huge to "
            "the "
            "dpdk section");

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
    files_owner = getpid();
    std::atexit(remove_own_files);
    remove_files_of_ended_hosts(std::filesystem::path(rte_eal_get_runtime_dir()).parent_path());
    set_clock_hz(rte_get_tsc_hz());
    // A capture is a secondary's call; until one comes, no port has a callback to run.
    if (rte_pdump_init() != 0)
        return failure("DPDK's packet capture did not start{}: {}", dpdk_complaint(),
                       rte_strerror(rte_errno));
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

maybe_error open_runtime_socket_to_group(const std::filesystem::path& socket) {
    if (!settings().socket_group) return {};
    // The folder of all prefixes is every host's: it is made passable, as /run is, and each prefix's
    // folder guards its own.
    const std::filesystem::path folder = rte_eal_get_runtime_dir();
    std::error_code ignored;
    std::filesystem::permissions(folder.parent_path(),
                                 std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, ignored);
    return open_to_group(socket, {folder});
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
