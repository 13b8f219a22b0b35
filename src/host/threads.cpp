/*
 * Builds the table of the threads that process packets, runs them, and lets the main thread hold
 * them still. Roles register themselves first, then cpu_config() reads the core lists and gives
 * every thread its place in the table, and start_threads() runs each entry but the first, which
 * stands for the main thread. Each worker loops over its graph and looks at the shared orders
 * between loops, where it finds a barrier to stop at or the word to end. The command and the
 * telemetry endpoint read the same table through figures_of().
 */
#include "host/threads.h"

#include <cmath>
#include <deque>
#include <filesystem>
#include <thread>

#include <pthread.h>

#include <rte_errno.h>
#include <rte_lcore.h>

#include "base/frame_memo.h"
#include "host/cli.h"
#include "host/detail/graph.h"
#include "host/detail/lasting.h"
#include "host/detail/lifecycle.h"
#include "host/detail/settings.h"
#include "host/detail/wait.h"
#include "host/telemetry.h"

namespace fwd {

namespace {

using core_choice = std::optional<unsigned>;

struct role {
    thread_role_description description;
    // One entry for each thread of the role; an empty choice is a thread that was given "any".
    std::vector<core_choice> cores = {};
    u32 first_thread = 0;
};

struct running_thread {
    std::thread thread;
    alignas(cache_line_bytes) std::atomic<u64> stopped_for{0};  // the barrier at which it last stopped
};

// The constructor keeps the mask that the calling thread has at that moment, so the layout must be
// built before place_thread() narrows that thread's mask.
struct layout {
    layout() { sched_getaffinity(0, sizeof allowed, &allowed); }

