// The thread roles, and what each adds to the host's loop. layout.h says how they may be combined.
// All of them are paced by the node "idle-core".

#include "host/startup.h"
#include "vek/threads/idle.h"
#include "vek/threads/layout.h"
#include "vek/tm/nodes.h"

namespace fwd {
namespace {

// The host numbers threads in this order, which keeps those of one job together.
const thread_role roles[] = {
    thread_role{{.name = "rx0", .feeds = "worker0", .callback = pace_by_received}},
    thread_role{{.name = "rx1", .feeds = "worker1", .callback = pace_by_received}},
    thread_role{{.name = "rx2", .feeds = "worker2", .callback = pace_by_received}},
    thread_role{{.name = "rx3", .feeds = "worker3", .callback = pace_by_received}},
    thread_role{{.name = "worker0", .short_name = "wk0"}},
    thread_role{{.name = "worker1", .short_name = "wk1"}},
    thread_role{{.name = "worker2", .short_name = "wk2"}},
    thread_role{{.name = "worker3", .short_name = "wk3"}},
    thread_role{{.name = "tx0", .callback = vek_tm_background}},
    thread_role{{.name = "tx1", .callback = vek_tm_background}},
    thread_role{{.name = "tx2", .callback = vek_tm_background}},
    thread_role{{.name = "tx3", .callback = vek_tm_background}},
    thread_role{{.name = "superrx", .short_name = "srx", .feeds = "workerx", .callback = vek_tm_background}},
    thread_role{{.name = "workerx", .short_name = "wkx"}},
    thread_role{{.name = "superworker", .short_name = "swk", .callback = vek_tm_background}},
};

maybe_error threads_init() {
    idle_core_init();
    return multicore_init();
}

const startup_function init{startup_stage::init, threads_init};

}  // namespace
}  // namespace fwd
