// Finds the printer of a table, and has the texts of the tables that show no fields.
#include "tables/print/print.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

constexpr struct {
    str_numbers_en number;
    std::string_view text;
} fixed_texts[] = {
    {DYN_STATS_STR, " "},
    {IPM4_BIDIR_STR, "\r"},
    {IPM6_BIDIR_STR, "\r"},
    {IPM4_NRPF_STR, "\r"},
    {IPM6_NRPF_STR, "\r"},
    {VRRP_MAC_STR, spaced_result_heading},
    {MAC_ACC_STR, spaced_result_heading},
    {LMM_COUNTER_STR, spaced_result_heading},
};

// The tables that answer with a notice in place of their fields.
// clang-format off
#define NOTICE(number) {number, "snprintf__" #number, __LINE__}
constexpr struct {
    str_numbers_en number;
    std::string_view printer;
    int line;
} notices[] = {
    NOTICE(L2_TCAM_POLICY_STR), NOTICE(TBPG_ANCHOR_STR), NOTICE(TBPG_BITMAP_STR), NOTICE(TBPG_SESSION_CTRL_STR),
    NOTICE(HASH_DYN_BUCKET_STR), NOTICE(HASH_BUCKET_STR), NOTICE(HASH_HOST_DYN_BUCKET_STR),
    NOTICE(HASH_HOST_BUCKET_STR), NOTICE(HASH_FAST_HOST_BUCKET_STR), NOTICE(DYN_FREE_BLOCK_STR),
    NOTICE(INDEX_Q_STR), NOTICE(GLOBAL_UIDB_DBG_REG_STR), NOTICE(STATS_STATIC_STR),
    NOTICE(STATS_TIMESTAMP_CFG_STR), NOTICE(CFM_HWO_TX_SESSION_STR), NOTICE(CFM_HWO_RX_SESSION_STR),
    NOTICE(REMOTE_RACK_STR), NOTICE(MVPN_MLC_V4_STR), NOTICE(MVPN_MLC_V6_STR), NOTICE(RMI_MCB_STR),
    NOTICE(PBR_STR), NOTICE(VIDMON_STR), NOTICE(IFIB_STR), NOTICE(LUT_POLICER_STR), NOTICE(MOFRR_STR),
    NOTICE(ICU_SRC_PORT_STR), NOTICE(HWBFD_ASYNC_SESSION_STR), NOTICE(HWBFD_ECHO_SESSION_STR),
    NOTICE(HWBFD_ASYNC_PACKET_STR), NOTICE(HWBFD_ECHO_PACKET_STR), NOTICE(INTTCAM_RES_STR),
    NOTICE(BITMAP_LOCK_STR), NOTICE(PLU_IPV4_LEAF_STR), NOTICE(PLU_IPV6_LEAF_STR), NOTICE(PLU_IPV6_LL_LEAF_STR),
    NOTICE(FLOW_QOS_HASH_STR), NOTICE(FLOW_QOS_HASH_COLLISION_BUCKET_STR), NOTICE(FLOW_QOS_OVERFLOW_BUCKET_STR),
};
#undef NOTICE
// clang-format on

#define FAMILY(name) &name##_printers,
constexpr const printer_list* families[] = {FWD_PRINTER_FAMILIES(FAMILY)};
#undef FAMILY

}  // namespace

int snprintf_struct(int struct_id, std::span<char> buffer, bytes_view data, u32 index) {
    const u32 number = struct_id;
    if (number >= HVX_MAX_STRUCTURES) return static_cast<int>(buffer.size());

    // A notice is counted even where there is no room at all.
    bounded_text notice(buffer);
    for (const auto& row : notices)
        if (row.number == number)
            notice.print("TODO: {}() not implemented, {}:{}\n", row.printer, notice_source, row.line);
    if (number == EDPL_STR) notice.print("{}() result not used\n", "snprintf__EDPL_STR");
    if (notice.length()) return static_cast<int>(notice.length());

    // A table that is in no list has an empty text.
    entry_text text(buffer);
    for (const auto& row : fixed_texts)
        if (row.number == number) text.write(row.text);
    for (const printer_list* family : families)
        for (const printer_row& row : *family)
            if (row.number == number) row.print(text, data, index);
    return text.length();
}

std::string struct_text(int struct_id, bytes_view data, u32 index) {
    std::array<char, entry_text_size> buffer;
    buffer.front() = '\0';
    snprintf_struct(struct_id, buffer, data, index);
    return buffer.data();
}

}  // namespace fwd
