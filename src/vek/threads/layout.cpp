/*
 * Turns the host's role counts into the thread ranges held in `config`, and can pin a thread to
 * one CPU. multicore_layout collects a range for each role, has check_roles refuse bad
 * combinations, and only then maps the special roles onto the worker and tx ranges. multicore_init
 * runs this at startup, so it must come before code that reads those ranges.
 */
#include "vek/threads/layout.h"

#include <pthread.h>

#include "base/log.h"
#include "host/device.h"
#include "host/startup.h"

namespace fwd {
namespace {

// The threads of the four roles that differ in their socket digit. They are neighbours.
thread_range threads_of_family(const threads_of_role_fn& threads_of, std::string_view family,
                               multicore_t& layout) {
    thread_range all;
    for (u8 socket = 0; socket < max_sockets; socket++) {
        const auto [first, count] = threads_of(fmt::format("{}{}", family, socket));
        // A role without threads must not move `first`. With rx0 = {1, 2} and rx1 = {3, 1} the
        // result is {1, 3}, which covers the right threads only because they are neighbours.
        if (count && (!all.count || first < all.first)) all.first = first;
        all.count += count;
        for (u32 thread = first; thread < std::min(first + count, max_threads); thread++)
            layout.socket[thread] = socket;
    }
    return all;
}

struct role_counts {
    u32 rx, workers, tx, superrx, workerx, superworker;
};

maybe_error check_roles(role_counts counts) {
    const auto [rx, workers, tx, superrx, workerx, superworker] = counts;
    const u32 supers = superrx + superworker;
    // Order matters: the first failed check supplies the message. The last one counts the main
    // thread too, and its limit keeps thread indices below no_thread, which can then stand for
    // "none".
    const std::pair<bool, std::string> checks[] = {
        {tx && supers + workerx > 1, "Cannot specify tx with superworker or superrx"},
        {tx > max_tx_threads, fmt::format("Only {} TX cores are currently supported", max_tx_threads)},
        {!tx && !supers && (workers || rx || workerx), "Need a superrx or superworker or tx"},
        {!tx && supers > 1, "Only one superrx or superworker allowed"},
        {rx && superrx, "Can only specify an rx or superrx, not both"},
        {workers && superworker, "Can only specify workers or superworker, not both"},
        {workerx && superworker, "Can only specify workers or workerx, not both"},
        {rx && superworker, "Can only specify rx or superworker, not both"},
        {superrx && !workerx, "Need at least one workerx with a superrx"},
        {workerx && !superrx, "Can't specify a workerx without a superrx"},
        {tx && !rx, "rx thread numbering problem: first_rx0 0 first_rx1 0 first_rx2 0 first_rx3 0"},
        {1 + rx + workers + tx + supers + workerx > no_thread,
         fmt::format("Only {} threads are currently supported", no_thread)},
    };
    for (const auto& [failed, message] : checks)
        if (failed) return message;
    return {};
}

}  // namespace

maybe_error multicore_layout(const threads_of_role_fn& threads_of, multicore_t& layout) {
    layout = {};
    const thread_range rx = threads_of_family(threads_of, "rx", layout);
    thread_range workers = threads_of_family(threads_of, "worker", layout);
    thread_range tx = threads_of_family(threads_of, "tx", layout);
    // These roles carry no socket digit, so their threads keep the socket that the reset above
    // gave them.
    const thread_range superrx = threads_of("superrx"), workerx = threads_of("workerx");
    const thread_range superworker = threads_of("superworker");
    if (auto error =
            check_roles({rx.count, workers.count, tx.count, superrx.count, workerx.count, superworker.count}))
        return error;

    if (superworker.count) {
        workers = superworker;
    } else if (superrx.count) {
        workers = workerx;
        tx = superrx;
    } else if (!tx.count) {
        // The checks let only the layout without roles get here, and in it thread 0 is the one
        // worker.
        workers = {0, 1};
    }
    layout.first_worker_thread = workers.first;
    layout.num_worker_thread = workers.count;
    layout.first_rx_type_thread = rx.first;
    layout.num_rx_type_thread = rx.count;
    layout.first_tx_type_thread = tx.count ? tx.first : no_thread;
    layout.num_tx_type_thread = tx.count;

    for (u32 thread = workers.first; workers.contains(thread); thread++) {
        const u8 socket = layout.socket[thread];
        // Threads come in ascending order, so the one that finds a zero count is the lowest on its
        // socket. Threads 3, 4 and 5 on sockets 0, 0 and 1 give counts of 2 and 1, and first
        // workers 3 and 5.
        if (!layout.num_worker_per_socket[socket]++) layout.first_worker_per_socket[socket] = thread;
    }
    return {};
}

maybe_error multicore_init() {
    if (auto error = multicore_layout(vlib_threads_of_role, config))
        return config_section_failure("cpu", *error);
    // The lambda reads `config` when the device layer calls it, and is registered only once the
    // layout has been accepted.
    dpdk_set_determine_input_threads_fn([] { return hvx_dpdk_determine_input_threads(config); });
    return {};
}

thread_range hvx_dpdk_determine_input_threads(const multicore_t& layout) {
    if (layout.num_rx_type_thread) return {layout.first_rx_type_thread, layout.num_rx_type_thread};
    return layout.workers();
}

bool set_lowest_cpu_affinity(std::string_view thread_name) {
    cpu_set_t cpus;
    if (pthread_getaffinity_np(pthread_self(), sizeof cpus, &cpus)) {
        log_error("Failed to get affinity for {} thread\n", thread_name);
        return false;
    }
    // The search stops at CPU_SETSIZE - 1, so the index stays valid for CPU_SET even if the mask
    // is empty. A mask of CPUs 2, 3 and 6 gives 2.
    int lowest = 0;
    while (lowest < CPU_SETSIZE - 1 && !CPU_ISSET(lowest, &cpus)) lowest++;
    CPU_ZERO(&cpus);
    CPU_SET(lowest, &cpus);
    if (pthread_setaffinity_np(pthread_self(), sizeof cpus, &cpus)) {
        log_error("Failed to set affinity for {} thread\n", thread_name);
        return false;
    }
    log_info("{} thread affinity changed to CPU {}\n", thread_name, lowest);
    return true;
}

}  // namespace fwd
