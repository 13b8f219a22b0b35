/*
 * Builds a lone fabric header of IPC type 1 in a new buffer and queues it on the egress node,
 * bypassing the ports and ingress.
 */
#include "support/mac_notify.h"

#include <gtest/gtest.h>

#include "host/buffer.h"
#include "host/node.h"
#include "host/threads.h"
#include "npu/metadata.h"
#include "wire/fabric.h"

namespace fwd {

void notify_from_another_card(u32 bd_id, const mac_addr_t& mac, u32 raw_xid, bool remove) {
    using f = fab_f::mn;
    auto message = fabric_hdr_st{}.set(fab_f::nph_type, NPH_IPC).set(f::ipc_type, 1).set(f::source_np, 9);
    message.set(f::bd_id, bd_id).set(f::mac, mac).set(f::sxid, raw_xid).set(f::mac_delete, remove);
    vlib_buffer_t& buffer = *vlib_buffer_alloc();
    EXPECT_TRUE(vlib_buffer_append(buffer, bytes_of(message)));
    vek_buffer(buffer).enter_graph({}, DST_FORMAT_FABRIC);
    // The buffer passes to the node here, so this function doesn't free it.
    vlib_global_main().node(vlib_node_by_name("vek-egress")).accept(vlib_buffer_index(buffer));
}

}  // namespace fwd
