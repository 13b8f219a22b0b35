#include "npu/env.h"

#include "base/clock.h"
#include "host/startup.h"
#include "npu/huge_pages.h"
#include "npu/settings.h"
#include "tables/memory.h"
#include "tables/policer/records.h"

namespace fwd {

namespace {

static_assert(sizeof(vek_env_st) <= vek_env_bytes && std::is_trivially_destructible_v<vek_env_st>);

std::vector<env_t> vek_env;  // by thread index; null for a thread that does not forward
thread_range worker_threads;

// The counters start a page of their own, so that none of their pages is one that the environment's writes
// share: a reader that watches them by the pages written (the tests' fixture does) then compares none of
// them at every look.
struct {
    vek_env_st env;
    alignas(4096) thread_counter stats_static[num_static_counters];
} dpa_env_and_stats;

void initialize(vek_env_st& env, stats_static_region_st stats) {
    env.stats = stats;
    env.rand_seed = vlib_random_seed();
}

// The counters lie right behind the environment, on the worker's own CPU socket.
env_t make_worker_env(u32 worker, int socket) {
    const bool lite = plane_settings.lite_mode;
    const bytes_span block = huge_page_malloc(fmt::format("worker stats {}", worker), worker_block_size(lite),
                                              cache_line_bytes, socket, true);
    const env_t env = new (block.data()) vek_env_st{};
    auto* const single = reinterpret_cast<thread_counter*>(block.data() + vek_env_bytes);
    auto* const dual = reinterpret_cast<dual_64b_stats_st*>(single + num_static_counters);
    initialize(*env, {held_ptr(single), held_span(std::span(dual, num_entry_table(DYN_STATS_STR, lite)))});
    return env;
}

}  // namespace

size_t worker_block_size(bool lite) { return vek_env_bytes + region_phys_size(HVX_RGN_STATS_STATIC, lite); }

void vek_env_init(thread_range workers) {
    const bool lite = plane_settings.lite_mode;
    table_memory = {
        huge_page_calloc("memory_map 0", 1, get_ucode_mem_size(lite), cache_line_bytes, 0),
        huge_page_calloc("memory_map 24bit", 1, get_ucode_24bit_reg_size(lite), cache_line_bytes, 0), lite};
    // The leaf of a destination without a route is the first, whose line the pre-lookup asks for. A page
    // that nothing has written yet is not there to be read, and each such request walks the page tables
    // to find that out again: so the first leaf's page is made to exist now.
    if (ip_ufib_leaf_st* const first_leaf = table_entry<IP_LEAF_STR>(0))
        *reinterpret_cast<volatile u8*>(first_leaf->bytes) = 0;

    worker_threads = workers;
    vek_env.assign(vlib_worker_threads().size(), nullptr);
    for (u32 worker = 0; worker < workers.count; ++worker) {
        const u32 thread = workers.first + worker;
        vek_env[thread] = make_worker_env(worker, vlib_worker_threads()[thread].socket);
    }

    initialize(dpa_env_and_stats.env, {held_ptr(dpa_env_and_stats.stats_static), {}});
    dpa_env_and_stats.env.vlib_main = &vlib_global_main();
}

std::span<const env_t> worker_envs() {
    return std::span(vek_env).subspan(worker_threads.first, worker_threads.count);
}

env_t dpa_env() { return &dpa_env_and_stats.env; }

env_t start_frame(vlib_node_runtime_t& node) {
    const env_t env = vek_env[node.vm().thread_index];
    env->vlib_main = &node.vm();
    env->node = &node;
    read_police_time(env);
    return env;
}

void read_police_time(env_t env) { env->police_time = clock_ticks() >> POLICER_PERIOD_SHIFT; }

}  // namespace fwd