    cpu_set_t allowed{};
    // A deque, since threads point at a role's description and push_back() leaves a deque's
    // elements where they are.
    std::deque<role> roles;
    // A thread's position here is its vm's thread_index. Running threads hold references into the
    // vector, so it must not grow once they have started.
    std::vector<vlib_worker_thread_t> threads{{.name = "main", .vm = new vlib_main_t(0)}};
    std::deque<running_thread> running;  // from thread 1 on
};

// Barriers are numbered, so that a release need not wait for the threads to see it, and each thread
// still gets through one loop between any two.
struct alignas(cache_line_bytes) {
    std::atomic<u64> barrier{0};  // the one in force, or 0
    std::atomic<bool> stop{false};
} orders;
// Never goes back. If a worker stopped for barrier 4 misses the 0 of its release and next sees 5,
// 5 differs from 4, so it runs one loop and then stops for 5; its old 4 cannot pass for the new
// stop. These three are plain integers, so one thread alone may take and release barriers.
u64 last_barrier;
u32 barrier_depth;
u64 barrier_syncs;

// Stays 0 in a thread that run_thread() did not start, so the telemetry socket's thread has the
// main thread's index too.
thread_local u32 own_index;

// Sysfs has an entry nodeN in the directory of each core of node N. Where none is found, the core
// counts as on socket 0.
unsigned socket_of_core(unsigned core) {
    for (unsigned socket = 0; socket < RTE_MAX_NUMA_NODES; socket++)
        if (std::error_code ignored; std::filesystem::exists(
                fmt::format("/sys/devices/system/cpu/cpu{}/node{}", core, socket), ignored))
            return socket;
    return 0;
}

// "0-3,6"
std::string format_cores(const cpu_set_t& cores) {
    std::string text;
    // Both ends start each turn on the same core. With 0 to 3 and 6 set, last runs on to 3 and
    // gives "0-3", the next turns skip 4 and 5, and 6 stands alone. CPU_ISSET is false past the
    // end of the set, which ends a run that reaches the last core.
    for (unsigned first = 0, last = 0; first < CPU_SETSIZE; first = ++last) {
        if (!CPU_ISSET(first, &cores)) continue;
        while (CPU_ISSET(last + 1, &cores)) last++;
        text += fmt::format("{}{}", text.empty() ? "" : ",", first);
        if (last != first) text += fmt::format("-{}", last);
    }
    return text;
}

maybe_error check_core(unsigned core) {
    const cpu_set_t& allowed = lasting<layout>().allowed;
    if (CPU_ISSET(core, &allowed)) return {};
    return failure("core {} is not there to be used; choose from {}", core, format_cores(allowed));
}

maybe_error parse_cores(std::string_view list, std::vector<core_choice>& cores) {
    // For "2-4,6" the items are "2-4" and then "6", after which start is 6, past the size of 5.
    // With <=, an empty list or a comma at the end still gives an empty item to be judged.
    for (size_t start = 0, end = 0; start <= list.size(); start = end + 1) {
        end = std::min(list.find(',', start), list.size());
        const std::string_view item = list.substr(start, end - start);
        if (item == "any") {
            cores.emplace_back();
            continue;
        }
        // Without a dash, npos + 1 wraps to 0, so both halves are the whole item: "6" is read as 6
        // to 6.
        const size_t dash = item.find('-');
        unsigned first = 0, last = 0;
        if (!parse_integer(item.substr(0, dash), first) || !parse_integer(item.substr(dash + 1), last) ||
            last < first)
            return failure("\"{}\" is not a list of cores; write it like 2-4,6 or any,any", list);
        // A huge range ends at its first core outside the allowed set, and so before the counter
        // could overflow.
        for (unsigned core = first; core <= last; core++) {
            if (auto error = check_core(core)) return error;
            cores.emplace_back(core);
        }
    }
    return {};
}

// Whether the line begins with one of the roles, which are known only once the plug-ins are loaded.
maybe_error parse_role(config_keys& keys, bool& matched) {
    for (role& role : lasting<layout>().roles) {
        if (std::string list; keys.take(role.description.name.c_str(), list, "CORES")) {
            // Set before the list is parsed, so that a bad list is reported as such and not as an
            // unknown key.
            matched = true;
            return parse_cores(list, role.cores);
        }
    }
    matched = false;
    return {};
}

// A thread without a core of its own keeps off the cores that others were given, if it can.
void place_thread(std::optional<unsigned> core) {
    cpu_set_t cores{};
    if (core) {
        CPU_SET(*core, &cores);
    } else {
        cores = lasting<layout>().allowed;
        // With 0-3 allowed, the main thread on 0 and a worker on 1, a thread without a core gets
        // 2-3. The table must be complete by then, or cores given later are not kept clear.
        for (const vlib_worker_thread_t& other : vlib_worker_threads())
            if (other.core) CPU_CLR(*other.core, &cores);
        if (CPU_COUNT(&cores) == 0) cores = lasting<layout>().allowed;
    }
    sched_setaffinity(0, sizeof cores, &cores);
}

void run_thread(const vlib_worker_thread_t& thread, std::atomic<u64>& stopped_for) {
    own_index = thread.vm->thread_index;
    // Linux takes at most 15 characters and a terminating null, and refuses a longer name
    // outright.
    pthread_setname_np(pthread_self(), thread.name.substr(0, 15).c_str());
    place_thread(thread.core);
    // Without an lcore of its own, every buffer that the thread takes or frees would pass through a pool's
    // shared store, under its lock.
    if (rte_thread_register() != 0)
        host_warning("threads", fmt::format("{} has no cache in the buffer pools, and will be slow: {}",
                                            thread.name, rte_strerror(rte_errno)));
    const bool yields = thread_shares_core(own_index);

    while (!orders.stop.load(std::memory_order_relaxed)) {
        // The acquire and release pairs hand memory over both ways: the main thread sees all that
        // the worker wrote before it stopped, and the worker sees what was changed under the
        // barrier before it goes on.
        if (const u64 barrier = orders.barrier.load(std::memory_order_acquire)) [[unlikely]] {
            stopped_for.store(barrier, std::memory_order_release);
            wait_until([&] { return orders.barrier.load(std::memory_order_acquire) != barrier; });
        }
        // Gives the core away only after a loop for which run_graph() returned false, and only
        // where another thread may need it.
        if (!thread.vm->run_graph(thread.role->callback) && yields) sched_yield();
    }
    rte_thread_unregister();
}

struct thread_figures {
    std::string role, core;
    u64 loops;
    double busy;
    handoff_inbox inbox;
};

thread_figures figures_of(const vlib_worker_thread_t& thread) {
    const u32 index = thread.vm->thread_index;
    return {thread.role ? thread.role->name : "main", thread.core ? std::to_string(*thread.core) : "any",
            thread.vm->main_loop_count, thread_busy_share(index), handoff_inbox_of(index)};
}

const cli_command show_threads{
    "show threads", "show threads", [](auto& in, auto& out) -> maybe_error {
        out.line("{:>3}  {:<12} {:<12} {:>4} {:>6} {:>16} {:>6} {:>11}", "Id", "Name", "Role", "Core",
                 "Socket", "Loops", "Busy", "Inbox");
        for (const vlib_worker_thread_t& thread : vlib_worker_threads()) {
            const thread_figures shown = figures_of(thread);
            out.line("{:>3}  {:<12} {:<12} {:>4} {:>6} {:>16} {:>5.1f}% {:>11}{}", thread.vm->thread_index,
                     thread.name, shown.role, shown.core, thread.socket, shown.loops, 100 * shown.busy,
                     fmt::format("{}/{}", shown.inbox.queued, shown.inbox.capacity),
                     shown.inbox.holding ? " holding" : "");
        }
        return in.expect_end();
    }};

const telemetry_endpoint threads_endpoint{
    "/fwdhost/threads",
    "Each thread's role, core, loops, busy share and inbox, as show threads has them. Takes a thread's name "
    "or "
    "none",
    [](telemetry_dict& out, std::string_view params) {
        if (!params.empty() && std::ranges::find(vlib_worker_threads(), params,
                                                 &vlib_worker_thread_t::name) == vlib_worker_threads().end())
            return maybe_error(failure("there is no thread {}", params));
        for (const vlib_worker_thread_t& thread : vlib_worker_threads()) {
            if (!params.empty() && thread.name != params) continue;
            // Asked before the figures are gathered, so that no work goes into rows that the
            // answer cannot hold.
            if (out.full()) break;
            const thread_figures shown = figures_of(thread);
            telemetry_dict row = out.dict(thread.name);
            row.add("index", u64{thread.vm->thread_index});
            row.add("role", shown.role);
            row.add("core", shown.core);
            row.add("socket", u64{thread.socket});
            row.add("loops", shown.loops);
            // A whole number of thousandths: a share of 0.1234 is given as 123.
            row.add("busy_permille", u64(std::llround(1000 * shown.busy)));
            row.add("inbox_queued", u64{shown.inbox.queued});
            row.add("inbox_capacity", u64{shown.inbox.capacity});
            row.add("holding", shown.inbox.holding);
        }
        return maybe_error{};
    },
    [] {
        std::vector<std::string> names;
        for (const vlib_worker_thread_t& thread : vlib_worker_threads()) names.push_back(thread.name);
        return names;
    }};

}  // namespace

thread_role::thread_role(thread_role_description description) {
    if (description.short_name.empty()) description.short_name = description.name;
    lasting<layout>().roles.push_back({std::move(description)});
}

maybe_error cpu_config(unformat_input_t& in) {
    std::vector<vlib_worker_thread_t>& threads = lasting<layout>().threads;
    for (config_keys keys(in); keys.next();) {
        bool matched = true;
        maybe_error error;
        if (unsigned core = 0; keys.take("main-core", core, "CORE")) {
            error = check_core(core);
            threads[0].core = core;
        } else {
            error = parse_role(keys, matched);
        }
        if (!error && !matched) error = keys.unknown();
        if (error) return error;
    }
    // Numbered only after the whole section is read, so each role's threads are consecutive
    // whatever the order of the keys. A first role with two cores and a second with one start at
    // threads 1 and 3.
    for (role& role : lasting<layout>().roles) {
        if (!role.cores.empty()) role.first_thread = threads.size();
        // The size is read before push_back() adds the entry, so it is the new thread's own
        // position.
        for (u32 instance = 0; const core_choice& core : role.cores)
            threads.push_back({.name = fmt::format("{}_{}", role.description.short_name, instance++),
                               .role = &role.description,
                               .core = core,
                               .vm = new vlib_main_t(threads.size())});
    }
    for (vlib_worker_thread_t& thread : threads)
        thread.socket = thread.core ? socket_of_core(*thread.core) : 0;
    // The main thread counts towards the limit.
    if (threads.size() > RTE_MAX_LCORE)
        return failure("{} threads are too many; use at most {}", threads.size(), RTE_MAX_LCORE);
    return {};
}

// An unknown role gives an empty range, as does a role without cores, whose first thread is 0; go
// by the count, since thread 0 is the main one.
thread_range vlib_threads_of_role(std::string_view name) {
    for (const role& role : lasting<layout>().roles)
        if (role.description.name == name) return {role.first_thread, u32(role.cores.size())};
    return {};
}

std::span<const vlib_worker_thread_t> vlib_worker_threads() { return lasting<layout>().threads; }
vlib_main_t& vlib_global_main() { return *vlib_worker_threads()[0].vm; }
u32 vlib_thread_index() { return own_index; }

bool thread_shares_core(u32 thread) {
    const core_choice core = vlib_worker_threads()[thread].core;
    // The count includes the thread itself, hence more than 1. A thread without a core may land
    // beside any other, so it counts as sharing.
    return !core || std::ranges::count(vlib_worker_threads(), core, &vlib_worker_thread_t::core) > 1;
}

void place_main_thread() { place_thread(vlib_worker_threads()[0].core); }
void place_service_thread() { place_thread(std::nullopt); }

void start_threads() {
    for (const vlib_worker_thread_t& thread : vlib_worker_threads().subspan(1)) {
        // The slot must exist before its thread, which writes stopped_for through a reference; a
        // deque keeps it in place while later slots are added.
        running_thread& slot = lasting<layout>().running.emplace_back();
        slot.thread = std::thread(run_thread, std::cref(thread), std::ref(slot.stopped_for));
    }
}

void stop_threads() {
    // Stop comes before the barrier is lifted, so a worker held there runs one more loop at most
    // and then ends. Nothing clears stop again, so threads started afterwards would end without a
    // loop.
    orders.stop = true;
    orders.barrier = 0;
    for (running_thread& slot : lasting<layout>().running) slot.thread.join();
    lasting<layout>().running.clear();
}

void vlib_worker_thread_barrier_sync() {
    // Only the outermost call stops the workers. A worker must not call this: it would wait for
    // its own stop.
    if (barrier_depth++) return;
    barrier_syncs++;
    orders.barrier.store(++last_barrier, std::memory_order_release);
    for (const running_thread& slot : lasting<layout>().running)
        wait_until([&] { return slot.stopped_for.load(std::memory_order_acquire) == last_barrier; });
}

// What the main thread changed under the barrier, the graph's nodes and the ports among them, counts as a
// write of the tables that memos kept from frame to frame may have been learnt from.
void vlib_worker_thread_barrier_release() {
    if (--barrier_depth) return;
    // Noted before the release, so that workers find the memos outdated by the time they go on.
    table_writes::note();
    orders.barrier.store(0, std::memory_order_release);
}

u64& vlib_barrier_sync_count() { return barrier_syncs; }

}  // namespace fwd
