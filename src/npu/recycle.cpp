/*
 * Fills in the recycle hint that travels in the packet's metadata.
 */
#include "npu/recycle.h"

#include "npu/thread_layout.h"

namespace fwd {

void plat_set_recycle_hint(env_t env, recycle_queue_e queue, bool distribute, u8 weight, u32 ordinal,
                           u32 hash) {
    recycle_hint_st& hint = env->metadata().recycle;
    hint = {.priority = queue, .is_local = !distribute || ordinal == 0, .weight = weight};
    // The assignment has zeroed `worker`, and a local copy leaves it so.
    if (hint.is_local) return;

    const u32 thread = env->vlib_main->thread_index, socket = config.socket[thread];
    const u32 first = config.first_worker_per_socket[socket];
    // With first worker 4, four workers and thread 5, hash 0 gives 4 + 3 % 4 = 7, and hash 2 comes
    // back to 5.
    hint.worker = first + (thread + hash + 2 - first) % config.num_worker_per_socket[socket];
}

}  // namespace fwd
