/*
 * Keeps for each instance the vports that it dequeues from. Mapping a vport takes effect at once,
 * while unmapping only marks it and wakes a process, which takes the marked ones out under the
 * barrier after the drain time. Mapping it again before then clears the mark on that port's
 * instance.
 */
#include "dpa/qos/vports.h"

#include "base/clock.h"
#include "host/process.h"
#include "tm/config.h"
#include "vek/tm/instances.h"

namespace fwd {
namespace {

constexpr u64 drain_seconds = 10;

// By instance. Until its first vport is configured, an instance dequeues from all.
tm_vport_set_t configured_vports[max_tx_threads], deconfigured_vports[max_tx_threads];
u64 last_deconfigure_time;

void retire_vports(u32 tm_index) {
    const tm_vport_set_t leaving = std::exchange(deconfigured_vports[tm_index], {});
    tm_vport_set_t& configured = configured_vports[tm_index];
    while (const auto vport = configured.next_shared(leaving, 0)) {
        configured.erase(*vport);
        tm_set_vport_deq_list(*vek_tm_main.tm[tm_index], configured);
    }
}

void tm_deq_vport_process() {
    for (;;) {
        vlib_process_wait_for_event();
        // Each further unmapping moves the deadline for all: with unmappings at 0 and 6 seconds,
        // both vports go at about 16.
        while (clock_ticks() < last_deconfigure_time + drain_seconds * clock_hz())
            vlib_process_wait_for_event(1.0);

        const barrier_guard barrier;
        for (u32 t = 0; t < vek_tm_main.num_tm; t++) retire_vports(t);
    }
}

process cleaner{"tm-deq-vport-process", tm_deq_vport_process};

}  // namespace

void dpa_map_vport(u8 vport, u8 port) {
    const u8 t = vek_tm_main.port_index_to_tm_index[port];
    configured_vports[t].insert(vport);
    deconfigured_vports[t].erase(vport);
    tm_set_vport_deq_list(*vek_tm_main.tm[t], configured_vports[t]);
}

void dpa_unmap_vport(u8 vport) {
    // The port is not given, so every instance gets the mark; retire_vports acts only where the
    // vport is configured.
    for (tm_vport_set_t& set : deconfigured_vports) set.insert(vport);
    last_deconfigure_time = clock_ticks();
    cleaner.signal(0);
}

}  // namespace fwd
