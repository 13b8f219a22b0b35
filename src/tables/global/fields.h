// The fields that a configuration entry and its logical record both carry, under one name, for each
// type of entry. Translation and read-back walk this one list, in opposite directions.
#pragma once

#include "tables/global/logical.h"

namespace fwd {

// Calls `each(logical, physical)` once for each field that entries of `type` share.
template <class Each>
void for_each_shared_global_field(u32 type, Each&& each) {
    using L = global_cfg_st;
    using P = global_cfg_entry_st;
#define SHARED(view, name) each(L::view::name, P::view::name)
    switch (type) {
    case MAC_NOTIFY_INDEX:
        SHARED(mn, fgid);
        SHARED(mn, mgid);
        SHARED(mn, sfp_vqi);
        each(L::mn::local_fgid, P::mn::local_FGID);
        break;
    case GLOBAL_L2VPN_INDEX:
        SHARED(l2vpn, age_tbpg_template);
        SHARED(l2vpn, max_index_blocks);
        break;
    case GLOBAL_BFD_INDEX:
        SHARED(bfd, concurent_sw_hw);
        SHARED(bfd, hwbfd_enabled);
        break;
    case GLOBAL_L2_MBX_H2N_NP_INDEX:
        SHARED(l2_mbx_h2n_np, busy);
        SHARED(l2_mbx_h2n_np, done);
        SHARED(l2_mbx_h2n_np, error);
        SHARED(l2_mbx_h2n_np, error_index);
        SHARED(l2_mbx_h2n_np, sequence);
        break;
    case GLOBAL_L2_MBX_H2N_HOST_INDEX:
        SHARED(l2_mbx_h2n_host, request);
        SHARED(l2_mbx_h2n_host, start_index);
        SHARED(l2_mbx_h2n_host, end_index);
        SHARED(l2_mbx_h2n_host, sequence);
        break;
    case GLOBAL_L2_MBX_N2H_NP_INDEX:
        SHARED(l2_mbx_n2h_np, sequence);
        SHARED(l2_mbx_n2h_np, thread_id);
        break;
    default: break;
    }
#undef SHARED
}

}  // namespace fwd
