// The traffic manager in the graph.
//
//   vek-tx -> [vek-tm-fqN -> hand-off to instance N's thread ->] vek-tm -> the port's output node
//                                                         vek-tm-bg-deq -> the port's output node
//
// "vek-tm" queues a frame by each packet's `queue` and sends what falls out of the steps that takes.
// "vek-tm-bg-deq" runs once a loop on the instance's thread and sends the rest; on the main thread,
// which has no role to call it, "vek-tm-bg-deq-input" does.
#pragma once

#include "host/node.h"

namespace fwd {

void vek_tm_add_next_interface(u32 output_node_index, u32 port_index);

// Turns on flow control and, where the main thread forwards, the background dequeue.
void vek_tm_start();

// Lets packets bypass the queues, and the devices' back-pressure with them. Takes the barrier.
void vek_tm_set_passthru(bool on);

// For the loop of a thread that has an instance.
void vek_tm_background(vlib_main_t& vm);

}  // namespace fwd
