// The four prefix pre-lookup nodes. They walk the trees for a whole frame of packets at once, so that the
// walks wait for memory together, and leave each leaf index in the packet's memo. A reverse node looks up
// the source, for the reverse-path check, and hands on to the forward node.
#include <cstdint>

#include "base/frame_memo.h"
#include "npu/route.h"
#include "tables/memory.h"
#include "vek/node_support.h"

namespace fwd {

namespace {

enum plu_next_e : u32 { NEXT_LOOKED_UP };  // the node that takes the packet once its lookup is done
enum plu_error_e : u32 { RECEIVED };

template <class Family, memo_slot Slot>
FWD_INLINE const typename Family::address& address_of(const vlib_buffer_t& buffer) {
    const auto& ip = header_at<typename Family::header>(buffer.current() + vek_buffer(buffer).ip_hdr_offset);
    return Slot == memo_slot::forward ? ip.dst : ip.src;
}

// With few routes most packets of a frame go to a /24 that an earlier one walked, and with a million routes
// nearly every packet meets a new one: the thread's frames of one tree family and slot that mostly walked
// for themselves leave the next ones to walk every lookup.
template <class Family, memo_slot Slot>
struct walks_by_24_kind {};

// Every lookup of the frame walked in full, in one batch.
template <class Family>
class walks_in_full {
public:
    FWD_INLINE void add(size_t n, const mtrie_control_st& tree, const u8* key) {
        lookups_[n].mtrie = &tree;
        lookups_[n].key = key;
    }
    void walk(size_t count) { vekfib_lookup_batch<Family::unicast_table>({lookups_, count}); }
    FWD_INLINE mtrie_leaf_index_st leaf(size_t n) const { return lookups_[n].best_so_far; }

private:
    mtrie_lookup_context_t lookups_[FRAME_SIZE];
};

static_assert(FRAME_SIZE <= mtrie_walks_by_24::most);

template <class Family, memo_slot Slot, class Walks>
FWD_INLINE void look_up(vlib_frame_t frame, Walks& walks) {
    // The first loop keeps each packet's address in its memo, where the walk reads it, and the second
    // takes the memo from the first, not from its buffer again.
    using memo_of = lookup_memo<Family, Slot>;
    vek_vnet_buffer_st* memos[FRAME_SIZE];
    // A frame's packets are mostly of one VRF, whose tree is found once for them.
    const size_t count = frame.size();
    u32 vrf = 0;
    const mtrie_control_st* tree = &vekfib_tree<Family::unicast_table>(vrf);
    for (size_t i = 0; i < count; i++) {
        vlib_buffer_t& buffer = vlib_get_buffer(frame[i]);
        vek_vnet_buffer_st& memo = *(memos[i] = &vek_buffer(buffer));
        if (memo.vrf != vrf) [[unlikely]]
            tree = &vekfib_tree<Family::unicast_table>(vrf = memo.vrf);
        walks.add(i, *tree, start_of(memo_of::note(memo, address_of<Family, Slot>(buffer))));
    }
    walks.walk(count);

    // Each leaf's line asked for by its place alone: a prefetch cannot fault, so an index beyond the table
    // needs no test, and the table's place is found once for the frame.
    constexpr table_row leaves = catalogue[IP_LEAF_STR];
    const uintptr_t first_leaf =
        reinterpret_cast<uintptr_t>(table_memory.of(leaves.map).data()) + leaves.vbase;
    for (size_t i = 0; i < count; i++) {
        const u32 leaf_index = walks.leaf(i);
        memo_of::found(*memos[i], leaf_index);
        __builtin_prefetch(
            reinterpret_cast<const void*>(first_leaf + uintptr_t{leaf_index} * leaves.entry_size));
    }
}

template <class Family, memo_slot Slot>
void vekplu_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    // A tree without skip links, whose walk has four steps, is walked once for each /24 of a frame where
    // that gives each packet the leaf of its own walk.
    bool walked = false;
    if constexpr (!plu_table_has_skip_nodes(Family::unicast_table)) {
        memo_backoff& backoff = memo_backoff_of<walks_by_24_kind<Family, Slot>>();
        if (backoff.keeps()) {
            mtrie_walks_by_24 walks;
            look_up<Family, Slot>(frame, walks);
            backoff.fared(walks);
            walked = true;
        }
    }
    if (!walked) {
        walks_in_full<Family> walks;
        look_up<Family, Slot>(frame, walks);
    }
    node.enqueue(NEXT_LOOKED_UP, frame);
    node.count(RECEIVED, frame.size());
}

std::string format_vekplu_trace(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    return fmt::format("vek-plu: {}\n{}", trace_identity(buffer), trace_bytes(buffer, 96));
}

template <class Family, memo_slot Slot>
graph_node pre_lookup_node(const char* name, const char* next) {
    return graph_node{{.name = name,
                       .function = vekplu_node_fn<Family, Slot>,
                       .next = {next},
                       .errors = node_rows<plu_error_e>({{RECEIVED, "packets received"}}),
                       .trace = format_vekplu_trace}};
}

const graph_node nodes[] = {
    pre_lookup_node<ipv4_family, memo_slot::reverse>("vek-plu-v4-rev-ing", "vek-plu-v4-fwd-ing"),
    pre_lookup_node<ipv4_family, memo_slot::forward>("vek-plu-v4-fwd-ing", "vek-ingress"),
    pre_lookup_node<ipv6_family, memo_slot::reverse>("vek-plu-v6-rev-ing", "vek-plu-v6-fwd-ing"),
    pre_lookup_node<ipv6_family, memo_slot::forward>("vek-plu-v6-fwd-ing", "vek-ingress"),
};

}  // namespace

}  // namespace fwd
