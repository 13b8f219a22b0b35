// "vek-plu-l2": the pre-lookup of bridged frames. It begins the searches for both addresses of every frame
// at once, and then asks for the entries that the buckets name, so that the ingress stage finds what it
// learns from and forwards by already at hand. It leaves the entries that the buckets name by the
// addresses' tags in the buffer's metadata, for the bridging step to go on from, decides nothing, and hands
// the whole frame to "vek-ingress".
#include "dplane/l2/bridge/mac_table.h"
#include "npu/metadata.h"
#include "tables/uidb/ingress.h"
#include "vek/node_support.h"
#include "wire/ethernet.h"

namespace fwd {

namespace {

enum plu_next_e : u32 { NEXT_LOOKED_UP };  // the node that takes the packet once its lookup is done
enum plu_error_e : u32 { RECEIVED };

// The domain that the frame's circuit bridges it into, or 0 if that has no record.
FWD_INLINE u32 bridge_domain_of(const vlib_buffer_t& buffer) {
    const uidb_ing_st* const circuit =
        table_entry<ING_UIDB_STR>(vek_buffer(buffer).baf_hdr[baf_f::uidb_index]);
    return circuit ? (*circuit)[ing_l2_f::bd_id] : 0;
}

void vekplu_l2_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    hash_manage_context_st searches[2 * FRAME_SIZE];
    hash_manage_context_st* search = searches;
    // Each search is spelled out: as a loop over the pair, the hashes went through the stack.
    const auto begin = [&search](const l2_ufib_key_st& key) {
        *search = hash_search_at<L2_SMAC_STR>(hash_of_key<L2_SMAC_STR>(key));
        __builtin_prefetch(hash_memory<u8>(search++->bucket_addr));
    };
    for (const u32 index : frame) {
        vlib_buffer_t& buffer = vlib_get_buffer(index);
        const u32 bd_id = bridge_domain_of(buffer);
        const ether_hdr& eth = header_at<ether_hdr>(buffer.current());
        begin(mac_key(bd_id, eth.src));
        begin(mac_key(bd_id, eth.dst));
        vek_buffer(buffer).plu_flags = PLU_L2;
    }
    // The bridging step goes on from the entries, in the slot of the IP memo, which a bridged frame has not.
    search = searches;
    for (const u32 index : frame) {
        vek_vnet_buffer_st& memo = vek_buffer(vlib_get_buffer(index));
        memo.src_mac_entry = hash_search_part_2<L2_SMAC_STR>(*search++);
        memo.dst_mac_entry = hash_search_part_2<L2_SMAC_STR>(*search++);
    }
    node.enqueue(NEXT_LOOKED_UP, frame);
    node.count(RECEIVED, frame.size());
}

std::string format_vekplu_l2_trace(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    return fmt::format("vek-plu-l2: {}\n{}", trace_identity(buffer), trace_bytes(buffer, 96));
}

const graph_node node{{.name = "vek-plu-l2-ing",
                       .function = vekplu_l2_node_fn,
                       .next = node_rows<plu_next_e>({{NEXT_LOOKED_UP, "vek-ingress"}}),
                       .errors = node_rows<plu_error_e>({{RECEIVED, "packets received"}}),
                       .trace = format_vekplu_l2_trace}};

}  // namespace

}  // namespace fwd
