// Threads and the barrier. The plug-in registers roles; the "cpu" section says how many threads of
// each run, and where. Every thread runs the same loop: stop at the barrier if asked, poll the input
// nodes (hand-off queue and devices among them), call the role's callback, dispatch every frame.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/node.h"

namespace fwd {

struct thread_role_description {
    std::string name;
    std::string short_name = {};  // of its threads, before their number; `name` if empty
    // Makes it an I/O role: its threads poll the devices and spread the packets, by flow, over the
    // threads of the role named here.
    std::string feeds = {};
    void (*callback)(vlib_main_t&) = nullptr;  // once a loop
};

// Thread 0 is the main thread. The roles' threads follow without gaps, in the order in which the
// roles were registered, so roles that must be neighbours are declared together in one file.
struct thread_role {
    explicit thread_role(thread_role_description description);
};

struct thread_range {
    u32 first = 0;
    u32 count = 0;
    bool contains(u32 thread) const { return thread - first < count; }
};

// The threads of a role; {0, 0} when it has none. Known before any section of the plug-in is read.
thread_range vlib_threads_of_role(std::string_view role);

struct vlib_worker_thread_t {
    std::string name;  // "main", "wk0_1"
    const thread_role_description* role = nullptr;
    std::optional<unsigned> core = {};  // none: wherever the kernel puts it
    unsigned socket = 0;
    vlib_main_t* vm = nullptr;
};

// Every thread by index, the main thread included.
std::span<const vlib_worker_thread_t> vlib_worker_threads();

// The main thread's.
vlib_main_t& vlib_global_main();

// The calling thread's index; 0 on a thread that the host did not start.
u32 vlib_thread_index();

// Stops every other thread between two loops, where it holds no frame. Main thread only; nests; works
// before the threads exist. A process must not suspend while it holds the barrier.
void vlib_worker_thread_barrier_sync();
void vlib_worker_thread_barrier_release();

struct [[nodiscard]] barrier_guard {
    barrier_guard() { vlib_worker_thread_barrier_sync(); }
    ~barrier_guard() { vlib_worker_thread_barrier_release(); }
    barrier_guard(const barrier_guard&) = delete;
    barrier_guard& operator=(const barrier_guard&) = delete;
};

// How often the barrier was taken, nested calls apart. The main thread may reset it.
u64& vlib_barrier_sync_count();

}  // namespace fwd
