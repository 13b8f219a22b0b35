// The global settings: the words of each feature, and the registers of the router.
#include "tables/global/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

void snprintf__GLOBAL_CFG_STR(const lines<global_cfg_entry_st>& out, u32 index) {
    using f = global_cfg_entry_st;
    switch (index) {
    case MAC_NOTIFY_INDEX:
        return out.heading("Mac Notify:\n")(f::mn::fgid, f::mn::local_FGID, f::mn::mgid, f::mn::sfp_vqi);
    case GLOBAL_L2VPN_INDEX: {
        using v = f::l2vpn;
        return out.heading("L2VPN:\n")(v::coherency_always_1, v::age_tbpg_template, v::max_index_blocks,
                                       v::slow_request_pending, v::head_block_in_use, v::tail_block_in_use,
                                       v::number_of_index_blocks, v::next_block_index, v::pending_free_block);
    }
    case GLOBAL_BFD_INDEX: {
        using v = f::bfd;
        return out.heading("BFD:\n")(v::coherency_always_1, v::concurent_sw_hw, v::hwbfd_enabled,
                                     v::migrate_count, v::walked, v::sequence_num);
    }
    case GLOBAL_L2_MBX_H2N_NP_INDEX: {
        using v = f::l2_mbx_h2n_np;
        out.heading("L2 MBX H2N NP:\n").under("  flags.")(v::error, v::done, v::busy);
        return out.indented()(v::sequence, v::error_index);
    }
    case GLOBAL_L2_MBX_H2N_HOST_INDEX: {
        using v = f::l2_mbx_h2n_host;
        return out.heading("L2 MBX H2N HOST:\n")(as("flags.request", v::request), v::start_index,
                                                 v::end_index, v::sequence);
    }
    case GLOBAL_L2_MBX_N2H_NP_INDEX:
        return out.heading("L2 MBX N2H NP:\n")(f::l2_mbx_n2h_np::thread_id, f::l2_mbx_n2h_np::sequence);
    case GLOBAL_L2_MBX_N2H_HOST_INDEX:
        return out.heading("L2 MBX N2H HOST:\n")(f::l2_mbx_n2h_host::next_index);
    case GLOBAL_FRR_FGID_INDEX: return out.heading("FRR FGID:\n")(f::frr_fgid::fgid);
    case GLOBAL_SR_RANGES_INDEX: {
        using v = f::sr_ranges;
        out.heading("SR Global block:\n")(v::global_block_low, v::global_block_high);
        return out.heading("SR Local block:\n")(v::local_block_low, v::local_block_high);
    }
    default: return;
    }
}

constexpr printer_row rows[] = {
    PRINTER(GLOBAL_CFG_STR),
    INDENTED_FIELDS(GLOBAL_CFG_COP_REG_STR, no_heading, f::router_id, f::mpls_entropy_label,
                    f::router_id_epoch_count, f::ip_7tuple_lb_hash, f::mpls_ttl_propagate, f::frr_active,
                    f::v6_flow_label_hash_en),
};

}  // namespace

constinit const printer_list global_printers = rows;

}  // namespace fwd
