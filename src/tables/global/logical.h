// The global configuration as the control plane writes it and reads it back.
#pragma once

#include "tables/global/physical.h"
#include "tables/port/logical.h"

namespace fwd {

// `type` says which view holds, and is also the entry's index.
struct global_cfg_st : record<global_cfg_st, 164> {
    FIELD_AS(global_cfg_index_e, type, 0, 0, 32);

    struct mn {
        FIELD(fgid, 4, 0, 32);
        FIELD(mgid, 8, 0, 32);
        FIELD(sfp_vqi, 12, 0, 32);
        FIELD(local_fgid, 16, 0, 32);
    };
    struct l2vpn {
        FIELD(max_index_blocks, 4, 0, 16);
        FIELD(age_tbpg_template, 6, 0, 16);
        // These are only read back.
        FIELD(slow_request_pending, 8, 0, 16);
        FIELD(head_block_in_use, 10, 0, 16);
        FIELD(tail_block_in_use, 12, 0, 16);
        FIELD(number_of_index_blocks, 14, 0, 16);
        FIELD(next_block_index, 16, 0, 16);
        FIELD(pending_free_block, 18, 0, 16);
        FIELD(number_macEntries_inUse, 20, 0, 32);
    };
    struct bfd {
        FIELD(hwbfd_enabled, 4, 30, 1);
        FIELD(concurent_sw_hw, 4, 31, 1);
    };
    struct l2_mbx_h2n_np {
        FIELD(busy, 4, 0, 1);
        FIELD(error, 4, 1, 1);
        FIELD(done, 4, 2, 1);
        FIELD(exp, 4, 3, 1);  // without it, a write clears the entry
        FIELD(error_index, 5, 0, 32);
        FIELD(sequence, 9, 0, 32);
    };
    struct l2_mbx_h2n_host {
        FIELD(request, 4, 0, 1);
        FIELD(start_index, 5, 0, 32);
        FIELD(end_index, 9, 0, 32);
        FIELD(sequence, 13, 0, 32);
    };
    struct l2_mbx_n2h_np {
        FIELD(thread_id, 4, 0, 32);
        FIELD(sequence, 8, 0, 32);
    };
    struct frr_fgid {
        FIELD(fgid, 4, 0, 32);
    };
    struct sr_ranges {
        FIELD(global_block_low, 4, 0, 32);
        FIELD(global_block_high, 8, 0, 32);
        FIELD(local_block_low, 12, 0, 32);
        FIELD(local_block_high, 16, 0, 32);
    };
    struct global_qos_cfg {
        FIELD(dir, 4, 0, 1);
        FIELD(ubrl_enabled, 4, 1, 1);
        FIELD(on_demand_flush, 4, 2, 1);
        FIELD(num_dyn_ubrl_policers, 6, 0, 16);
        FIELD(dyn_ubrl_pol_stat_base_idx, 8, 0, 32);
        FIELD(num_ubrl_policers, 12, 0, 16);
        FIELD(uidb_index, 14, 0, 16);
        FIELD(class_id, 16, 0, 16);
        FIELD(np_port, 18, 0, 16);
    };
};

template <>
struct logical_table<HVY_TID_GLOBAL_CFG> {
    using key = u32;
    using result = global_cfg_st;
};
template <>
struct logical_table<HVY_TID_GLOBAL_REGISTER> {
    using key = u32;
    using result = uidb_global_ingress_log_st;
};

}  // namespace fwd
