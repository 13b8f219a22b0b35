// Translation of the control plane's logical keys and results into physical ones, by table number.
//
// A source that is short counts as zero-extended. A translation writes its whole physical record at
// the front of the destination and leaves the rest; it answers Not_OK, and writes nothing, when the
// number has no translator, when the translator refuses, and when the record does not fit.
#pragma once

#include "tables/common.h"

namespace fwd {

// Stores the index of the entry that `handle` names in table `structure_id`. Its answer is ignored.
using handle_helper_func = int (*)(void* ctx, str_numbers_en structure_id, const hvx_lptr_t& handle,
                                   u64* physical_index);

// Turns handles into indexes. Without a callback, a handle's first word is the index.
struct handle_resolver {
    handle_helper_func fn = nullptr;
    void* ctx = nullptr;
    // Whether a QoS group's IPv4 classifier is a simple one, which an interface record notes. Without
    // the callback none is.
    bool (*plat_simple_qos_info)(void* ctx, u16 qos_id) = nullptr;

    u32 operator()(str_numbers_en number, const hvx_lptr_t& handle) const {
        u64 index = handle[hvx_lptr_t::index];
        if (fn) fn(ctx, number, handle, &index);
        return static_cast<u32>(index);
    }
};

// Room for any hash entry, and for any key behind its id byte.
inline constexpr size_t max_hash_entry_bytes = 128;

trans_layer_rc hvx_l2p_key_xlate(u32 str_id, bytes_view src, bytes_span dst, handle_resolver resolve = {});
trans_layer_rc hvx_l2p_result_xlate(u32 str_id, bytes_view src, bytes_span dst, handle_resolver resolve = {});

// A whole hash entry, in a zeroed `dst`: the table's id byte, the key and, at its offset, the result.
// A key that is refused leaves the id byte and zeros.
trans_layer_rc hvx_l2p_hash_xlate(u32 str_id, bytes_view logical_key, bytes_view logical_result,
                                  bytes_span dst, handle_resolver resolve = {});

}  // namespace fwd
