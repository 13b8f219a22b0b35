// The four prefix pre-lookup nodes (pre_lookup.h). A reverse node looks up the source, for the reverse-path
// check, and hands on to the forward node.
#include "vek/pre_lookup.h"

namespace fwd {

namespace {

enum plu_next_e : u32 { NEXT_LOOKED_UP };  // the node that takes the packet once its lookup is done
enum plu_error_e : u32 { RECEIVED = pre_lookup_received };

template <class Family, memo_slot Slot>
void vekplu_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    // look_up keeps arrays of FRAME_SIZE entries and does not test the count itself, so the count
    // is capped before it goes in.
    look_up<Family, Slot>(std::min<size_t>(frame.size(), FRAME_SIZE),
                          [frame](size_t i) -> vlib_buffer_t& { return vlib_get_buffer(frame[i]); });
    node.enqueue(NEXT_LOOKED_UP, frame);
    node.count(RECEIVED, frame.size());
}

std::string format_vekplu_trace(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    return fmt::format("vek-plu: {}\n{}", trace_identity(buffer), trace_bytes(buffer, 96));
}

template <class Family, memo_slot Slot>
graph_node pre_lookup_graph_node(const char* name, const char* next) {
    // The one name in next takes position 0, the value of NEXT_LOOKED_UP, so the node function
    // need not know which node follows.
    return graph_node{{.name = name,
                       .function = vekplu_node_fn<Family, Slot>,
                       .next = {next},
                       .errors = node_rows<plu_error_e>({{RECEIVED, "packets received"}}),
                       .trace = format_vekplu_trace}};
}

// node_at relies on this order: IPv4 before IPv6, and reverse before forward within a family.
const graph_node nodes[] = {
    pre_lookup_graph_node<ipv4_family, memo_slot::reverse>("vek-plu-v4-rev-ing", "vek-plu-v4-fwd-ing"),
    pre_lookup_graph_node<ipv4_family, memo_slot::forward>("vek-plu-v4-fwd-ing", "vek-ingress"),
    pre_lookup_graph_node<ipv6_family, memo_slot::reverse>("vek-plu-v6-rev-ing", "vek-plu-v6-fwd-ing"),
    pre_lookup_graph_node<ipv6_family, memo_slot::forward>("vek-plu-v6-fwd-ing", "vek-ingress"),
};

// The row of a family and slot in nodes. IPv6 adds 2 and forward adds 1, so IPv6 forward gives 3,
// the row of "vek-plu-v6-fwd-ing", and IPv4 reverse gives 0.
template <class Family, memo_slot Slot>
constexpr size_t node_at = (std::is_same_v<Family, ipv4_family> ? 0 : 2) + (Slot == memo_slot::forward);

}  // namespace

template <class Family, memo_slot Slot>
vlib_node_runtime_t& pre_lookup_node(vlib_main_t& vm) {
    return vm.node(nodes[node_at<Family, Slot>]);
}

// The header only declares the template, so callers in other sources link against these four
// instances.
template vlib_node_runtime_t& pre_lookup_node<ipv4_family, memo_slot::forward>(vlib_main_t&);
template vlib_node_runtime_t& pre_lookup_node<ipv6_family, memo_slot::forward>(vlib_main_t&);
template vlib_node_runtime_t& pre_lookup_node<ipv4_family, memo_slot::reverse>(vlib_main_t&);
template vlib_node_runtime_t& pre_lookup_node<ipv6_family, memo_slot::reverse>(vlib_main_t&);

}  // namespace fwd
