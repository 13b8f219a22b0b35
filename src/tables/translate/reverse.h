// Reading an entry back in the control plane's form. Few tables can be read back: for all the others,
// and for a destination too small for the logical record, the answer is Not_OK and nothing is written.
#pragma once

#include "tables/common.h"

namespace fwd {

// Fills in the handle of entry `physical_index` of table `structure_id`. Its answer is ignored.
using addr_2_handle_conv_func = int (*)(void* ctx, str_numbers_en structure_id, hvx_lptr_t& handle,
                                        u64 physical_index);

// Without a callback, handles are read back as zeros.
struct handle_maker {
    addr_2_handle_conv_func fn = nullptr;
    void* ctx = nullptr;
};

// The physical key of a direct table is its 32-bit index.
trans_layer_rc hvx_p2l_key_xlate(u32 str_id, bytes_view p_key, bytes_span l_key);

// `index` counts only for a direct table. All of `l_result` is cleared first, except for a policer:
// there the caller chooses the units by the `rate_type` that it leaves in `l_result`.
trans_layer_rc hvx_p2l_result_xlate(u32 str_id, u32 index, bytes_view p_result, bytes_span l_result,
                                    handle_maker handles = {});

}  // namespace fwd
