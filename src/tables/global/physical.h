// The global settings: the register that every worker carries a copy of, and one configuration entry for
// each kind of setting.
#pragma once

#include "tables/table.h"

namespace fwd {

struct global_cfg_cop_st : record<global_cfg_cop_st, 8> {
    FIELD(router_id, 0, 0, 32);
    FIELD(flags, 4, 0, 32);
    FIELD(np_monitor_ena, 4, 4, 1);
    FIELD(sim_env, 4, 5, 1);
    FIELD(frr_active, 4, 6, 1);
    FIELD(mpls_ttl_propagate, 4, 7, 1);
    FIELD(ip_7tuple_lb_hash, 4, 8, 1);
    FIELD(v6_flow_label_hash_en, 4, 9, 1);
    FIELD(dbg_clk_cnt_en, 4, 10, 1);
    FIELD(dbg_pc_collect_en, 4, 11, 1);
    FIELD(mpls_entropy_label, 4, 12, 1);
    FIELD(router_id_epoch_count, 4, 16, 16);
};

// The index of a configuration entry says which view holds.
enum global_cfg_index_e : u32 {
    MAC_NOTIFY_INDEX,
    GLOBAL_L2VPN_INDEX,
    GLOBAL_BFD_INDEX,
    GLOBAL_L2VPN_H2N_PLU_INDEX,
    GLOBAL_L2VPN_N2H_PLU_INDEX,
    GLOBAL_STATS_BASE_INDEX,
    GLOBAL_L2_MBX_H2N_NP_INDEX,
    GLOBAL_L2_MBX_H2N_HOST_INDEX,
    GLOBAL_L2_MBX_N2H_NP_INDEX,
    GLOBAL_L2_MBX_N2H_HOST_INDEX,
    GLOBAL_FRR_FGID_INDEX,
    GLOBAL_SR_RANGES_INDEX,
    GLOBAL_QOS_INDEX,
    MAX_GLOBAL_INDEX,
};

struct global_cfg_entry_st : record<global_cfg_entry_st, 32> {
    struct mn {
        FIELD(fgid, 0, 0, 32);
        FIELD(mgid, 4, 0, 32);
        FIELD(sfp_vqi, 8, 0, 16);  // this processor's own identity on the fabric
        FIELD(local_FGID, 12, 0, 32);
    };
    struct l2vpn {
        FIELD(coherency_always_1, 0, 31, 1);
        FIELD(age_tbpg_template, 4, 0, 16);
        FIELD(max_index_blocks, 6, 0, 16);
        // The data plane's half.
        FIELD(slow_request_pending, 8, 31, 1);
        FIELD(head_block_in_use, 16, 0, 16);
        FIELD(tail_block_in_use, 18, 0, 16);
        FIELD(next_block_index, 20, 0, 16);
        FIELD(number_of_index_blocks, 22, 0, 16);
        FIELD(pending_free_block, 24, 0, 16);
    };
    struct bfd {
        FIELD(coherency_always_1, 0, 0, 1);
        FIELD(concurent_sw_hw, 0, 1, 1);  // the control plane may run the sessions that are unknown here
        FIELD(hwbfd_enabled, 0, 2, 1);
        // The data plane's half.
        FIELD(migrate_count, 4, 0, 16);
        FIELD(walked, 6, 0, 8);
        FIELD(sequence_num, 8, 0, 32);
    };
    // The two MAC mailboxes, host to processor and back. Each side writes an entry of its own.
    struct l2_mbx_h2n_np {
        FIELD(error_index, 0, 0, 16);
        FIELD(sequence, 2, 0, 8);
        FIELD(error, 3, 5, 1);
        FIELD(done, 3, 6, 1);
        FIELD(busy, 3, 7, 1);
        FIELD(error_stat, 4, 0, 32);
    };
    struct l2_mbx_h2n_host {
        FIELD(start_index, 0, 0, 16);
        FIELD(sequence, 2, 0, 8);
        FIELD(request, 3, 7, 1);
        FIELD(end_index, 6, 0, 16);
    };
    struct l2_mbx_n2h_np {
        FIELD(sequence, 0, 0, 16);
        FIELD(thread_id, 2, 0, 16);
    };
    struct l2_mbx_n2h_host {
        FIELD(next_index, 2, 0, 16);
    };
    struct frr_fgid {
        FIELD(fgid, 0, 0, 32);  // the fabric groups under fast reroute
    };
    struct sr_ranges {  // both ends belong to a block
        FIELD(global_block_low, 0, 0, 32);
        FIELD(global_block_high, 4, 0, 32);
        FIELD(local_block_low, 8, 0, 32);
        FIELD(local_block_high, 12, 0, 32);
    };
    struct global_qos_cfg {
        FIELD(num_dyn_ubrl_policers, 0, 0, 16);
        FIELD(on_demand_flush, 0, 29, 1);
        FIELD(ubrl_enabled, 0, 30, 1);
        FIELD(dir, 0, 31, 1);
        FIELD(dyn_ubrl_pol_stat_base_idx, 4, 0, 32);
        FIELD(uidb_index, 8, 0, 16);
        FIELD(num_ubrl_policers, 10, 0, 16);
        FIELD(np_port, 12, 0, 16);
        FIELD(class_id, 14, 0, 16);
    };
};

template <>
struct table<GLOBAL_CFG_COP_REG_STR> {
    using entry = global_cfg_cop_st;
};
template <>
struct table<GLOBAL_CFG_STR> {
    using entry = global_cfg_entry_st;
};

}  // namespace fwd
