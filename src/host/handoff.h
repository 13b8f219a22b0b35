// Passing packets to another thread. They arrive there at the node "handoff-dispatch", which sends
// each on by its `io_handoff_next_index`:
//
//   slot = vlib_node_add_named_next_with_slot(dpdk_get_handoff_node_index(), "shaper");  // once
//   vlib_handoff(node.vm(), thread, slot, frame);
#pragma once

#include <span>

#include "host/node.h"

namespace fwd {

u32 dpdk_get_handoff_node_index();

// Never blocks, loses nothing and keeps the order. What the target's queue has no room for waits
// with the caller's thread, which takes in no new packets until it has gone, and honours the barrier
// meanwhile. The target may be the caller itself.
void vlib_handoff(vlib_main_t& vm, u32 thread, u32 slot, std::span<const u32> buffers);

// The same for buffers whose `io_handoff_next_index` is set already.
void vlib_handoff(vlib_main_t& vm, u32 thread, std::span<const u32> buffers);

}  // namespace fwd
